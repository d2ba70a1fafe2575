# Voxel operations: arithmetic, point operations, bounding box and crop,
# masking and pasting, quarter turns.
if(TARGET gvxvolume AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/voxelops/arith_test.cpp)
  gvx_add_test(voxelops_tests
    SOURCES voxelops/arith_test.cpp voxelops/point_test.cpp voxelops/box_test.cpp
            voxelops/paste_test.cpp voxelops/rotate_test.cpp voxelops/turn_tiles_test.cpp
    LIBS gvxvolume)
  target_include_directories(voxelops_tests PRIVATE ${PROJECT_SOURCE_DIR}/src)
endif()
