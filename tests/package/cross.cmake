# SPDX-License-Identifier: MIT
# cmake -DWORK_DIR=<dir> -DNATIVE=<tablemason built for this host>
#       -DNATIVE_BUILD=<tablemason-build built for this host>
#       -DTOOLCHAIN=<toolchain file> -DGENERATOR=<generator>
#       (-DPREFIX=<install prefix> -DSOURCE_DIR=<source tree> |
#        -DTABLEMASON_SOURCE_DIR=<source tree>)
#       -P cross.cmake
#
# Cross-builds the consumer project in this directory with TOOLCHAIN, against
# the installed package or the source tree, and checks that the table it
# makes is byte for byte the table of the native generator. Against the
# package, a tablemason built with TOOLCHAIN and installed where it is found
# first is passed over, as its generator cannot run here. From the source
# tree, a cross build without an emulator must stop at configure, unless
# TABLEMASON_BUILD_EXECUTABLE names a generator that runs here.
cmake_minimum_required(VERSION 3.20)
include("${CMAKE_CURRENT_LIST_DIR}/lib.cmake")
# A fresh wine prefix, made by the build's first run of the generator, with
# all of wine's own messages: STRICT counts the generator's alone. The prefix
# is made without Mono or Gecko. It takes some 700 MB, and goes when the test
# ends, however it ends: its server is stopped first.
set(ENV{WINEPREFIX} "${WORK_DIR}/wine")
unset(ENV{WINEDEBUG})
set(ENV{WINEDLLOVERRIDES} "mscoree,mshtml=")
find_program(wineserver NAMES wineserver wineserver64)
function(remove_wine_prefix)
  if(wineserver AND EXISTS "$ENV{WINEPREFIX}")
    execute_process(COMMAND "${wineserver}" -k OUTPUT_QUIET ERROR_QUIET)
    execute_process(COMMAND "${wineserver}" -w OUTPUT_QUIET ERROR_QUIET)
  endif()
  file(REMOVE_RECURSE "$ENV{WINEPREFIX}")
endfunction()
set(at_failure remove_wine_prefix)

if(DEFINED TABLEMASON_SOURCE_DIR)
  set(use_tablemason "-DTABLEMASON_SOURCE_DIR=${TABLEMASON_SOURCE_DIR}")

  # Cross to the same system, so that the compilers work here, and no emulator.
  expect_refused("a cross build without an emulator configured"
                 "Set CMAKE_CROSSCOMPILING_EMULATOR (for example"
                 "${WORK_DIR}/no-emulator" "${here}/good.txt"
                 -DCMAKE_SYSTEM_NAME=${CMAKE_HOST_SYSTEM_NAME})
  # ... where a generator named by the cache variable needs none.
  set(named "${WORK_DIR}/named-program")
  configured("${named}" "${here}/good.txt" -DCMAKE_SYSTEM_NAME=${CMAKE_HOST_SYSTEM_NAME}
             "-DTABLEMASON_BUILD_EXECUTABLE=${NATIVE_BUILD}")
  build("${named}" --target tablemason_opcodes_inc)
  check("the cross build with a named generator failed:\n${log}" status STREQUAL "0")
  check("the cross build with a named generator built its own:\n${log}"
        NOT log MATCHES "Building CXX")
  set(tables "${named}/opcodes.inc")

else()
  # A package built for the target, as a sysroot may hold, found first.
  set(windows "${WORK_DIR}/windows")
  set(sysroot "${WORK_DIR}/sysroot")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${windows}" -G "${GENERATOR}"
            "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}"
    OUTPUT_VARIABLE log ERROR_VARIABLE log RESULT_VARIABLE status)
  check("configuring tablemason for the target failed:\n${log}" status STREQUAL "0")
  build("${windows}")
  check("building tablemason for the target failed:\n${log}" status STREQUAL "0")
  execute_process(COMMAND "${CMAKE_COMMAND}" --install "${windows}" --prefix "${sysroot}"
                  OUTPUT_VARIABLE log ERROR_VARIABLE log RESULT_VARIABLE status)
  check("installing tablemason for the target failed:\n${log}" status STREQUAL "0")
  set(use_tablemason "-DCMAKE_PREFIX_PATH=${sysroot};${PREFIX}")
endif()

set(build "${WORK_DIR}/build")
configured("${build}" "${here}/good.txt" "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}" -DSTRICT=ON)
if(DEFINED sysroot)
  # Where the system runs Windows programs by itself, the package's is good.
  file(GLOB program "${sysroot}/bin/tablemason-build*")
  execute_process(COMMAND "${program}" --version RESULT_VARIABLE runs_here
                  OUTPUT_QUIET ERROR_QUIET)
  file(STRINGS "${build}/generator.txt" chosen)
  string(REGEX REPLACE "[ \n]+" " " folded "${log}")
  if(runs_here STREQUAL "0")
    check("the package for the target was passed over, though it runs here: ${chosen}"
          chosen STREQUAL program)
  else()
    string(FIND "${chosen}" "${PREFIX}/" at)
    check("the package for the target was not passed over: ${chosen}" at EQUAL 0)
    string(FIND "${folded}" "is passed over: its generator ${program} does not run" at)
    check("the configure did not say why the package was passed over:\n${log}"
          NOT at EQUAL -1)
  endif()
endif()
build("${build}")
check("the cross build failed:\n${log}" status STREQUAL "0")
list(APPEND tables "${build}/opcodes.inc")

execute_process(COMMAND "${NATIVE}" INPUT_FILE "${here}/good.txt"
                OUTPUT_FILE "${WORK_DIR}/native.inc" RESULT_VARIABLE status)
check("the native generator failed (${status})" status STREQUAL "0")
file(READ "${WORK_DIR}/native.inc" native HEX)
foreach(table IN LISTS tables)
  file(READ "${table}" cross HEX)
  check("the cross build's table ${table} differs from the native one" cross STREQUAL native)
endforeach()
remove_wine_prefix()
