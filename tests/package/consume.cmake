# SPDX-License-Identifier: MIT
# cmake -DGENERATOR=<generator> -DWORK_DIR=<dir>
#       (-DPREFIX=<install prefix> | -DTABLEMASON_SOURCE_DIR=<source tree>)
#       -P consume.cmake
#
# Builds the consumer project in this directory against tablemason and checks
# what a user of tablemason_generate relies on: the table is built, rebuilt
# when the list or the generator changes and only then; after a rebuilt
# generator that gives the same table the build settles at once, and under
# Ninja what includes the table is not compiled again; a failed run (or, with
# STRICT, any message) fails the build, shows its messages and leaves the
# previous table or none, and nothing beside it; three targets in two
# directories share one table through parallel builds; a path with a ';' is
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

# Checks that every consumer prints `expected_rows`.
function(expect_rows dir expected_rows)
  foreach(consumer consumer consumer_twin consumer_elsewhere)
    execute_process(COMMAND "${dir}/${consumer}" OUTPUT_VARIABLE rows RESULT_VARIABLE result)
    check("${consumer} printed '${rows}' (status ${result}), expected '${expected_rows}'"
          result STREQUAL "0" AND rows STREQUAL "${expected_rows}\n")
  endforeach()
endfunction()

# Builds with the table generated `runs` times (0 or 1); sets `log` in the
# caller.
function(expect_built expected_rows expected_runs)
  build("${build}")
  check("the build failed:\n${log}" status STREQUAL "0")
  count_runs()
  check("the table was generated ${runs} times, not ${expected_runs}:\n${log}"
        runs EQUAL expected_runs)
  expect_rows("${build}" "${expected_rows}")
  set(log "${log}" PARENT_SCOPE)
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

set(bad_cpu "list.txt:2: error: Couldn't parse cpu string g7")
set(unscannable_text "Couldn't scan line b202 long RR \"Longer g5 esa")
set(unscannable "list.txt:3: warning: ${unscannable_text}")

set_list("${here}/good.txt")
configured("${build}" "${list}")
expect_built("2: long short" 1)
expect_settled()

file(APPEND "${list}" "b3 third RR \"Third\" g5 esa\n")
expect_built("3: third long short" 1)
expect_settled()

# A generator rebuilt or replaced gives the same table: one build runs the
# rule, and then the build settles. Ninja sees that the table was left as it
# was and compiles nothing; Make and the others only see times, and the rule
# touches the table so that they settle.
if(NOT DEFINED generator_input)
  file(STRINGS "${build}/generator.txt" generator_input)
endif()
file(TOUCH "${generator_input}")
expect_built("3: third long short" 1)
if(GENERATOR MATCHES "Ninja")
  string(FIND "${log}" "Building C object" at)
  check("an unchanged table recompiled the consumer:\n${log}" at EQUAL -1)
endif()
expect_settled()

file(READ "${build}/opcodes.inc" good_table)
set_list("${here}/bad-cpu.txt")
expect_failed("${build}" "${bad_cpu}")
expect_kept("${build}" "${good_table}")

# And leaves none where there was none.
configured("${WORK_DIR}/bad" "${here}/bad-cpu.txt")
expect_failed("${WORK_DIR}/bad" "bad-cpu.txt:2: error: Couldn't parse cpu string g7")
check("a failed run left a table" NOT EXISTS "${WORK_DIR}/bad/opcodes.inc")

# A skipped line is only reported, unless the build is STRICT.
set_list("${here}/unscannable.txt")
build("${build}")
check("the build failed on a skipped line:\n${log}" status STREQUAL "0")
expect_shown("${unscannable}")

set(strict "${WORK_DIR}/strict")
set_list("${here}/good.txt")
configured("${strict}" "${list}" -DSTRICT=ON)
build("${strict}")
check("the STRICT build of a clean list failed:\n${log}" status STREQUAL "0")
file(READ "${strict}/opcodes.inc" good_table)
set_list("${here}/unscannable.txt")
# Under STRICT the skipped line is an error.
expect_failed("${strict}" "list.txt:3: error: ${unscannable_text}")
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
  execute_process(COMMAND "${parallel}/consumer_elsewhere" OUTPUT_VARIABLE shown)
  check("a parallel build gave a table of '${shown}'" shown MATCHES "^4095: r4095 r4094 ")
endforeach()

# A ';' in a path would split the rule's command. The name is set in a cache
# script, since a command line would split it first.
file(WRITE "${WORK_DIR}/semicolon.cmake" "set(TABLE \"op;codes.inc\" CACHE STRING \"\")\n")
expect_refused("a ';' in the table's path passed the configure"
               "holds a ';', which CMake reads as a list separator"
               "${WORK_DIR}/semicolon" "${here}/good.txt" -C "${WORK_DIR}/semicolon.cmake")
