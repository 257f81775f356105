# SPDX-License-Identifier: MIT
# tablemason_generate(<output-file> <instruction-list> [STRICT])
#
# Adds the build rule that writes the opcode table <output-file> from
# <instruction-list> with tablemason-build. A relative output is taken from
# the current binary directory, a relative list from the current source
# directory. The table is made again when the list or the generator changes;
# list the output among a target's sources for the rule to run. With STRICT,
# any message of the generator, a warning included, fails the build.
#
# tablemason-build writes the table itself: whole or not at all, and not at
# all when it would not change, so a failed run keeps the previous table and
# a rebuilt generator that gives the same table recompiles nothing under
# Ninja. Make and the IDE build tools judge a rule by its output's time alone,
# so there the rule also touches the table: the build settles after one run.
#
# Each table also gets a target of its own, tablemason_<output path relative
# to the top binary directory, as a C identifier>, which builds it. Every
# target that lists the output among its sources, in any directory, is made
# to depend on it at the end of the configure, so the rule runs once even
# when several targets that build in parallel share one table.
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
  foreach(path IN ITEMS "${output}" "${list}")
    if(path MATCHES ";")
      message(FATAL_ERROR "tablemason_generate: the path '${path}' holds a ';', which CMake "
                          "reads as a list separator in build rules. Rename the file or its "
                          "directory.")
    endif()
  endforeach()
  cmake_path(ABSOLUTE_PATH output BASE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}" NORMALIZE)
  cmake_path(ABSOLUTE_PATH list BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE)
  cmake_path(RELATIVE_PATH output BASE_DIRECTORY "${CMAKE_BINARY_DIR}" OUTPUT_VARIABLE shown)
  cmake_path(GET output PARENT_PATH output_dir)
  file(MAKE_DIRECTORY "${output_dir}")

  set(emulator "")
  get_target_property(imported tablemason::tablemason-build IMPORTED)
  if(CMAKE_CROSSCOMPILING AND NOT imported)
    get_target_property(emulator tablemason::tablemason-build CROSSCOMPILING_EMULATOR)
    if(NOT emulator)
      message(FATAL_ERROR
        "tablemason_generate: this cross build makes a tablemason that cannot run on the "
        "build host. Set CMAKE_CROSSCOMPILING_EMULATOR (for example to wine or qemu-user), "
        "or install tablemason for the build host and use find_package(tablemason) "
        "in place of add_subdirectory.")
    endif()
  endif()

  set(strict "")
  if(arg_STRICT)
    set(strict --strict)
  endif()
  # A POSIX touch starts in a tenth of the time of cmake -E.
  set(settle "")
  if(CMAKE_GENERATOR MATCHES "Ninja")
  elseif(CMAKE_HOST_UNIX)
    set(settle COMMAND touch -c "${output}")
  else()
    set(settle COMMAND "${CMAKE_COMMAND}" -E touch_nocreate "${output}")
  endif()
  add_custom_command(
    OUTPUT "${output}"
    COMMAND ${emulator} "$<TARGET_FILE:tablemason::tablemason-build>" ${strict}
            -o "${output}" "${list}"
    ${settle}
    DEPENDS "${list}" tablemason::tablemason-build
    COMMENT "Generating opcode table ${shown}"
    VERBATIM)

  string(MAKE_C_IDENTIFIER "tablemason_${shown}" driver)
  if(TARGET ${driver})
    message(FATAL_ERROR "tablemason_generate: ${output} is made twice; call it once for each "
                        "table.")
  endif()
  add_custom_target(${driver} DEPENDS "${output}")
  set_property(GLOBAL APPEND PROPERTY TABLEMASON_TABLES "${output}" "${driver}")
  get_property(checking GLOBAL PROPERTY TABLEMASON_USERS_CHECKED SET)
  if(NOT checking)
    set_property(GLOBAL PROPERTY TABLEMASON_USERS_CHECKED TRUE)
    cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL _tablemason_order_users)
  endif()
endfunction()

# Gives every target that lists a table among its sources a dependency on the
# table's own target, in whatever directory the target is: the rule is then
# there before the target builds, and runs once for all of them. A target in
# another directory learns that the table is generated, too.
function(_tablemason_order_users)
  get_property(tables GLOBAL PROPERTY TABLEMASON_TABLES)
  set(dirs "${CMAKE_SOURCE_DIR}")
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(sources ${target} SOURCES)
      if(NOT sources)
        continue()
      endif()
      get_target_property(binary_dir ${target} BINARY_DIR)
      set(paths "")
      foreach(source IN LISTS sources)
        if(NOT source MATCHES "\\$<")
          cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${binary_dir}" NORMALIZE
                     OUTPUT_VARIABLE path)
          list(APPEND paths "${path}")
        endif()
      endforeach()
      set(rest ${tables})
      while(rest)
        list(POP_FRONT rest output driver)
        if("${output}" IN_LIST paths AND NOT target STREQUAL driver)
          add_dependencies(${target} ${driver})
          set_source_files_properties("${output}" DIRECTORY "${dir}" PROPERTIES GENERATED TRUE)
        endif()
      endwhile()
    endforeach()
  endwhile()
endfunction()
