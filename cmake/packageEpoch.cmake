# SPDX-License-Identifier: MIT
# Read by cpack for each package: the files and archives of a package record
# the release's time, so that two builds of one commit give the same bytes.
if(CPACK_TABLEMASON_EPOCH)
  set(ENV{SOURCE_DATE_EPOCH} "${CPACK_TABLEMASON_EPOCH}")
endif()
