# cmake -DTABLEMASON=<generator> -DINPUT=<list> -DOUTPUT=<table> -P tablemasonRun.cmake
#
# Runs the generator with INPUT on standard input. Its output goes to a
# temporary file beside OUTPUT, on the same file system, so that the rename
# that publishes it is atomic; OUTPUT is only ever the whole table of a
# successful run. The generator's diagnostics pass straight to the build log.
foreach(var TABLEMASON INPUT OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "tablemasonRun.cmake needs -D${var}=...")
  endif()
endforeach()

set(partial "${OUTPUT}.partial")
cmake_path(GET OUTPUT PARENT_PATH dir)
file(MAKE_DIRECTORY "${dir}")
execute_process(
  COMMAND "${TABLEMASON}"
  INPUT_FILE "${INPUT}"
  OUTPUT_FILE "${partial}"
  RESULT_VARIABLE status)
# status is an exit code, or a text when the generator could not be started
# or was killed by a signal.
if(NOT status STREQUAL "0")
  file(REMOVE "${partial}")
  message(FATAL_ERROR "tablemason failed (${status}) on ${INPUT}; ${OUTPUT} not updated")
endif()
file(RENAME "${partial}" "${OUTPUT}")
