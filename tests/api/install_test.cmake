# cmake -DSRC=<gvx source> -DWORK=<scratch dir> -DGEN=<generator> -DCXX=<C++ compiler>
#       [-DPKG_CONFIG=<pkg-config>] -P install_test.cmake
#
# Builds the libraries alone in Release, installs them to a prefix under WORK,
# builds the example consumer against that prefix with find_package (and with
# pkg-config when given) and runs it; then builds the same consumer with gvx as
# a subdirectory and checks that only the libraries came along.
file(REMOVE_RECURSE ${WORK})
set(prefix ${WORK}/prefix)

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

step(${CMAKE_COMMAND} -S ${SRC} -B ${WORK}/gvx -G ${GEN} -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_BUILD_TYPE=Release
     -DCMAKE_INSTALL_PREFIX=${prefix} -DGVX_BUILD_TESTS=OFF -DGVX_BUILD_VIEWER=OFF
     -DGVX_BUILD_BENCH=OFF -DGVX_BUILD_FUZZ=OFF)
step(${CMAKE_COMMAND} --build ${WORK}/gvx --parallel 2)
step(${CMAKE_COMMAND} --install ${WORK}/gvx)
foreach(f include/gvx/gvx.h include/gvx/gvxUtil.h include/gvx/gvxGrid.h lib/cmake/gvx/gvxConfig.cmake
          lib/pkgconfig/gvx.pc)
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
if(EXISTS ${prefix}/include/gvx/gvxInternal.h)
  message(FATAL_ERROR "the format library's internal header was installed")
endif()

step(${CMAKE_COMMAND} -S ${SRC}/tests/api/consumer -B ${WORK}/consumer -G ${GEN} -DCMAKE_CXX_COMPILER=${CXX}
     -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH=${prefix})
step(${CMAKE_COMMAND} --build ${WORK}/consumer)
expect_example(${WORK}/consumer/example)

if(PKG_CONFIG)
  set(ENV{PKG_CONFIG_PATH} ${prefix}/lib/pkgconfig)
  execute_process(COMMAND ${PKG_CONFIG} --cflags --libs gvx RESULT_VARIABLE rc OUTPUT_VARIABLE flags
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "pkg-config does not know the installed gvx")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  step(${CXX} -std=c++17 ${SRC}/tests/api/consumer/example.cpp -o ${WORK}/example-pc ${flags})
  expect_example(${WORK}/example-pc)
endif()

step(${CMAKE_COMMAND} -S ${SRC}/tests/api/consumer -B ${WORK}/sub -G ${GEN} -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_BUILD_TYPE=Release
     -DGVX_SOURCE_DIR=${SRC})
file(STRINGS ${WORK}/sub/CMakeCache.txt options REGEX "^GVX_BUILD_(TESTS|VIEWER|BENCH|FUZZ):BOOL=")
if(NOT options STREQUAL "GVX_BUILD_BENCH:BOOL=OFF;GVX_BUILD_FUZZ:BOOL=OFF;GVX_BUILD_TESTS:BOOL=OFF;GVX_BUILD_VIEWER:BOOL=OFF")
  message(FATAL_ERROR "as a subdirectory gvx builds more than its libraries: ${options}")
endif()
step(${CMAKE_COMMAND} --build ${WORK}/sub --parallel 2 --target example)
expect_example(${WORK}/sub/example)
file(REMOVE_RECURSE ${WORK})
