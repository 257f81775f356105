# SPDX-License-Identifier: MIT
# The tablemason package: the two generators as the imported executables
# tablemason::tablemason (list on standard input, table on standard output)
# and tablemason::tablemason-build (the form for builds, which writes the
# table file), and the function tablemason_generate, which runs the latter.
include("${CMAKE_CURRENT_LIST_DIR}/tablemasonTargets.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/tablemasonGenerate.cmake")
