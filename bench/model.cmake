# Voxel reads through the volume interface against a plain loop over the array.
if(TARGET gvxvolume)
  add_executable(gvx_model_getval_bench ${CMAKE_CURRENT_SOURCE_DIR}/model_getval.cpp)
  target_link_libraries(gvx_model_getval_bench PRIVATE gvxvolume)
endif()
