# SPDX-License-Identifier: MIT
# cmake -DGENERATOR=<generator> -DWORK_DIR=<dir> -DPREFIX=<install prefix>
#       -P refused.cmake
#
# Calls of tablemason_generate that must stop the configure, with the message
# that says why: an argument it does not know, a TARGET without a name or
# with one already taken, and one table made twice.
cmake_minimum_required(VERSION 3.20)
include("${CMAKE_CURRENT_LIST_DIR}/lib.cmake")
set(list "${here}/good.txt")
set(here "${here}/refused")
set(use_tablemason "-DCMAKE_PREFIX_PATH=${PREFIX}")

set(cases
  unknown-argument
  "tablemason_generate takes an output file, an instruction list, STRICT and TARGET <name>, not: STRIKT"
  target-without-name
  "TARGET needs the name of a target that does not exist yet, not ''."
  target-taken
  "TARGET needs the name of a target that does not exist yet, not 'taken'."
  made-twice
  "tablemason_generate: ${WORK_DIR}/made-twice/opcodes.inc is made twice")
while(cases)
  list(POP_FRONT cases case message)
  expect_refused("the case ${case} passed the configure" "${message}"
                 "${WORK_DIR}/${case}" "${list}" "-DCASE=${case}")
endwhile()
