# cmake -DSRC=<gvx source> -DWORK=<scratch dir> -DGEN=<generator> -DCXX=<C++ compiler>
#       [-DPKG_CONFIG=<pkg-config>] -P install_test.cmake
#
# Builds the libraries alone and installs them as the README does: configured
# for one prefix, installed with `cmake --install --prefix` to another. Builds
# the example consumer against the installed copy with find_package (and with
# pkg-config's flags when pkg-config is given) and runs it; compiles each
# installed header alone under the strict warnings a consumer's build may use;
# installs the same build once more with a deeper lib dir (lib/<multiarch> on
# Debian) for pkg-config; then builds the consumer with gvx as a subdirectory
# and checks that only the libraries came along.
#
# What is proved here is packaging, not speed: everything is built without
# optimisation and only the targets needed, so that the test stays cheap on a
# busy machine.
file(REMOVE_RECURSE ${WORK})
set(configured ${WORK}/configured-prefix)  # never written: the install goes elsewhere
set(prefix ${WORK}/prefix)
cmake_host_system_information(RESULT jobs QUERY NUMBER_OF_LOGICAL_CORES)
set(unoptimised -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-O0 -DCMAKE_C_FLAGS_DEBUG=-O0)

# The README shows the example program as it is, without its first comment line.
file(READ ${SRC}/tests/api/consumer/example.cpp example)
string(REGEX REPLACE "^//[^\n]*\n" "" example "${example}")
file(READ ${SRC}/README.md readme)
string(FIND "${readme}" "${example}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "README.md does not show tests/api/consumer/example.cpp as it is")
endif()
set(expected "64 x 48 x 32, 1 band, voxel (10, 20, 5) = 1234, largest 1234\n")

function(step)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}")
  endif()
endfunction()

function(expect_example program)
  execute_process(COMMAND ${program} ${WORK}/example.gvx RESULT_VARIABLE rc OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT out STREQUAL expected)
    message(FATAL_ERROR "${program}: status ${rc}, printed\n${out}${err}instead of\n${expected}")
  endif()
endfunction()

# Builds the example with the flags pkg-config gives for the gvx.pc under
# `pcdir`, as the README's `pkg-config --cflags --libs gvx` does, and runs it.
function(expect_pkg_config_example pcdir program)
  set(ENV{PKG_CONFIG_PATH} ${pcdir})
  execute_process(COMMAND ${PKG_CONFIG} --cflags --libs gvx RESULT_VARIABLE rc OUTPUT_VARIABLE flags
                  ERROR_VARIABLE err OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "pkg-config does not know the gvx installed in ${pcdir}:\n${err}")
  endif()
  file(READ ${pcdir}/gvx.pc pc)
  string(FIND "${pc}" "${configured}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "${pcdir}/gvx.pc names the configured prefix:\n${pc}")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  step(${CXX} -std=c++17 ${SRC}/tests/api/consumer/example.cpp -o ${program} ${flags})
  expect_example(${program})
endfunction()

step(${CMAKE_COMMAND} -S ${SRC} -B ${WORK}/gvx -G ${GEN} -DCMAKE_CXX_COMPILER=${CXX} ${unoptimised}
     -DCMAKE_INSTALL_PREFIX=${configured} -DGVX_BUILD_TESTS=OFF -DGVX_BUILD_VIEWER=OFF
     -DGVX_BUILD_BENCH=OFF -DGVX_BUILD_FUZZ=OFF)
step(${CMAKE_COMMAND} --build ${WORK}/gvx --parallel ${jobs} --target gvxformat gvxvolume)
step(${CMAKE_COMMAND} --install ${WORK}/gvx --prefix ${prefix})
foreach(f include/gvx/gvx.h include/gvx/gvxUtil.h include/gvx/gvxGrid.h lib/cmake/gvx/gvxConfig.cmake
          lib/pkgconfig/gvx.pc lib/libgvxformat.a lib/libgvxvolume.a)
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
if(EXISTS ${prefix}/include/gvx/gvxInternal.h)
  message(FATAL_ERROR "the format library's internal header was installed")
endif()
if(EXISTS ${configured})
  message(FATAL_ERROR "the install wrote to the configured prefix instead of the one given")
endif()

# Each header alone, so that none leans on another included before it, and
# pedantic, so that a compiler extension it uses must be marked as one. Syntax
# only: the header is what is tried, not code generation.
set(strict -std=c++17 -Wall -Wextra -Werror -pedantic)
file(GLOB headers RELATIVE ${prefix}/include/gvx ${prefix}/include/gvx/*.h)
if(NOT headers)
  message(FATAL_ERROR "no headers installed under ${prefix}/include/gvx")
endif()
foreach(h ${headers})
  string(MAKE_C_IDENTIFIER ${h} unit)
  file(WRITE ${WORK}/alone/${unit}.cpp "#include <${h}>\n")
  execute_process(COMMAND ${CXX} ${strict} -fsyntax-only -I${prefix}/include/gvx ${WORK}/alone/${unit}.cpp
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    string(REPLACE ";" " " flags "${strict}")
    message(FATAL_ERROR "installed header ${h} does not compile alone with ${flags}:\n${out}")
  endif()
endforeach()

step(${CMAKE_COMMAND} -S ${SRC}/tests/api/consumer -B ${WORK}/consumer -G ${GEN} -DCMAKE_CXX_COMPILER=${CXX}
     ${unoptimised} -DCMAKE_PREFIX_PATH=${prefix})
step(${CMAKE_COMMAND} --build ${WORK}/consumer)
expect_example(${WORK}/consumer/example)

if(PKG_CONFIG)
  expect_pkg_config_example(${prefix}/lib/pkgconfig ${WORK}/example-pc)
  # The same build with a lib dir one level deeper: the file sits further
  # from its prefix. Only the install rules change; nothing is rebuilt.
  set(deep ${WORK}/prefix-deep)
  step(${CMAKE_COMMAND} -S ${SRC} -B ${WORK}/gvx -DCMAKE_INSTALL_LIBDIR=lib/multiarch)
  step(${CMAKE_COMMAND} --install ${WORK}/gvx --prefix ${deep})
  expect_pkg_config_example(${deep}/lib/multiarch/pkgconfig ${WORK}/example-pc-deep)
endif()

step(${CMAKE_COMMAND} -S ${SRC}/tests/api/consumer -B ${WORK}/sub -G ${GEN} -DCMAKE_CXX_COMPILER=${CXX}
     ${unoptimised} -DGVX_SOURCE_DIR=${SRC})
file(STRINGS ${WORK}/sub/CMakeCache.txt options REGEX "^GVX_BUILD_(TESTS|VIEWER|BENCH|FUZZ):BOOL=")
if(NOT options STREQUAL "GVX_BUILD_BENCH:BOOL=OFF;GVX_BUILD_FUZZ:BOOL=OFF;GVX_BUILD_TESTS:BOOL=OFF;GVX_BUILD_VIEWER:BOOL=OFF")
  message(FATAL_ERROR "as a subdirectory gvx builds more than its libraries: ${options}")
endif()
step(${CMAKE_COMMAND} --build ${WORK}/sub --parallel ${jobs} --target example)
expect_example(${WORK}/sub/example)
file(REMOVE_RECURSE ${WORK})
