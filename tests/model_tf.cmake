# Transfer functions, lookup tables, kernels and vectors.
if(TARGET gvxvolume)
  gvx_add_test(model_tf
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/model_tf/test_transfunc.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/model_tf/test_lookup.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/model_tf/test_kernels.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/model_tf/test_vector.cpp
    LIBS gvxvolume)
endif()
