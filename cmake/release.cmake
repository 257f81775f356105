# SPDX-License-Identifier: MIT
# Releases, read by the top CMakeLists.txt when tablemason is the top
# project and installs itself:
#
#   cmake --build build --target dist       tablemason-VERSION.tar.gz and SHA256SUMS
#   cmake --build build --target package    the binary .tar.gz and the .deb
#   cmake --build build --target uninstall  removes what cmake --install put there
#
# The time that a release records is SOURCE_DATE_EPOCH when it is set, else
# that of the last commit, else (in an unpacked release, which has no git)
# that of this file, which the tarball gives the commit's time.

add_custom_target(dist
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DOUTPUT_DIR=${PROJECT_BINARY_DIR}
          -DNAME=${PROJECT_NAME}-${PROJECT_VERSION} -P ${PROJECT_SOURCE_DIR}/cmake/dist.cmake
  VERBATIM USES_TERMINAL)

add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${PROJECT_BINARY_DIR}/install_manifest.txt
          -P ${PROJECT_SOURCE_DIR}/cmake/uninstall.cmake
  VERBATIM USES_TERMINAL)

if(DEFINED ENV{SOURCE_DATE_EPOCH} AND NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  set(tablemason_release_epoch "$ENV{SOURCE_DATE_EPOCH}")
else()
  set(tablemason_release_epoch "")
  find_package(Git QUIET)
  if(GIT_FOUND AND EXISTS "${PROJECT_SOURCE_DIR}/.git")
    execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${PROJECT_SOURCE_DIR}" log -1 --format=%ct
                    OUTPUT_VARIABLE tablemason_release_epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                    ERROR_QUIET)
  endif()
  if(NOT tablemason_release_epoch MATCHES "^[0-9]+$")
    file(TIMESTAMP "${CMAKE_CURRENT_LIST_FILE}" tablemason_release_epoch "%s" UTC)
  endif()
endif()
# string(TIMESTAMP) gives the time of SOURCE_DATE_EPOCH when that is set.
set(saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
set(ENV{SOURCE_DATE_EPOCH} "${tablemason_release_epoch}")
string(TIMESTAMP tablemason_release_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
string(TIMESTAMP tablemason_release_year "%Y" UTC)
set(ENV{SOURCE_DATE_EPOCH} "${saved_epoch}")

set(tablemason_maintainer "The tablemason authors <tablemason@users.noreply.example>")
# Debian's copyright file takes the licence of LICENSE, in its own format:
# the text indented by one space, with " ." for each blank line.
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE licence_lines)
set(tablemason_copyright "")
set(tablemason_licence_text "")
set(in_text OFF)
foreach(line IN LISTS licence_lines)
  if(line MATCHES "^Copyright \\(c\\) (.*)$")
    set(tablemason_copyright "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^Permission")
    set(in_text ON)
  endif()
  if(in_text)
    if(line STREQUAL "")
      set(line ".")
    endif()
    string(APPEND tablemason_licence_text " ${line}\n")
  endif()
endforeach()
string(REGEX REPLACE "\n$" "" tablemason_licence_text "${tablemason_licence_text}")
set(debian_dir ${PROJECT_BINARY_DIR}/debian)
configure_file(${PROJECT_SOURCE_DIR}/share/debian/copyright.in ${debian_dir}/copyright @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/share/debian/changelog.in ${debian_dir}/changelog @ONLY)

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR "The tablemason authors")
set(CPACK_PACKAGE_CONTACT "${tablemason_maintainer}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "build-time generator of the opcode table of an s390 disassembler")
set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR TGZ)
set(CPACK_STRIP_FILES ON)
# The binary tarball is the tree as installed under the prefix, so that the
# .pc file names the prefix rather than the directory that CPack packs in.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/packageStage.cmake)
set(CPACK_TABLEMASON_DEBIAN_DIR ${debian_dir})
# The packages record this time, not the time they are made.
set(CPACK_TABLEMASON_EPOCH ${tablemason_release_epoch})
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/packageEpoch.cmake)

# The Debian package, for Linux where dpkg is there to read its dependencies.
find_program(TABLEMASON_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND TABLEMASON_DPKG_SHLIBDEPS)
  list(APPEND CPACK_GENERATOR DEB)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"tablemason reads a list of s390 instructions and writes the C source of the
opcode table that a disassembler walks, with the rows in the order in which
it tries them. tablemason-build is the form for builds: it writes the table
file whole or not at all, keeps it when it would not change, and locates its
messages in the list.
.
The package also holds the CMake package with tablemason_generate, the
Autoconf macro TABLEMASON_PROG_BUILD and the pkg-config file.")

# The source package is the dist target's tarball, made from git.
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
