# What hostile files and unlucky conditions cost: loads of files that claim
# far more than they hold, allocation failures, saving onto a full disk,
# saves the writers refuse, syncs that fail, and saves to targets that are
# not plain files of the caller's.
if(TARGET gvxvolume)
  gvx_add_test(gvx_robust_tests
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/robust/child_test.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/robust/load_cost_test.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/robust/save_failure_test.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/robust/save_interference_test.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/robust/save_target_test.cpp
    LIBS gvxvolume ZLIB::ZLIB)
  # CTest runs each case in a process of its own; whoever runs the binary
  # runs them all in one, where a fork beside a thread left running by an
  # earlier case can hang. The save cases, ten times over in one process.
  # Their death tests fork the whole process: a small quarantine of freed
  # blocks keeps it, and so each fork, from growing run after run. The
  # longest test of the suite, it is started first.
  add_test(NAME SaveTestsTenTimesInOneProcess
           COMMAND gvx_robust_tests --gtest_filter=SaveTarget*:Save* --gtest_repeat=10)
  set_tests_properties(SaveTestsTenTimesInOneProcess PROPERTIES TIMEOUT 900 COST 10000
                       ENVIRONMENT "ASAN_OPTIONS=quarantine_size_mb=16")
endif()
