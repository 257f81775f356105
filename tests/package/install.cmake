# cmake -DBUILD_DIR=<build tree> -DPREFIX=<dir> -DBINDIR=<dir> -DMANDIR=<dir>
#       -DCMAKEDIR=<dir> [-DGROFF=<groff>] -P install.cmake
#
# Installs the build tree into a fresh PREFIX and checks that the generator,
# its manual page and the CMake package are there; with GROFF, the manual
# page must also render without a single warning.
cmake_minimum_required(VERSION 3.20)
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                OUTPUT_VARIABLE log ERROR_VARIABLE log RESULT_VARIABLE status)
if(NOT status STREQUAL "0")
  message(FATAL_ERROR "installing failed:\n${log}")
endif()

set(page "${PREFIX}/${MANDIR}/man1/tablemason.1")
foreach(file "${BINDIR}/tablemason" "${MANDIR}/man1/tablemason.1"
             "${CMAKEDIR}/tablemasonConfig.cmake" "${CMAKEDIR}/tablemasonConfigVersion.cmake")
  if(NOT EXISTS "${PREFIX}/${file}")
    message(FATAL_ERROR "${file} was not installed:\n${log}")
  endif()
endforeach()

if(GROFF)
  execute_process(COMMAND "${GROFF}" -ww -man -z "${page}"
                  ERROR_VARIABLE warnings RESULT_VARIABLE status)
  if(NOT status STREQUAL "0" OR NOT warnings STREQUAL "")
    message(FATAL_ERROR "the manual page does not render cleanly:\n${warnings}")
  endif()
endif()
