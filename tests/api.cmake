# The library as a program of its own meets it: band arguments that name no
# band, the signed 8-bit element under an unsigned-char ABI, and (with
# GVX_TEST_INSTALL) an installed copy found by find_package.
if(NOT TARGET gvxvolume)
  return()
endif()

gvx_add_test(api_band_check_tests SOURCES api/band_check_test.cpp LIBS gvxvolume)

gvx_add_test(api_signed_char_tests SOURCES api/signed_char_test.cpp LIBS gvxvolume)
target_compile_options(api_signed_char_tests PRIVATE -funsigned-char)
