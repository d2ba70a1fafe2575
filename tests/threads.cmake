# The library from several threads at once, each on its own volumes. The test
# command also runs this test in a ThreadSanitizer build of its own.
if(TARGET gvxvolume)
  find_package(Threads REQUIRED)
  gvx_add_test(gvx_thread_tests SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/threads/threads_test.cpp
               LIBS gvxvolume Threads::Threads)
  # The ray-casting kernel is run with a forced thread count.
  target_include_directories(gvx_thread_tests PRIVATE ${PROJECT_SOURCE_DIR}/src)
endif()
