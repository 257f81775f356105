# SPDX-License-Identifier: MIT
# cmake -DSOURCE_DIR=<checkout> -DOUTPUT_DIR=<dir> -DNAME=<name-version> -P dist.cmake
#
# The source release: OUTPUT_DIR/NAME.tar.gz, holding the files of the last
# commit under NAME/, and OUTPUT_DIR/SHA256SUMS beside it. The same commit
# gives the same bytes wherever and whenever it is made: the files come from
# git, not from the working tree; names are sorted; every time is the
# commit's, or SOURCE_DATE_EPOCH when that is set; the owner is 0 with no
# names; the modes are 644 or 755; and gzip records no name or time.
cmake_minimum_required(VERSION 3.20)

find_program(git_program git)
find_program(tar_program NAMES gtar tar)
find_program(gzip_program gzip)
foreach(tool git_program tar_program gzip_program)
  if(NOT ${tool})
    string(REPLACE "_program" "" name ${tool})
    message(FATAL_ERROR "dist needs ${name}, which is not installed")
  endif()
endforeach()
execute_process(COMMAND "${tar_program}" --version OUTPUT_VARIABLE tar_version ERROR_QUIET)
if(NOT tar_version MATCHES "GNU tar")
  message(FATAL_ERROR "dist needs GNU tar (for --sort=name), and ${tar_program} is another tar")
endif()

function(git)
  execute_process(COMMAND "${git_program}" -C "${SOURCE_DIR}" ${ARGN}
                  OUTPUT_VARIABLE out RESULT_VARIABLE status ERROR_VARIABLE err
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dist is made from a git checkout: git ${ARGN} failed:\n${err}")
  endif()
  set(git_out "${out}" PARENT_SCOPE)
endfunction()

git(rev-parse --verify HEAD)
git(status --porcelain --untracked-files=no)
if(NOT git_out STREQUAL "")
  message(WARNING "The release is of the last commit; these changes are not in it:\n${git_out}")
endif()
if(DEFINED ENV{SOURCE_DATE_EPOCH} AND NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  set(epoch "$ENV{SOURCE_DATE_EPOCH}")
  if(NOT epoch MATCHES "^[0-9]+$")
    message(FATAL_ERROR "SOURCE_DATE_EPOCH is '${epoch}', not a number of seconds")
  endif()
else()
  git(log -1 --format=%ct HEAD)
  set(epoch "${git_out}")
endif()

# The commit's files, unpacked afresh, then packed with nothing of this
# machine in them.
set(stage "${OUTPUT_DIR}/dist-stage")
file(REMOVE_RECURSE "${stage}")
file(MAKE_DIRECTORY "${stage}")
execute_process(
  COMMAND "${git_program}" -C "${SOURCE_DIR}" archive --format=tar "--prefix=${NAME}/" HEAD
  COMMAND "${tar_program}" -x -C "${stage}"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "git archive of ${SOURCE_DIR} failed")
endif()

set(tarball "${OUTPUT_DIR}/${NAME}.tar.gz")
execute_process(
  COMMAND "${tar_program}" --create --format=gnu --sort=name "--mtime=@${epoch}"
          --owner=0 --group=0 --numeric-owner "--mode=u+rw,go-w,a+rX" -C "${stage}" "${NAME}"
  COMMAND "${gzip_program}" -9 -n
  OUTPUT_FILE "${tarball}"
  RESULT_VARIABLE status)
file(REMOVE_RECURSE "${stage}")
if(NOT status EQUAL 0)
  file(REMOVE "${tarball}")
  message(FATAL_ERROR "packing ${tarball} failed")
endif()

file(SHA256 "${tarball}" sum)
file(WRITE "${OUTPUT_DIR}/SHA256SUMS" "${sum}  ${NAME}.tar.gz\n")
message(STATUS "Wrote ${tarball} and ${OUTPUT_DIR}/SHA256SUMS")
