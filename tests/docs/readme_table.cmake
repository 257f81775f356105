# SPDX-License-Identifier: MIT
# cmake -DTABLEMASON=<tablemason> -DREADME=<README.md> -DWORK_DIR=<dir>
#       -P readme_table.cmake
#
# The README's short list, run through tablemason, gives the README's table
# byte for byte, with no message and status 0.
cmake_minimum_required(VERSION 3.20)
include("${CMAKE_CURRENT_LIST_DIR}/blocks.cmake")
set(section "A list and its table")
doc_block(list "${README}" "${section}" text)
doc_block(table "${README}" "${section}" c)

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
file(WRITE "${WORK_DIR}/list.txt" "${list}")
file(WRITE "${WORK_DIR}/expected.c" "${table}")
execute_process(COMMAND "${TABLEMASON}" INPUT_FILE "${WORK_DIR}/list.txt"
                OUTPUT_FILE "${WORK_DIR}/table.c" ERROR_VARIABLE messages
                RESULT_VARIABLE status)
if(NOT status STREQUAL "0" OR NOT messages STREQUAL "")
  message(FATAL_ERROR "tablemason took the README's list with status ${status} and:\n"
                      "${messages}")
endif()
file(READ "${WORK_DIR}/table.c" written)
if(NOT written STREQUAL table)
  execute_process(COMMAND diff -u "${WORK_DIR}/expected.c" "${WORK_DIR}/table.c")
  message(FATAL_ERROR "the README's table is not what tablemason writes for its list "
                      "(${WORK_DIR}/table.c)")
endif()
