# tablemason_generate(<output-file> <instruction-list>)
#
# Adds the build rule that writes the opcode table <output-file> from
# <instruction-list>. A relative output is taken from the current binary
# directory, a relative list from the current source directory. The table is
# regenerated when the list or the generator changes; list the output among a
# target's sources (or its dependencies) for the rule to run.
#
# The generator runs through tablemasonRun.cmake, which writes a temporary
# file and renames it over the output only on success: a failed run fails the
# build and never leaves an empty or partial table that looks up to date.
function(tablemason_generate output list)
  if(NOT ARGC EQUAL 2)
    message(FATAL_ERROR "tablemason_generate takes an output file and an instruction list")
  endif()
  cmake_path(ABSOLUTE_PATH output BASE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}" NORMALIZE)
  cmake_path(ABSOLUTE_PATH list BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE)
  set(run_script "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/tablemasonRun.cmake")
  cmake_path(RELATIVE_PATH output BASE_DIRECTORY "${CMAKE_BINARY_DIR}" OUTPUT_VARIABLE shown)
  add_custom_command(
    OUTPUT "${output}"
    COMMAND "${CMAKE_COMMAND}"
            "-DTABLEMASON=$<TARGET_FILE:tablemason::tablemason>"
            "-DINPUT=${list}" "-DOUTPUT=${output}"
            -P "${run_script}"
    DEPENDS "${list}" tablemason::tablemason "${run_script}"
    COMMENT "Generating opcode table ${shown}"
    VERBATIM)
endfunction()
