# The library as a program of its own meets it: band arguments that name no
# band, the signed 8-bit element under an unsigned-char ABI, and (with
# GVX_TEST_INSTALL) an installed copy found by find_package.
if(NOT TARGET gvxvolume)
  return()
endif()

gvx_add_test(api_band_check_tests SOURCES api/band_check_test.cpp LIBS gvxvolume)

gvx_add_test(api_signed_char_tests SOURCES api/signed_char_test.cpp LIBS gvxvolume)
target_compile_options(api_signed_char_tests PRIVATE -funsigned-char)

# Configures, builds and installs the libraries on their own (unoptimised, no
# sanitizer), installed to a prefix other than the configured one, and builds
# a program against the installed copy (find_package and pkg-config) and
# against the source tree as a subdirectory.
find_program(GVX_PKG_CONFIG pkg-config)
add_test(NAME api_install_and_build_a_consumer
         COMMAND ${CMAKE_COMMAND} -DSRC=${PROJECT_SOURCE_DIR} -DWORK=${CMAKE_CURRENT_BINARY_DIR}/install-test
                 -DGEN=${CMAKE_GENERATOR} -DCXX=${CMAKE_CXX_COMPILER}
                 -DPKG_CONFIG=${GVX_PKG_CONFIG} -P ${CMAKE_CURRENT_SOURCE_DIR}/api/install_test.cmake)
set_tests_properties(api_install_and_build_a_consumer PROPERTIES TIMEOUT 600)
