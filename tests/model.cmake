# Data model: voxel store, bands, the volume interface and the grid.
if(TARGET gvxvolume AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/model/model_volume_test.cpp)
  gvx_add_test(model_tests
    SOURCES model/model_volume_test.cpp model/model_band_test.cpp
    LIBS gvxvolume)
endif()
