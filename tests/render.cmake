# Renderers: axis projections, the sample colour and opacity model,
# compositing along the axes and ray casting in any direction.
if(TARGET gvxvolume AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/render/axis_test.cpp)
  file(GLOB GVX_RENDER_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/render/*_test.cpp)
  gvx_add_test(render_tests SOURCES ${GVX_RENDER_TEST_SOURCES} LIBS gvxvolume)
  # The ray-casting kernels are tested with a forced thread count.
  target_include_directories(render_tests PRIVATE ${PROJECT_SOURCE_DIR}/src)
endif()
