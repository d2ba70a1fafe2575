# Tests of the volume file-format library.
set(GVX_FORMAT_TEST_SOURCES
  format/assert_test.cpp
  format/header_record_test.cpp
  format/header_text_test.cpp
  format/hostile_header_test.cpp
  format/slice_test.cpp
  format/volume_file_test.cpp
)
list(TRANSFORM GVX_FORMAT_TEST_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)

# Locales the decimal-separator tests switch to: German (",") and one whose
# separator is neither "." nor ",". Built into the build tree, found through
# LOCPATH, so the tests need no system-wide locale.
find_program(GVX_LOCALEDEF localedef)
set(GVX_TEST_LOCALES ${CMAKE_CURRENT_BINARY_DIR}/format-locales)
add_custom_command(
  OUTPUT ${GVX_TEST_LOCALES}/stamp
  COMMAND ${CMAKE_COMMAND} -E make_directory ${GVX_TEST_LOCALES}
  COMMAND sh -c "'${GVX_LOCALEDEF}' -c -i de_DE -f UTF-8 '${GVX_TEST_LOCALES}/de_DE.UTF-8' >/dev/null 2>&1; '${GVX_LOCALEDEF}' -c -i '${CMAKE_CURRENT_SOURCE_DIR}/format/colon_numeric.locale' -f UTF-8 '${GVX_TEST_LOCALES}/colon.UTF-8' >/dev/null 2>&1; true"
  COMMAND ${CMAKE_COMMAND} -E touch ${GVX_TEST_LOCALES}/stamp
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/format/colon_numeric.locale
  VERBATIM)
add_custom_target(gvx_format_test_locales DEPENDS ${GVX_TEST_LOCALES}/stamp)

gvx_add_test(gvx_format_tests SOURCES ${GVX_FORMAT_TEST_SOURCES} LIBS gvxformat ZLIB::ZLIB)
target_compile_definitions(gvx_format_tests PRIVATE GVX_TEST_LOCALES="${GVX_TEST_LOCALES}")
add_dependencies(gvx_format_tests gvx_format_test_locales)
