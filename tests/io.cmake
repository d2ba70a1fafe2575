# Loading and saving, the volume factories, type conversion and the density
# window; damaged and hostile files.
set(GVX_IO_TEST_SOURCES
  io/roundtrip_test.cpp
  io/hostile_test.cpp
  io/record_compat_test.cpp
  io/fatal_test.cpp
  io/convert_test.cpp
  io/stretch_test.cpp
)
if(TARGET gvxvolume)
  list(TRANSFORM GVX_IO_TEST_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  gvx_add_test(gvx_io_tests SOURCES ${GVX_IO_TEST_SOURCES} LIBS gvxvolume ZLIB::ZLIB)
endif()

if(TARGET gvxmksample)
  gvx_add_test(gvx_sample_tool_tests SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/io/sample_tool_test.cpp
               LIBS gvxvolume)
  target_compile_definitions(gvx_sample_tool_tests PRIVATE GVX_MKSAMPLE="$<TARGET_FILE:gvxmksample>")
  add_dependencies(gvx_sample_tool_tests gvxmksample)
endif()
