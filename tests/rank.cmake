# Rank, edge and curvature filters of bands and grids.
if(TARGET gvxvolume AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/rank/rank_test.cpp)
  gvx_add_test(rank_tests
    SOURCES rank/rank_test.cpp rank/curvature_test.cpp rank/grid_rank_test.cpp
    LIBS gvxvolume)
endif()
