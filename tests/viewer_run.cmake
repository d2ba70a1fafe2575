# The run command run-viewer.sh, on the programs of this build tree.
if(NOT TARGET gvxview OR NOT TARGET gvxmksample OR NOT COMMAND gvx_add_viewer_program_test)
  return()
endif()

gvx_add_viewer_program_test(viewer_run_script_test TESTS viewer/viewer_run_script_test.cpp)
target_compile_definitions(viewer_run_script_test PRIVATE GVX_BUILD_TREE="${PROJECT_BINARY_DIR}"
                                                          GVX_RUN_SCRIPT="${PROJECT_SOURCE_DIR}/run-viewer.sh")
