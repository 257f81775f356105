# cmake -DGENERATOR=<generator> -DWORK_DIR=<dir>
#       (-DPREFIX=<install prefix> | -DTABLEMASON_SOURCE_DIR=<source tree>)
#       -P consume.cmake
#
# Builds the consumer project in this directory against tablemason and checks
# what a user of tablemason_generate relies on: the table is built, rebuilt
# when the list or the generator changes and only then, a rebuilt generator
# that gives the same table does not recompile what includes it, and a failed
# run (or, with STRICT, any message) fails the build, shows its messages and
# leaves no table behind, nor a partial one.
cmake_minimum_required(VERSION 3.20)
set(here "${CMAKE_CURRENT_LIST_DIR}")
set(list "${WORK_DIR}/list.txt")
set(build "${WORK_DIR}/build")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

if(DEFINED TABLEMASON_SOURCE_DIR)
  # A copy, so that the generator's source can be touched.
  set(source "${WORK_DIR}/tablemason")
  foreach(part CMakeLists.txt src cmake)
    file(COPY "${TABLEMASON_SOURCE_DIR}/${part}" DESTINATION "${source}")
  endforeach()
  set(use_tablemason "-DTABLEMASON_SOURCE_DIR=${source}")
  set(generator_input "${source}/src/main.cpp")
else()
  set(use_tablemason "-DCMAKE_PREFIX_PATH=${PREFIX}")
endif()

function(check condition_text)
  if(NOT (${ARGN}))
    message(FATAL_ERROR "${condition_text}")
  endif()
endfunction()

function(configure dir list_file)
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -S "${here}" -B "${dir}" -G "${GENERATOR}"
            "${use_tablemason}" "-DLIST=${list_file}" ${ARGN}
    OUTPUT_VARIABLE log ERROR_VARIABLE log RESULT_VARIABLE status)
  check("configuring failed:\n${log}" status STREQUAL "0")
endfunction()

# Builds `dir`; sets `status` and `log` in the caller.
function(build dir)
  execute_process(COMMAND "${CMAKE_COMMAND}" --build "${dir}"
                  OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE result)
  set(status "${result}" PARENT_SCOPE)
  set(log "${out}" PARENT_SCOPE)
endfunction()

# Sets `log` in the caller.
function(expect_built expected_rows regenerated)
  build("${build}")
  check("the build failed:\n${log}" status STREQUAL "0")
  string(FIND "${log}" "Generating opcode table" at)
  if(regenerated)
    check("the table was not regenerated:\n${log}" NOT at EQUAL -1)
  else()
    check("the table was regenerated with nothing changed:\n${log}" at EQUAL -1)
  endif()
  execute_process(COMMAND "${build}/consumer" OUTPUT_VARIABLE rows RESULT_VARIABLE result)
  check("the consumer printed '${rows}' (status ${result}), expected '${expected_rows}'"
        result STREQUAL "0" AND rows STREQUAL "${expected_rows}\n")
  set(log "${log}" PARENT_SCOPE)
endfunction()

function(expect_shown message)
  string(FIND "${log}" "${message}" at)
  check("the generator's message is missing from the build log:\n${log}" NOT at EQUAL -1)
endfunction()

function(expect_failed dir message)
  build("${dir}")
  check("the build succeeded with '${message}':\n${log}" NOT status STREQUAL "0")
  expect_shown("${message}")
  check("a partial table was left behind" NOT EXISTS "${dir}/opcodes.inc.partial")
endfunction()

set(bad_cpu "Couldn't parse cpu string g7")
set(unscannable "Couldn't scan line b202 long RR \"Longer g5 esa")

file(COPY_FILE "${here}/good.txt" "${list}")
configure("${build}" "${list}")
expect_built("2: long short" TRUE)
expect_built("2: long short" FALSE)

file(APPEND "${list}" "b3 third RR \"Third\" g5 esa\n")
expect_built("3: third long short" TRUE)

# A generator rebuilt or replaced gives the same table, which is left as it
# was: the consumer is not compiled again.
if(NOT DEFINED generator_input)
  file(STRINGS "${build}/generator.txt" generator_input)
endif()
file(TOUCH "${generator_input}")
expect_built("3: third long short" TRUE)
string(FIND "${log}" "Building C object" at)
check("an unchanged table recompiled the consumer:\n${log}" at EQUAL -1)

# A failed run keeps the table of the last good one.
function(expect_kept dir good_table)
  file(READ "${dir}/opcodes.inc" table)
  check("a failed run changed the last good table" table STREQUAL good_table)
endfunction()
file(READ "${build}/opcodes.inc" good_table)
file(COPY_FILE "${here}/bad-cpu.txt" "${list}")
expect_failed("${build}" "${bad_cpu}")
expect_kept("${build}" "${good_table}")

# And leaves none where there was none.
configure("${WORK_DIR}/bad" "${here}/bad-cpu.txt")
expect_failed("${WORK_DIR}/bad" "${bad_cpu}")
check("a failed run left a table" NOT EXISTS "${WORK_DIR}/bad/opcodes.inc")

# A skipped line is only reported, unless the build is STRICT.
file(COPY_FILE "${here}/unscannable.txt" "${list}")
build("${build}")
check("the build failed on a skipped line:\n${log}" status STREQUAL "0")
expect_shown("${unscannable}")

set(strict "${WORK_DIR}/strict")
file(COPY_FILE "${here}/good.txt" "${list}")
configure("${strict}" "${list}" -DSTRICT=ON)
build("${strict}")
check("the STRICT build of a clean list failed:\n${log}" status STREQUAL "0")
file(READ "${strict}/opcodes.inc" good_table)
file(COPY_FILE "${here}/unscannable.txt" "${list}")
expect_failed("${strict}" "${unscannable}")
expect_kept("${strict}" "${good_table}")
