# SPDX-License-Identifier: MIT
# cmake -DSOURCE_DIR=<source tree> -P links.cmake
#
# Every relative link of the project's Markdown files names a file or
# directory that is there.
cmake_minimum_required(VERSION 3.20)
file(GLOB docs "${SOURCE_DIR}/*.md" "${SOURCE_DIR}/doc/*.md" "${SOURCE_DIR}/bench/*.md"
               "${SOURCE_DIR}/tests/*.md")
set(broken "")
foreach(doc IN LISTS docs)
  file(READ "${doc}" text)
  get_filename_component(dir "${doc}" DIRECTORY)
  string(REGEX MATCHALL "\\]\\([^)]+\\)" links "${text}")
  foreach(link IN LISTS links)
    string(REGEX REPLACE "^\\]\\(([^)#]*).*$" "\\1" target "${link}")
    if(target STREQUAL "" OR target MATCHES "^[a-z]+:")
      continue()
    endif()
    if(NOT EXISTS "${dir}/${target}")
      string(APPEND broken "${doc}: ${target}\n")
    endif()
  endforeach()
endforeach()
if(NOT broken STREQUAL "")
  message(FATAL_ERROR "links to nothing:\n${broken}")
endif()
