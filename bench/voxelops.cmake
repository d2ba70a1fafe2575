# Voxel operations on a 256^3 band against a memcpy of the band in the same run.
if(TARGET gvxvolume AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/voxelops_bench.cpp)
  add_executable(gvx_voxelops_bench ${CMAKE_CURRENT_SOURCE_DIR}/voxelops_bench.cpp)
  target_link_libraries(gvx_voxelops_bench PRIVATE gvxvolume)
endif()
