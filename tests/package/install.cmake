# SPDX-License-Identifier: MIT
# cmake -DBUILD_DIR=<build tree> -DPREFIX=<dir> -DBINDIR=<dir> -DMANDIR=<dir>
#       -DCMAKEDIR=<dir> -P install.cmake
#
# Installs the build tree into a fresh PREFIX and checks that the generator,
# its manual page and the CMake package are there.
cmake_minimum_required(VERSION 3.20)
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                OUTPUT_VARIABLE log ERROR_VARIABLE log RESULT_VARIABLE status)
if(NOT status STREQUAL "0")
  message(FATAL_ERROR "installing failed:\n${log}")
endif()

foreach(file "${BINDIR}/tablemason" "${BINDIR}/tablemason-build" "${MANDIR}/man1/tablemason.1"
             "${MANDIR}/man1/tablemason-build.1"
             "${CMAKEDIR}/tablemasonConfig.cmake" "${CMAKEDIR}/tablemasonConfigVersion.cmake")
  if(NOT EXISTS "${PREFIX}/${file}")
    message(FATAL_ERROR "${file} was not installed:\n${log}")
  endif()
endforeach()

