# SPDX-License-Identifier: MIT
# cmake -DBUILD_DIR=<build tree> -DPREFIX=<dir> -DBINDIR=<dir> -DMANDIR=<dir>
#       -DCMAKEDIR=<dir> -DVERSION=<project version> -P install.cmake
#
# Installs the build tree into a fresh PREFIX and checks that the generators,
# their manual pages, which give the project's version, and the CMake package
# are there.
cmake_minimum_required(VERSION 3.20)
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                OUTPUT_VARIABLE log ERROR_VARIABLE log RESULT_VARIABLE status)
if(NOT status STREQUAL "0")
  message(FATAL_ERROR "installing failed:\n${log}")
endif()

foreach(file "${BINDIR}/tablemason" "${BINDIR}/tablemason-build" "${MANDIR}/man1/tablemason.1"
             "${MANDIR}/man1/tablemason-build.1"
             "${CMAKEDIR}/tablemasonConfig.cmake" "${CMAKEDIR}/tablemasonConfigVersion.cmake"
             "${CMAKEDIR}/tablemasonBasicVersion.cmake")
  if(NOT EXISTS "${PREFIX}/${file}")
    message(FATAL_ERROR "${file} was not installed:\n${log}")
  endif()
endforeach()

foreach(page tablemason tablemason-build)
  file(STRINGS "${PREFIX}/${MANDIR}/man1/${page}.1" title REGEX "^\\.TH ")
  if(NOT title MATCHES " \"tablemason ${VERSION}\" ")
    message(FATAL_ERROR "the installed ${page}.1 is of another version: ${title}")
  endif()
endforeach()
