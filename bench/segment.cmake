# Segmentation on a 256^3 8-bit volume of blobs (labelling, distance
# transforms) and a 128^3 smoothed float volume (watershed), each beside its
# scipy / scikit-image peer timed in the same run through /usr/bin/python3.
if(TARGET gvxvolume AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/segment_bench.cpp)
  add_executable(gvx_segment_bench ${CMAKE_CURRENT_SOURCE_DIR}/segment_bench.cpp)
  target_link_libraries(gvx_segment_bench PRIVATE gvxvolume)
  target_compile_definitions(gvx_segment_bench PRIVATE
    GVX_SEGMENT_PEER="${CMAKE_CURRENT_SOURCE_DIR}/segment_peer.py")
endif()
