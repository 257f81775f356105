# tablemason_generate(<output-file> <instruction-list> [STRICT])
#
# Adds the build rule that writes the opcode table <output-file> from
# <instruction-list>. A relative output is taken from the current binary
# directory, a relative list from the current source directory. The table is
# regenerated when the list or the generator changes; list the output among a
# target's sources (or its dependencies) for the rule to run. With STRICT, any
# message from the generator, such as a line it could not scan, fails the
# build.
#
# The generator runs through tablemasonRun.cmake, which writes a temporary
# file and renames it over the output only on success: a failed run fails the
# build and never leaves an empty or partial table that looks up to date.
#
# In a cross build, a generator built by this project runs on the build host
# through CMAKE_CROSSCOMPILING_EMULATOR; without one, use a tablemason
# installed for the build host through find_package instead.
function(tablemason_generate output list)
  cmake_parse_arguments(PARSE_ARGV 2 arg "STRICT" "" "")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "tablemason_generate takes an output file, an instruction list "
                        "and STRICT, not: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  cmake_path(ABSOLUTE_PATH output BASE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}" NORMALIZE)
  cmake_path(ABSOLUTE_PATH list BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE)
  set(run_script "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/tablemasonRun.cmake")
  cmake_path(RELATIVE_PATH output BASE_DIRECTORY "${CMAKE_BINARY_DIR}" OUTPUT_VARIABLE shown)

  set(emulator "")
  get_target_property(imported tablemason::tablemason IMPORTED)
  if(CMAKE_CROSSCOMPILING AND NOT imported)
    get_target_property(emulator tablemason::tablemason CROSSCOMPILING_EMULATOR)
    if(NOT emulator)
      message(FATAL_ERROR
        "tablemason_generate: this cross build makes a tablemason that cannot run on the "
        "build host. Set CMAKE_CROSSCOMPILING_EMULATOR (for example to wine or qemu-user), "
        "or install tablemason for the build host and use find_package(tablemason) "
        "in place of add_subdirectory.")
    endif()
    # A command of several words stays one argument of the rule.
    string(REPLACE ";" "$<SEMICOLON>" emulator "${emulator}")
  endif()

  add_custom_command(
    OUTPUT "${output}"
    COMMAND "${CMAKE_COMMAND}"
            "-DTABLEMASON=$<TARGET_FILE:tablemason::tablemason>"
            "-DEMULATOR=${emulator}" "-DSTRICT=${arg_STRICT}"
            "-DINPUT=${list}" "-DOUTPUT=${output}"
            -P "${run_script}"
    DEPENDS "${list}" tablemason::tablemason "${run_script}"
    COMMENT "Generating opcode table ${shown}"
    VERBATIM)
endfunction()
