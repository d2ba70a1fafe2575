# Correlation, Prewitt, separable Gaussian and Gabor filters, gradient
# magnitude, and the grid's filter operations.
if(TARGET gvxvolume AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/filters/correlate_test.cpp)
  gvx_add_test(filters_tests
    SOURCES filters/correlate_test.cpp filters/separable_test.cpp filters/grid_filters_test.cpp
    LIBS gvxvolume)
endif()
