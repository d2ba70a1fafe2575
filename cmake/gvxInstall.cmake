# Installation: the libraries with their public headers (under include/gvx),
# the viewer, a CMake package exporting gvx::gvxformat and gvx::gvxvolume, and
# a pkg-config file.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(GVX_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/gvx)
set(GVX_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/gvx)

set(gvx_installed_libs gvxformat)
if(TARGET gvxvolume)
  list(APPEND gvx_installed_libs gvxvolume)
endif()
install(TARGETS ${gvx_installed_libs} EXPORT gvxTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${GVX_INSTALL_INCLUDEDIR})

# The format library's internal header stays behind.
install(FILES ${PROJECT_SOURCE_DIR}/format/gvx.h ${PROJECT_SOURCE_DIR}/format/gvxAssert.h
        DESTINATION ${GVX_INSTALL_INCLUDEDIR})
if(TARGET gvxvolume)
  file(GLOB gvx_public_headers ${PROJECT_SOURCE_DIR}/include/*.h ${PROJECT_SOURCE_DIR}/linalg/*.h)
  install(FILES ${gvx_public_headers} DESTINATION ${GVX_INSTALL_INCLUDEDIR})
endif()

if(TARGET gvxview)
  install(TARGETS gvxview RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(EXPORT gvxTargets NAMESPACE gvx:: DESTINATION ${GVX_INSTALL_CMAKEDIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/gvxConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/gvxConfig.cmake
                              INSTALL_DESTINATION ${GVX_INSTALL_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/gvxConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/gvxConfig.cmake ${PROJECT_BINARY_DIR}/gvxConfigVersion.cmake
              ${PROJECT_SOURCE_DIR}/cmake/Findlibdeflate.cmake
        DESTINATION ${GVX_INSTALL_CMAKEDIR})

# pkg-config: the libraries are static, so zlib and libdeflate are plain
# requirements: a consumer links them whether or not it asks for --static.
set(GVX_PC_LIBS "-lgvxformat")
if(TARGET gvxvolume)
  set(GVX_PC_LIBS "-lgvxvolume ${GVX_PC_LIBS}")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/gvx.pc.in ${PROJECT_BINARY_DIR}/gvx.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/gvx.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
