# SPDX-License-Identifier: MIT
# Run by CPack on the installed tree of each binary package, before it is
# packed: the manual pages are compressed, as distributions install them,
# and the Debian package gets the copyright file and changelog that Debian
# policy asks for in place of the plain licence. gzip -n records no name or
# time, so that the package is the same wherever it is made.
cmake_minimum_required(VERSION 3.20)
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
find_program(gzip_program gzip REQUIRED)

function(compress file)
  execute_process(COMMAND "${gzip_program}" -9 -n -f "${file}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip ${file} failed")
  endif()
endfunction()

file(GLOB_RECURSE pages "${root}/*.1")
foreach(page IN LISTS pages)
  compress("${page}")
endforeach()

if(CPACK_GENERATOR STREQUAL "DEB")
  file(GLOB_RECURSE licences "${root}/LICENSE")
  set(docdirs "")
  foreach(licence IN LISTS licences)
    get_filename_component(docdir "${licence}" DIRECTORY)
    list(APPEND docdirs "${docdir}")
  endforeach()
  foreach(docdir IN LISTS docdirs)
    file(REMOVE "${docdir}/LICENSE")
    file(COPY "${CPACK_TABLEMASON_DEBIAN_DIR}/copyright" DESTINATION "${docdir}"
         FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    file(COPY "${CPACK_TABLEMASON_DEBIAN_DIR}/changelog" DESTINATION "${docdir}"
         FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    compress("${docdir}/changelog")
  endforeach()
endif()
