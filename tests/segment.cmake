# Segmentation: distance transforms, flood fill, labelling, regional minima
# and watershed.
if(TARGET gvxvolume AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/segment/distance_test.cpp)
  gvx_add_test(segment_tests
    SOURCES segment/distance_test.cpp segment/fill_test.cpp segment/label_test.cpp
            segment/watershed_test.cpp
    LIBS gvxvolume)
endif()
