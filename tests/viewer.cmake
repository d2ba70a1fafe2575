# Viewer tests, on a private Xvfb that each test process starts for itself:
# viewer_inproc_test drives the viewer's windows inside the test process;
# viewer_e2e_test runs the gvxview program and works it with xdotool and
# screenshots.
if(NOT TARGET gvxview OR NOT TARGET gvxmksample)
  return()
endif()

# GTK, GLib and fontconfig keep allocations for the life of the process;
# those leak reports are not ours.
set(GVX_VIEWER_TEST_ENV
  "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0"
  "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
  "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_SOURCE_DIR}/viewer/lsan.supp:print_suppressions=0")

add_library(gvxviewtestsupport STATIC viewer/viewer_xvfb.cpp viewer/viewer_volumes.cpp)
target_include_directories(gvxviewtestsupport PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/viewer)
target_link_libraries(gvxviewtestsupport PUBLIC gvxvolume)

# One CTest test per case, found in the sources at configure time, so that the
# environment above reaches each of them as a list.
function(gvx_add_viewer_test name)
  cmake_parse_arguments(T "" "" "SOURCES;TESTS;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES} ${T_TESTS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} gvxviewtestsupport GTest::gtest)
  gtest_add_tests(TARGET ${name} SOURCES ${T_TESTS} TEST_LIST cases)
  set_tests_properties(${cases} PROPERTIES ENVIRONMENT "${GVX_VIEWER_TEST_ENV}" TIMEOUT 300)
endfunction()

gvx_add_viewer_test(viewer_inproc_test
  SOURCES viewer/viewer_inproc_main.cpp viewer/viewer_inproc.cpp
  TESTS viewer/viewer_readout_test.cpp viewer/viewer_slice_test.cpp viewer/viewer_frame_test.cpp
        viewer/viewer_load_test.cpp
  LIBS gvxviewlib)

# A test of the gvxview program itself, on the fixture of viewer_program.h.
find_package(X11 REQUIRED)
function(gvx_add_viewer_program_test name)
  cmake_parse_arguments(T "" "" "TESTS" ${ARGN})
  gvx_add_viewer_test(${name}
    SOURCES viewer/viewer_screen.cpp
    TESTS ${T_TESTS}
    LIBS GTest::gtest_main ${X11_LIBRARIES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/viewer ${X11_INCLUDE_DIR})
  target_compile_definitions(${name} PRIVATE GVXVIEW_PATH="$<TARGET_FILE:gvxview>"
                                             GVXMKSAMPLE_PATH="$<TARGET_FILE:gvxmksample>")
  add_dependencies(${name} gvxview gvxmksample)
endfunction()

gvx_add_viewer_program_test(viewer_e2e_test TESTS viewer/viewer_e2e_test.cpp)
