# Uncompressed volume files against numpy (skipped when python3-numpy is absent).
if(TARGET gvxvolume AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/rawio_bench.cpp)
  add_executable(gvx_rawio_bench ${CMAKE_CURRENT_SOURCE_DIR}/rawio_bench.cpp)
  target_link_libraries(gvx_rawio_bench PRIVATE gvxvolume)
endif()
