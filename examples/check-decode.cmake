# SPDX-License-Identifier: MIT
# cmake -DPROGRAM=<s390dis> -DINPUT=<cases> -DEXPECTED=<output> -P check-decode.cmake
# Fails unless the disassembler decodes INPUT to exactly EXPECTED, with status 0.
execute_process(COMMAND "${PROGRAM}" -f "${INPUT}"
                OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
file(READ "${EXPECTED}" expected)
if(NOT status STREQUAL "0" OR NOT output STREQUAL expected OR NOT errors STREQUAL "")
  message(FATAL_ERROR "status ${status}\n${errors}\noutput:\n${output}\nexpected:\n${expected}")
endif()
