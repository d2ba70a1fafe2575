# The slice renderer's value-to-level mapping against its definition; plain
# code of the viewer that needs no X server.
if(EXISTS ${PROJECT_SOURCE_DIR}/viewer/slicerender.h)
  gvx_add_test(viewer_levels_test SOURCES viewer/viewer_levels_test.cpp LIBS gvxvolume)
  target_include_directories(viewer_levels_test PRIVATE ${PROJECT_SOURCE_DIR}/viewer
                                                        ${CMAKE_CURRENT_SOURCE_DIR}/viewer)
endif()
