# SPDX-License-Identifier: MIT
# cmake -DNEWS=<NEWS.md> -DVERSION=<project version> -P news.cmake
#
# NEWS.md opens with the section of the version being built, and each later
# section is of an older version, so that the release notes are never left
# behind by the version.
cmake_minimum_required(VERSION 3.20)
file(STRINGS "${NEWS}" headings REGEX "^## ")
if(NOT headings)
  message(FATAL_ERROR "${NEWS} has no version section")
endif()
set(sections "")
foreach(heading IN LISTS headings)
  if(NOT heading MATCHES "^## ([0-9]+\\.[0-9]+\\.[0-9]+)$")
    message(FATAL_ERROR "${NEWS}: a section heading that is not a version: '${heading}'")
  endif()
  list(APPEND sections ${CMAKE_MATCH_1})
endforeach()
list(GET sections 0 top)
if(NOT top STREQUAL VERSION)
  message(FATAL_ERROR "${NEWS} begins with ${top}, but the project's version is ${VERSION}")
endif()
set(newer "")
foreach(section IN LISTS sections)
  if(newer AND NOT section VERSION_LESS newer)
    message(FATAL_ERROR "${NEWS}: ${section} comes after ${newer}, which is not newer")
  endif()
  set(newer ${section})
endforeach()
