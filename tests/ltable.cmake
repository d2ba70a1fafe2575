# Lookup-table editor tests, on the viewer tests' harness: a private Xvfb per
# test process, the in-process fixture, and the gvxview program worked with
# xdotool. The harness is set up by viewer.cmake, which is read after this
# file, so the targets are made once the whole directory has been read.
function(gvx_add_ltable_tests)
  if(NOT COMMAND gvx_add_viewer_program_test OR NOT EXISTS ${PROJECT_SOURCE_DIR}/viewer/ltable.cpp)
    return()
  endif()
  gvx_add_viewer_test(ltable_inproc_test
    SOURCES viewer/viewer_inproc_main.cpp viewer/viewer_inproc.cpp
    TESTS ltable/ltable_inproc_test.cpp
    LIBS gvxviewlib)
  gvx_add_viewer_program_test(ltable_e2e_test TESTS ltable/ltable_e2e_test.cpp)
endfunction()
cmake_language(DEFER CALL gvx_add_ltable_tests)
