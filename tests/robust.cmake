# What hostile files and unlucky conditions cost: loads of files that claim
# far more than they hold, allocation failures, saving onto a full disk,
# saves the writers refuse, syncs that fail, and saves to targets that are
# not plain files of the caller's.
if(TARGET gvxvolume)
  gvx_add_test(gvx_robust_tests
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/robust/child_test.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/robust/load_cost_test.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/robust/save_failure_test.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/robust/save_target_test.cpp
    LIBS gvxvolume ZLIB::ZLIB)
endif()
