# The gvxview program on volumes it cannot show and filesystems it cannot fill
# (the harness comes from viewer.cmake, read before this file).
if(COMMAND gvx_add_viewer_program_test)
  gvx_add_viewer_program_test(viewer_robust_e2e_test TESTS viewer/viewer_robust_e2e_test.cpp)
endif()
