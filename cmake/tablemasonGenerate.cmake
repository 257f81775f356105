# SPDX-License-Identifier: MIT
# tablemason_generate(<output> <list> [STRICT] [TARGET <name>] [WARNINGS <option>...])
#
# Adds the build rule that writes the opcode table <output> from the
# instruction list <list> with tablemason-build. A relative <output> is taken
# from the current binary directory, a relative <list> from the current source
# directory; a path that holds a ';' is refused at configure. The table is
# made again when the list or the generator changes. A failed run, such as
# one on a list with a skipped line, fails the build, keeps the table, and
# shows the generator's messages, located as <full path of the list>:LINE:COL:
# with the line and a caret; with STRICT (--strict), any warning of the
# generator fails it in the same way.
# WARNINGS passes warning options (-Wno-never-decoded, -Werror=c-string,
# -Wno-error=skipped-line, ...) to tablemason-build, after --strict.
#
# A target uses the table in any of these ways, in any directory, and adds the
# table's directory to its include directories itself where it includes the
# table by name:
#
#   add_executable(dis dis.c ${CMAKE_CURRENT_BINARY_DIR}/opcodes.inc)
#       the table among the target's sources;
#   target_sources(optable INTERFACE ${CMAKE_CURRENT_BINARY_DIR}/opcodes.inc)
#       the table among a library's INTERFACE (or PUBLIC) sources, for the
#       targets that link the library;
#   TARGET <name>
#       makes an INTERFACE library <name> that carries the table's directory
#       as an include directory and has the table built first:
#       target_link_libraries(dis PRIVATE <name>) is all a target needs,
#       directly or through other libraries;
#   add_custom_target(check ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/opcodes.inc)
#       a custom target or command of the same directory that depends on it.
#       Give such a custom target a dependency on the table's own target
#       (below) as well: what a custom target depends on is not to be seen
#       from CMake code, and without it a parallel Make build may run the
#       rule a second time beside that target, harmlessly but for nothing.
#
# Each table gets a target of its own that builds it, tablemason_<output path
# relative to the top binary directory, as a C identifier>
# (tablemason_opcodes_inc for opcodes.inc in the top directory). At the end of
# the configure, every target that has the table among its sources or
# interface sources is made to depend on that target, so the rule runs once
# even when several targets that build in parallel share one table.
#
# The program that runs is the one that the cache variable
# TABLEMASON_BUILD_EXECUTABLE names by its full path, run as it is, when it is
# set; else the package's tablemason::tablemason-build (find_package), or the
# one that this build makes (add_subdirectory). In a cross build the latter
# cannot run on the build machine by itself, so it runs through
# CMAKE_CROSSCOMPILING_EMULATOR; without one the configure stops and says
# what to set.
#
# tablemason-build writes the table whole or not at all, and not at all when
# it would not change (tablemason-build(1)), so a failed run keeps the
# previous table, and a run that keeps the table recompiles nothing. Ninja
# looks at the table again after the rule runs and sees that. The generators
# that judge a rule by the time of its output alone (Make, Xcode, Visual
# Studio) get a stamp file in CMakeFiles/ as the rule's output, with the
# table as its byproduct, and a rule without a command that makes the table
# from the stamp: the stamp settles the build, and the table keeps its time.
# There, a table removed by hand comes back only with its stamp removed too,
# as the clean target does.
set(TABLEMASON_BUILD_EXECUTABLE "" CACHE FILEPATH
    "Full path of the tablemason-build that tablemason_generate runs (empty: the package's or this build's)")

function(tablemason_generate output list)
  cmake_parse_arguments(PARSE_ARGV 2 arg "STRICT" "TARGET" "WARNINGS")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "tablemason_generate takes an output file, an instruction list, "
                        "STRICT and TARGET <name>, not: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if("TARGET" IN_LIST arg_KEYWORDS_MISSING_VALUES OR TARGET "${arg_TARGET}")
    message(FATAL_ERROR "tablemason_generate: TARGET needs the name of a target that does "
                        "not exist yet, not '${arg_TARGET}'.")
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

  string(MAKE_C_IDENTIFIER "tablemason_${shown}" table_target)
  if(TARGET ${table_target})
    message(FATAL_ERROR "tablemason_generate: ${output} is made twice; call it once for each "
                        "table.")
  endif()

  if(TABLEMASON_BUILD_EXECUTABLE)
    if(NOT IS_ABSOLUTE "${TABLEMASON_BUILD_EXECUTABLE}"
       OR NOT EXISTS "${TABLEMASON_BUILD_EXECUTABLE}"
       OR IS_DIRECTORY "${TABLEMASON_BUILD_EXECUTABLE}")
      message(FATAL_ERROR "tablemason_generate: TABLEMASON_BUILD_EXECUTABLE is "
                          "'${TABLEMASON_BUILD_EXECUTABLE}', which is not a program. Give the "
                          "full path of a tablemason-build that runs on this machine.")
    endif()
    set(program "${TABLEMASON_BUILD_EXECUTABLE}")
    set(program_file "${TABLEMASON_BUILD_EXECUTABLE}")
  else()
    get_target_property(imported tablemason::tablemason-build IMPORTED)
    if(CMAKE_CROSSCOMPILING AND NOT imported)
      get_target_property(emulator tablemason::tablemason-build CROSSCOMPILING_EMULATOR)
      if(NOT emulator)
        message(FATAL_ERROR
          "tablemason_generate: this cross build makes a tablemason that cannot run on the "
          "build host. Set CMAKE_CROSSCOMPILING_EMULATOR (for example to wine or qemu-user), "
          "set TABLEMASON_BUILD_EXECUTABLE to a tablemason-build built for the build host, "
          "or install tablemason for the build host and use find_package(tablemason) "
          "in place of add_subdirectory.")
      endif()
      set(program ${emulator} "$<TARGET_FILE:tablemason::tablemason-build>")
    else()
      set(program "$<TARGET_FILE:tablemason::tablemason-build>")
    endif()
    # The target, so that add_subdirectory builds the generator first.
    set(program_file tablemason::tablemason-build)
  endif()

  set(strict "")
  if(arg_STRICT)
    set(strict --strict)
  endif()
  set(run ${program} ${strict} ${arg_WARNINGS} -o "${output}" "${list}")
  set(comment "Generating opcode table ${shown}")
  if(CMAKE_GENERATOR MATCHES "Ninja")
    add_custom_command(OUTPUT "${output}" COMMAND ${run}
                       DEPENDS "${list}" "${program_file}"
                       COMMENT "${comment}" VERBATIM)
  else()
    set(stamp "${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${table_target}.stamp")
    # A POSIX touch starts in a tenth of the time of cmake -E.
    if(CMAKE_HOST_UNIX)
      set(touch touch "${stamp}")
    else()
      set(touch "${CMAKE_COMMAND}" -E touch "${stamp}")
    endif()
    add_custom_command(OUTPUT "${stamp}" BYPRODUCTS "${output}" COMMAND ${run} COMMAND ${touch}
                       DEPENDS "${list}" "${program_file}"
                       COMMENT "${comment}" VERBATIM)
    # Without a command: Make looks at the table's time again after the
    # stamp's rule, and what depends on the table by name finds a rule.
    add_custom_command(OUTPUT "${output}" DEPENDS "${stamp}" COMMENT "")
  endif()

  add_custom_target(${table_target} DEPENDS "${output}")
  if(DEFINED arg_TARGET)
    add_library(${arg_TARGET} INTERFACE)
    target_include_directories(${arg_TARGET} INTERFACE "${output_dir}")
    add_dependencies(${arg_TARGET} ${table_target})
  endif()

  set_property(GLOBAL APPEND PROPERTY TABLEMASON_TABLES "${output}" "${table_target}")
  get_property(checking GLOBAL PROPERTY TABLEMASON_USERS_CHECKED SET)
  if(NOT checking)
    set_property(GLOBAL PROPERTY TABLEMASON_USERS_CHECKED TRUE)
    cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL _tablemason_order_users)
  endif()
endfunction()

# Gives every target that has a table among its sources or interface sources
# a dependency on the table's own target, in whatever directory the target
# is: the rule is then there before the target, or what links it, builds, and
# runs once for all of them. The table is known as generated in every
# directory, since a library's interface sources reach the targets that link
# it wherever they are.
function(_tablemason_order_users)
  get_property(tables GLOBAL PROPERTY TABLEMASON_TABLES)
  set(dirs "${CMAKE_SOURCE_DIR}")
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    set(rest ${tables})
    while(rest)
      list(POP_FRONT rest output table_target)
      set_source_files_properties("${output}" DIRECTORY "${dir}" PROPERTIES GENERATED TRUE)
    endwhile()

    get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(binary_dir ${target} BINARY_DIR)
      set(paths "")
      foreach(property IN ITEMS SOURCES INTERFACE_SOURCES)
        get_target_property(sources ${target} ${property})
        if(NOT sources)
          continue()
        endif()
        foreach(source IN LISTS sources)
          if(source MATCHES "^\\$<BUILD_INTERFACE:([^$]*)>$")
            set(source "${CMAKE_MATCH_1}")
          endif()
          if(NOT source MATCHES "\\$<")
            cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${binary_dir}" NORMALIZE
                       OUTPUT_VARIABLE path)
            list(APPEND paths "${path}")
          endif()
        endforeach()
      endforeach()
      set(rest ${tables})
      while(rest)
        list(POP_FRONT rest output table_target)
        if("${output}" IN_LIST paths AND NOT target STREQUAL table_target)
          add_dependencies(${target} ${table_target})
        endif()
      endwhile()
    endforeach()
  endwhile()
endfunction()
