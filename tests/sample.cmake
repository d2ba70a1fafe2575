# Sampling and geometry: 4x4 matrices, central-difference normals, kernel
# choices, interpolation, resampling, subsampling and the affine transform.
if(TARGET gvxvolume AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/sample/matrix_test.cpp)
  file(GLOB GVX_SAMPLE_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/sample/*_test.cpp)
  gvx_add_test(sample_tests SOURCES ${GVX_SAMPLE_TEST_SOURCES} LIBS gvxvolume)
endif()
