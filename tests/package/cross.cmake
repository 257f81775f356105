# SPDX-License-Identifier: MIT
# cmake -DWORK_DIR=<dir> -DNATIVE=<tablemason built for this host>
#       -DTOOLCHAIN=<toolchain file> -DGENERATOR=<generator>
#       (-DPREFIX=<install prefix> | -DTABLEMASON_SOURCE_DIR=<source tree>)
#       -P cross.cmake
#
# Cross-builds the consumer project in this directory with TOOLCHAIN, against
# the installed package or the source tree, and checks that the table it
# makes is byte for byte the table of the native generator. Without an
# emulator, a cross build from the source tree must stop at configure.
cmake_minimum_required(VERSION 3.20)
include("${CMAKE_CURRENT_LIST_DIR}/lib.cmake")
# A fresh wine prefix, made by the build's first run of the generator, with
# all of wine's own messages: STRICT counts the generator's alone. The prefix
# is made without Mono or Gecko.
set(ENV{WINEPREFIX} "${WORK_DIR}/wine")
unset(ENV{WINEDEBUG})
set(ENV{WINEDLLOVERRIDES} "mscoree,mshtml=")

if(DEFINED TABLEMASON_SOURCE_DIR)
  set(use_tablemason "-DTABLEMASON_SOURCE_DIR=${TABLEMASON_SOURCE_DIR}")

  # Cross to the same system, so that the compilers work here, and no emulator.
  expect_refused("a cross build without an emulator configured"
                 "Set CMAKE_CROSSCOMPILING_EMULATOR (for example"
                 "${WORK_DIR}/no-emulator" "${here}/good.txt"
                 -DCMAKE_SYSTEM_NAME=${CMAKE_HOST_SYSTEM_NAME})

else()
  set(use_tablemason "-DCMAKE_PREFIX_PATH=${PREFIX}")
endif()

set(build "${WORK_DIR}/build")
configured("${build}" "${here}/good.txt" "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}" -DSTRICT=ON)
build("${build}")
check("the cross build failed:\n${log}" status STREQUAL "0")

execute_process(COMMAND "${NATIVE}" INPUT_FILE "${here}/good.txt"
                OUTPUT_FILE "${WORK_DIR}/native.inc" RESULT_VARIABLE status)
check("the native generator failed (${status})" status STREQUAL "0")
file(READ "${WORK_DIR}/native.inc" native HEX)
file(READ "${build}/opcodes.inc" cross HEX)
check("the cross build's table differs from the native one" cross STREQUAL native)
