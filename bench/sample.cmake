# Resampling and the affine transform against scipy.ndimage.affine_transform
# timed in the same run (skipped with a note when scipy is missing).
if(TARGET gvxvolume AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/sample_bench.cpp)
  add_executable(gvx_sample_bench ${CMAKE_CURRENT_SOURCE_DIR}/sample_bench.cpp)
  target_link_libraries(gvx_sample_bench PRIVATE gvxvolume)
endif()
