# cmake -DTABLEMASON=<generator> -DINPUT=<list> -DOUTPUT=<table>
#       [-DEMULATOR=<command>] [-DSTRICT=ON] -P tablemasonRun.cmake
#
# Runs the generator with INPUT on standard input, through EMULATOR when one
# is given. Its output goes to a temporary file beside OUTPUT, on the same file
# system, so that the rename that publishes it is atomic; OUTPUT is only ever
# the whole table of a successful run. A table equal to the one already there
# leaves that file untouched, so that what includes it is not compiled again.
# The generator's diagnostics are passed on to the build log; with STRICT any
# of them fails the run.
foreach(var TABLEMASON INPUT OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "tablemasonRun.cmake needs -D${var}=...")
  endif()
endforeach()

set(partial "${OUTPUT}.partial")
cmake_path(GET OUTPUT PARENT_PATH dir)
file(MAKE_DIRECTORY "${dir}")
execute_process(
  COMMAND ${EMULATOR} "${TABLEMASON}"
  INPUT_FILE "${INPUT}"
  OUTPUT_FILE "${partial}"
  ERROR_VARIABLE diagnostics
  RESULT_VARIABLE status)
if(NOT diagnostics STREQUAL "")
  string(REGEX REPLACE "\n$" "" diagnostics "${diagnostics}")
  message(NOTICE "${diagnostics}")
endif()
# status is an exit code, or a text when the generator could not be started
# or was killed by a signal.
if(NOT status STREQUAL "0")
  set(failure "tablemason failed (${status})")
elseif(STRICT AND NOT diagnostics STREQUAL "")
  set(failure "tablemason reported problems (STRICT)")
endif()
if(DEFINED failure)
  file(REMOVE "${partial}")
  message(FATAL_ERROR "${failure} on ${INPUT}; ${OUTPUT} not updated")
endif()

if(EXISTS "${OUTPUT}")
  file(SHA256 "${OUTPUT}" old_table)
  file(SHA256 "${partial}" new_table)
  if(old_table STREQUAL new_table)
    file(REMOVE "${partial}")
    return()
  endif()
endif()
file(RENAME "${partial}" "${OUTPUT}")
