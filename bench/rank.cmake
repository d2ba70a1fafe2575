# Rank filters on a 256^3 8-bit band against scipy.ndimage in the same run.
if(TARGET gvxvolume AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/rank_bench.cpp)
  add_executable(gvx_rank_bench ${CMAKE_CURRENT_SOURCE_DIR}/rank_bench.cpp)
  target_link_libraries(gvx_rank_bench PRIVATE gvxvolume)
endif()
