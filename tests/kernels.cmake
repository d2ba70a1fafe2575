# The processor-dependent whole-store kernels, built once for each kernel
# family the dispatch may choose (2 AVX-512, 1 AVX2, 0 plain loops), so that a
# processor that offers them all checks every family, and once with the
# bounded 16-bit window form ahead of the others.
foreach(cap 0 1 2)
  gvx_add_test(window_kernels_cap${cap}_tests
    SOURCES kernels/window_kernels_test.cpp ${PROJECT_SOURCE_DIR}/src/voxelops/gvxWindowKernels.cpp)
  target_include_directories(window_kernels_cap${cap}_tests PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_compile_definitions(window_kernels_cap${cap}_tests PRIVATE GVX_WINDOW_KERNEL_CAP=${cap})
endforeach()
gvx_add_test(window_kernels_bounded_tests
  SOURCES kernels/window_kernels_test.cpp ${PROJECT_SOURCE_DIR}/src/voxelops/gvxWindowKernels.cpp)
target_include_directories(window_kernels_bounded_tests PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_compile_definitions(window_kernels_bounded_tests PRIVATE GVX_WINDOW_KERNEL_BOUNDED_FIRST)
