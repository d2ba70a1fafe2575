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
# The file finds the prefix from its own place (pkg-config's ${pcfiledir}),
# so that a copy installed with `cmake --install --prefix` elsewhere than the
# configured prefix, or moved whole, still names its own headers and
# libraries. Only directories given as absolute paths stay absolute.
set(GVX_PC_INSTALLDIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(IS_ABSOLUTE "${GVX_PC_INSTALLDIR}")
  set(GVX_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  # From <prefix>/<libdir>/pkgconfig up to <prefix>: one ".." per directory,
  # whether the lib dir is lib, lib64 or lib/<multiarch>.
  file(RELATIVE_PATH gvx_pc_up /gvx-prefix/${GVX_PC_INSTALLDIR} /gvx-prefix)
  string(REGEX REPLACE "/$" "" gvx_pc_up "${gvx_pc_up}")
  set(GVX_PC_PREFIX "\${pcfiledir}/${gvx_pc_up}")
endif()
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(GVX_PC_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(GVX_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/cmake/gvx.pc.in ${PROJECT_BINARY_DIR}/gvx.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/gvx.pc DESTINATION ${GVX_PC_INSTALLDIR})
