# SPDX-License-Identifier: MIT
# Included by consume.cmake and cross.cmake, which configure and build the
# consumer project in this directory with GENERATOR under a fresh WORK_DIR,
# against what `use_tablemason` names: the installed package or a source tree.
set(here "${CMAKE_CURRENT_LIST_DIR}")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

# A script may name in `at_failure` a function that cleans up after it, which
# runs before a failed check ends the script.
set(at_failure "")
function(check condition_text)
  if(NOT (${ARGN}))
    if(at_failure)
      cmake_language(CALL ${at_failure})
    endif()
    message(FATAL_ERROR "${condition_text}")
  endif()
endfunction()

# Sets `status` and `log` in the caller.
function(configure dir list_file)
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -S "${here}" -B "${dir}" -G "${GENERATOR}"
            "${use_tablemason}" "-DLIST=${list_file}" ${ARGN}
    OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE result)
  set(status "${result}" PARENT_SCOPE)
  set(log "${out}" PARENT_SCOPE)
endfunction()

# Configures, or fails; sets `log` in the caller.
function(configured dir list_file)
  configure("${dir}" "${list_file}" ${ARGN})
  check("configuring failed:\n${log}" status STREQUAL "0")
  set(log "${log}" PARENT_SCOPE)
endfunction()

# Configuring fails and says MESSAGE; else the failure WHAT.
function(expect_refused what message dir list_file)
  configure("${dir}" "${list_file}" ${ARGN})
  # CMake folds the lines of a message.
  string(REGEX REPLACE "[ \n]+" " " folded "${log}")
  string(FIND "${folded}" "${message}" at)
  check("${what} (${status}):\n${log}" NOT status STREQUAL "0" AND NOT at EQUAL -1)
endfunction()

# Builds `dir`; sets `status` and `log` in the caller.
function(build dir)
  execute_process(COMMAND "${CMAKE_COMMAND}" --build "${dir}" ${ARGN}
                  OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE result)
  set(status "${result}" PARENT_SCOPE)
  set(log "${out}" PARENT_SCOPE)
endfunction()
