# The viewer's start-up and slice re-rendering, on a private Xvfb.
if(TARGET gvxviewlib)
  add_executable(gvx_viewer_bench ${CMAKE_CURRENT_SOURCE_DIR}/viewer_bench.cpp
                                  ${PROJECT_SOURCE_DIR}/tests/viewer/viewer_xvfb.cpp)
  target_include_directories(gvx_viewer_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/viewer)
  target_link_libraries(gvx_viewer_bench PRIVATE gvxviewlib)
endif()
