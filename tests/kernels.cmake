# The processor-dependent whole-store kernels, built once for each kernel
# family the dispatch may choose (2 AVX-512, 1 AVX2, 0 plain loops), so that a
# processor that offers them all checks every family.
foreach(cap 0 1 2)
  gvx_add_test(window_kernels_cap${cap}_tests
    SOURCES kernels/window_kernels_test.cpp ${PROJECT_SOURCE_DIR}/src/voxelops/gvxWindowKernels.cpp)
  target_include_directories(window_kernels_cap${cap}_tests PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_compile_definitions(window_kernels_cap${cap}_tests PRIVATE GVX_WINDOW_KERNEL_CAP=${cap})
endforeach()
