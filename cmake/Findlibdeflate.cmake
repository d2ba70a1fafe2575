# Finds libdeflate (Debian: libdeflate-dev), which ships no CMake package of
# its own before 1.15, and defines the imported target libdeflate::libdeflate.
# Installed with gvx, whose static libraries need it at link time.
if(TARGET libdeflate::libdeflate)
  set(libdeflate_FOUND TRUE)
  return()
endif()

find_path(LIBDEFLATE_INCLUDE_DIR libdeflate.h)
find_library(LIBDEFLATE_LIBRARY NAMES deflate libdeflate)
if(LIBDEFLATE_INCLUDE_DIR AND EXISTS ${LIBDEFLATE_INCLUDE_DIR}/libdeflate.h)
  file(STRINGS ${LIBDEFLATE_INCLUDE_DIR}/libdeflate.h _libdeflate_version
       REGEX "^#define LIBDEFLATE_VERSION_STRING[ \t]+\"[^\"]*\"")
  string(REGEX REPLACE ".*\"([^\"]*)\".*" "\\1" libdeflate_VERSION "${_libdeflate_version}")
  unset(_libdeflate_version)
endif()

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(libdeflate REQUIRED_VARS LIBDEFLATE_LIBRARY LIBDEFLATE_INCLUDE_DIR
                                  VERSION_VAR libdeflate_VERSION)
mark_as_advanced(LIBDEFLATE_INCLUDE_DIR LIBDEFLATE_LIBRARY)

if(libdeflate_FOUND)
  add_library(libdeflate::libdeflate UNKNOWN IMPORTED)
  set_target_properties(libdeflate::libdeflate PROPERTIES IMPORTED_LOCATION ${LIBDEFLATE_LIBRARY}
                        INTERFACE_INCLUDE_DIRECTORIES ${LIBDEFLATE_INCLUDE_DIR})
endif()
