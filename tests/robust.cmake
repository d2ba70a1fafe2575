# What hostile files and unlucky conditions cost: loads of files that claim
# far more than they hold, allocation failures, saving onto a full disk,
# saves the writers refuse and syncs that fail.
if(TARGET gvxvolume)
  gvx_add_test(gvx_robust_tests
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/robust/load_cost_test.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/robust/save_failure_test.cpp
    LIBS gvxvolume ZLIB::ZLIB)
endif()
