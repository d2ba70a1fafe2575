# Rank, edge and curvature filters of bands and grids.
if(TARGET gvxvolume AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/rank/rank_test.cpp)
  gvx_add_test(rank_tests
    SOURCES rank/rank_test.cpp rank/curvature_test.cpp rank/grid_rank_test.cpp
    LIBS gvxvolume)
  # The medians against their definition, built once for each median kernel
  # family the dispatch may choose (2 AVX-512, 1 AVX2, 0 16-byte vectors): the
  # unit's own kernels stand in for the library's, so that a processor that
  # offers them all checks every family.
  foreach(cap 0 1 2)
    gvx_add_test(median_cap${cap}_tests
      SOURCES rank/median_test.cpp ${PROJECT_SOURCE_DIR}/src/filters/gvxMedianKeys.cpp
      LIBS gvxvolume)
    target_include_directories(median_cap${cap}_tests PRIVATE ${PROJECT_SOURCE_DIR}/src)
    target_compile_definitions(median_cap${cap}_tests PRIVATE GVX_RANK_KERNEL_CAP=${cap})
  endforeach()
endif()
