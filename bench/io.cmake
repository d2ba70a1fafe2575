# Loading and saving a whole volume against bare zlib on the same records.
if(TARGET gvxvolume)
  add_executable(gvx_io_bench ${CMAKE_CURRENT_SOURCE_DIR}/io_load_save.cpp)
  target_link_libraries(gvx_io_bench PRIVATE gvxvolume ZLIB::ZLIB)
endif()
