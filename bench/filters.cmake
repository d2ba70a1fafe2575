# Separable Gaussian and 5x5x5 correlation on a 128^3 float band against
# scipy.ndimage timed in the same run (skipped when scipy is missing).
if(TARGET gvxvolume AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/filters_bench.cpp)
  add_executable(gvx_filters_bench ${CMAKE_CURRENT_SOURCE_DIR}/filters_bench.cpp)
  target_link_libraries(gvx_filters_bench PRIVATE gvxvolume)
endif()
