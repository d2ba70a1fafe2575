# Slice record throughput of the format library against bare zlib.
add_executable(gvx_format_bench ${CMAKE_CURRENT_SOURCE_DIR}/format_bench.cpp)
target_link_libraries(gvx_format_bench PRIVATE gvxformat ZLIB::ZLIB)
