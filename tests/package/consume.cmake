# SPDX-License-Identifier: MIT
# cmake -DGENERATOR=<generator> -DWORK_DIR=<dir> -DTABLEMASON_BUILD=<a tablemason-build>
#       (-DPREFIX=<install prefix> | -DTABLEMASON_SOURCE_DIR=<source tree>)
#       -P consume.cmake
#
# Builds the consumer project in this directory against tablemason and checks
# what a user of tablemason_generate relies on, for every way of using the
# table: the table is built, rebuilt when the list or the generator changes
# and only then; after an edit of the list or a rebuilt generator that gives
# the same table the build settles at once and recompiles nothing; a failed
# run (or, with STRICT, any message) fails the build, shows its messages and
# leaves the previous table or none, and nothing beside it; the targets of
# two directories share one table through parallel builds; a program named
# by TABLEMASON_BUILD_EXECUTABLE is the one that runs; a path with a ';' is
# refused at configure.
cmake_minimum_required(VERSION 3.20)
include("${CMAKE_CURRENT_LIST_DIR}/lib.cmake")
set(list "${WORK_DIR}/list.txt")
set(build "${WORK_DIR}/build")

if(DEFINED TABLEMASON_SOURCE_DIR)
  # A copy, so that the generator's source can be touched.
  set(source "${WORK_DIR}/tablemason")
  foreach(part CMakeLists.txt src cmake doc)
    file(COPY "${TABLEMASON_SOURCE_DIR}/${part}" DESTINATION "${source}")
  endforeach()
  set(use_tablemason "-DTABLEMASON_SOURCE_DIR=${source}")
  set(generator_input "${source}/src/tablemason.cpp")
else()
  set(use_tablemason "-DCMAKE_PREFIX_PATH=${PREFIX}")
endif()

# The list becomes a copy of FILE.
function(set_list file)
  configure_file("${file}" "${list}" COPYONLY)
endfunction()

# How often the build log says that the table was generated: `runs`.
function(count_runs)
  string(REGEX MATCHALL "Generating opcode table" found "${log}")
  list(LENGTH found count)
  set(runs ${count} PARENT_SCOPE)
endfunction()

set(consumers consumer consumer_twin consumer_elsewhere consumer_linked consumer_interface)

# Checks that every consumer prints rows that match `expected_rows`, and that
# the custom command's copy is the table.
function(expect_rows dir expected_rows)
  foreach(consumer IN LISTS consumers)
    execute_process(COMMAND "${dir}/${consumer}" OUTPUT_VARIABLE rows RESULT_VARIABLE result)
    check("${consumer} printed '${rows}' (status ${result}), expected '${expected_rows}'"
          result STREQUAL "0" AND rows MATCHES "^${expected_rows}")
  endforeach()
  file(READ "${dir}/opcodes.inc" table)
  file(READ "${dir}/table-copy.inc" copy)
  check("the custom command's copy of the table is not the table" copy STREQUAL table)
endfunction()

# Builds with the table generated `runs` times (0 or 1); sets `log` in the
# caller.
function(expect_built expected_rows expected_runs)
  build("${build}")
  check("the build failed:\n${log}" status STREQUAL "0")
  count_runs()
  check("the table was generated ${runs} times, not ${expected_runs}:\n${log}"
        runs EQUAL expected_runs)
  expect_rows("${build}" "${expected_rows}\n$")
  set(log "${log}" PARENT_SCOPE)
endfunction()

# Builds with the table made again the same: the build runs the rule once and
# compiles nothing.
function(expect_kept_table expected_rows)
  expect_built("${expected_rows}" 1)
  string(FIND "${log}" "Building C object" at)
  check("an unchanged table recompiled a consumer:\n${log}" at EQUAL -1)
endfunction()

# A second build does nothing at all.
function(expect_settled)
  build("${build}")
  check("the build failed:\n${log}" status STREQUAL "0")
  count_runs()
  string(FIND "${log}" "Building C object" compiled)
  check("a second build did more work:\n${log}" runs EQUAL 0 AND compiled EQUAL -1)
endfunction()

function(expect_shown message)
  string(FIND "${log}" "${message}" at)
  check("the generator's message is missing from the build log:\n${log}" NOT at EQUAL -1)
endfunction()

function(expect_nothing_beside dir)
  file(GLOB left LIST_DIRECTORIES true "${dir}/.opcodes.inc*")
  check("a failed run left ${left}" NOT left)
endfunction()

function(expect_failed dir message)
  build("${dir}")
  check("the build succeeded with '${message}':\n${log}" NOT status STREQUAL "0")
  expect_shown("${message}")
  expect_nothing_beside("${dir}")
endfunction()

# A failed run keeps the table of the last good one.
function(expect_kept dir good_table)
  file(READ "${dir}/opcodes.inc" table)
  check("a failed run changed the last good table" table STREQUAL good_table)
endfunction()

set(bad_cpu "list.txt:2:23: error: unknown processor model 'g7'")
set(unscannable_text "line skipped: no closing quote of the description [-Wskipped-line]\n"
                     "    3 | b202 long RR \"Longer g5 esa\n"
                     "      |              ^\n")
string(CONCAT unscannable_text ${unscannable_text})
set(unscannable "list.txt:3:14: warning: ${unscannable_text}")

set_list("${here}/good.txt")
configured("${build}" "${list}")
expect_built("2: long short" 1)
expect_settled()

file(APPEND "${list}" "b3 third RR \"Third\" g5 esa\n")
expect_built("3: third long short" 1)
expect_settled()

# A comment added to the list, and a generator rebuilt or replaced, give the
# same table: one build runs the rule, the table keeps its time, and then the
# build settles.
file(APPEND "${list}" "# A comment changes no row.\n")
expect_kept_table("3: third long short")
expect_settled()
if(NOT DEFINED generator_input)
  file(STRINGS "${build}/generator.txt" generator_input)
endif()
file(TOUCH "${generator_input}")
expect_kept_table("3: third long short")
expect_settled()

file(READ "${build}/opcodes.inc" good_table)
set_list("${here}/bad-cpu.txt")
expect_failed("${build}" "${bad_cpu}")
expect_kept("${build}" "${good_table}")

# And leaves none where there was none.
configured("${WORK_DIR}/bad" "${here}/bad-cpu.txt")
expect_failed("${WORK_DIR}/bad" "bad-cpu.txt:2:23: error: unknown processor model 'g7'")
check("a failed run left a table" NOT EXISTS "${WORK_DIR}/bad/opcodes.inc")

# A skipped line fails the build, shown with its caret, and keeps the table;
# with -Wno-error=skipped-line it is only reported.
set_list("${here}/unscannable.txt")
expect_failed("${build}" "list.txt:3:14: error: ${unscannable_text}")
expect_kept("${build}" "${good_table}")
set(lenient "${WORK_DIR}/lenient")
configured("${lenient}" "${list}" -DWARNINGS=-Wno-error=skipped-line)
build("${lenient}")
check("the build failed on a skipped line under -Wno-error=skipped-line:\n${log}"
      status STREQUAL "0")
expect_shown("${unscannable}")

set(strict "${WORK_DIR}/strict")
set_list("${here}/good.txt")
configured("${strict}" "${list}" -DSTRICT=ON)
build("${strict}")
check("the STRICT build of a clean list failed:\n${log}" status STREQUAL "0")
file(READ "${strict}/opcodes.inc" good_table)
set_list("${here}/unscannable.txt")
# Under STRICT the skipped line is an error.
expect_failed("${strict}" "list.txt:3:14: error: ${unscannable_text}")
expect_kept("${strict}" "${good_table}")

# Three targets at once on a long list, from clean: the rule runs once, and
# the table is whole.
set(rows "")
foreach(i RANGE 4095 1 -1)
  math(EXPR opcode "${i} + 4096" OUTPUT_FORMAT HEXADECIMAL)
  string(SUBSTRING "${opcode}" 2 -1 opcode)
  string(APPEND rows "${opcode} r${i} RR \"Row\" g5 esa,zarch\n")
endforeach()
file(WRITE "${list}" "${rows}")
set(parallel "${WORK_DIR}/parallel")
configured("${parallel}" "${list}")
foreach(attempt 1 2 3)
  build("${parallel}" --clean-first -j 16)
  check("a parallel build failed:\n${log}" status STREQUAL "0")
  count_runs()
  check("a parallel build generated the table ${runs} times:\n${log}" runs EQUAL 1)
  expect_rows("${parallel}" "4095: r4095 r4094 ")
endforeach()

# A program named by TABLEMASON_BUILD_EXECUTABLE runs in place of any other:
# here a script that logs its arguments and runs the real one. Like the
# generator, the rule depends on it, so a change to it remakes the table.
set(wrapper "${WORK_DIR}/wrapper/tablemason-build")
set(wrapper_log "${WORK_DIR}/wrapper/log")
file(WRITE "${wrapper}" "#!/bin/sh\necho \"$*\" >>'${wrapper_log}'\nexec '${TABLEMASON_BUILD}' \"$@\"\n")
file(CHMOD "${wrapper}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
set_list("${here}/good.txt")
set(build "${WORK_DIR}/wrapped")
configured("${build}" "${list}" "-DTABLEMASON_BUILD_EXECUTABLE=${wrapper}")
expect_built("2: long short" 1)
set(wrapper_run "-o ${build}/opcodes.inc ${list}\n")
file(READ "${wrapper_log}" wrapper_runs)
check("the wrapper ran as '${wrapper_runs}'" wrapper_runs STREQUAL "${wrapper_run}")
expect_settled()
file(TOUCH "${wrapper}")
expect_kept_table("2: long short")
file(READ "${wrapper_log}" wrapper_runs)
check("the wrapper ran as '${wrapper_runs}'"
      wrapper_runs STREQUAL "${wrapper_run}${wrapper_run}")

expect_refused("a TABLEMASON_BUILD_EXECUTABLE that is not there passed the configure"
               "TABLEMASON_BUILD_EXECUTABLE is '${WORK_DIR}/none', which is not a program"
               "${WORK_DIR}/no-program" "${here}/good.txt"
               "-DTABLEMASON_BUILD_EXECUTABLE=${WORK_DIR}/none")

# A ';' in a path would split the rule's command. The name is set in a cache
# script, since a command line would split it first.
file(WRITE "${WORK_DIR}/semicolon.cmake" "set(TABLE \"op;codes.inc\" CACHE STRING \"\")\n")
expect_refused("a ';' in the table's path passed the configure"
               "holds a ';', which CMake reads as a list separator"
               "${WORK_DIR}/semicolon" "${here}/good.txt" -C "${WORK_DIR}/semicolon.cmake")
