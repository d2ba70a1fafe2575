# Type conversion against numpy (skipped when Debian's python3-numpy is absent).
if(TARGET gvxvolume AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/convert_bench.cpp)
  add_executable(gvx_convert_bench ${CMAKE_CURRENT_SOURCE_DIR}/convert_bench.cpp)
  target_link_libraries(gvx_convert_bench PRIVATE gvxvolume)
endif()
