# Renderers: axis projections, the sample colour and opacity model,
# compositing along the axes and ray casting in any direction.
if(TARGET gvxvolume AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/render/axis_test.cpp)
  file(GLOB GVX_RENDER_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/render/*_test.cpp)
  list(FILTER GVX_RENDER_TEST_SOURCES EXCLUDE REGEX "project_kernels_test\\.cpp$")
  gvx_add_test(render_tests SOURCES ${GVX_RENDER_TEST_SOURCES} LIBS gvxvolume)
  # The ray-casting kernels are tested with a forced thread count.
  target_include_directories(render_tests PRIVATE ${PROJECT_SOURCE_DIR}/src)

  # The projection kernels, built once for each kernel family the dispatch
  # may choose (2 AVX-512, 1 AVX2, 0 the baseline), so that a processor that
  # offers them all checks every family.
  foreach(cap 0 1 2)
    gvx_add_test(project_kernels_cap${cap}_tests
      SOURCES render/project_kernels_test.cpp ${PROJECT_SOURCE_DIR}/src/render/gvxProjectKernels.cpp)
    target_include_directories(project_kernels_cap${cap}_tests
      PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/include)
    target_compile_definitions(project_kernels_cap${cap}_tests PRIVATE GVX_PROJECT_KERNEL_CAP=${cap})
  endforeach()
endif()
