# SPDX-License-Identifier: MIT
# The tablemason package: the generator as the imported executable
# tablemason::tablemason, and the function tablemason_generate.
include("${CMAKE_CURRENT_LIST_DIR}/tablemasonTargets.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/tablemasonGenerate.cmake")
