# SPDX-License-Identifier: MIT
# cmake -DDOC=<Markdown file> -DSECTION=<title> -DREADME=<README.md>
#       -DPREFIX=<tablemason installed> -DGENERATOR=<CMake generator>
#       -DWORK_DIR=<dir> -P cmake_snippet.cmake
#
# Builds a project made of the ```cmake block of DOC's section SECTION as it
# is written, with the README's short list as opcodes.txt, a dis.h that
# defines every name the README's table uses, and dis.c and opcodes.c of this
# directory; the program it builds must print the mnemonics of the README's
# table, in its order.
cmake_minimum_required(VERSION 3.20)
include("${CMAKE_CURRENT_LIST_DIR}/blocks.cmake")
doc_block(snippet "${DOC}" "${SECTION}" cmake)
doc_block(list "${README}" "A list and its table" text)
doc_block(table "${README}" "A list and its table" c)

set(source "${WORK_DIR}/source")
set(build "${WORK_DIR}/build")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${source}")
# The program lands in the build directory under every generator.
file(WRITE "${source}/CMakeLists.txt"
     "cmake_minimum_required(VERSION 3.20)\n"
     "project(snippet LANGUAGES C)\n"
     "set(CMAKE_RUNTIME_OUTPUT_DIRECTORY \"$<1:\${CMAKE_BINARY_DIR}>\")\n"
     "${snippet}")
file(WRITE "${source}/opcodes.txt" "${list}")
file(COPY "${CMAKE_CURRENT_LIST_DIR}/dis.c" "${CMAKE_CURRENT_LIST_DIR}/opcodes.c"
     DESTINATION "${source}")

# dis.h: the row, and each OPn, MASK_ and INSTR_ name of the table.
string(CONCAT header
       "#include <stdint.h>\n"
       "struct s390_opcode {\n"
       "  const char *name;\n"
       "  uint64_t opcode, mask;\n"
       "  int format, modes, min_cpu;\n"
       "};\n"
       "extern const struct s390_opcode s390_opcodes[];\n"
       "extern const int s390_num_opcodes;\n")
string(REGEX MATCHALL "OP[0-9]+\\(" lengths "${table}")
list(REMOVE_DUPLICATES lengths)
foreach(length IN LISTS lengths)
  string(REGEX REPLACE "OP([0-9]+)\\(" "\\1" bits "${length}")
  math(EXPR shift "64 - ${bits}")
  string(APPEND header "#define OP${bits}(x) ((uint64_t)(x) << ${shift})\n")
endforeach()
string(REGEX MATCHALL "(MASK|INSTR)_[A-Za-z0-9_]+" names "${table}")
list(REMOVE_DUPLICATES names)
foreach(name IN LISTS names)
  string(APPEND header "#define ${name} 0\n")
endforeach()
file(WRITE "${source}/dis.h" "${header}")

string(REGEX MATCHALL "\n  { \"[^\"]*\"" rows "${table}")
set(expected "")
foreach(row IN LISTS rows)
  string(REGEX REPLACE "^\n  { \"(.*)\"$" "\\1" mnemonic "${row}")
  string(APPEND expected "${mnemonic}\n")
endforeach()
if(expected STREQUAL "")
  message(FATAL_ERROR "no rows in the README's table")
endif()

macro(run what)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE out ERROR_VARIABLE out
                  RESULT_VARIABLE status)
  if(NOT status STREQUAL "0")
    message(FATAL_ERROR "${what} failed (${status}):\n${out}")
  endif()
endmacro()
run("configuring the project of ${DOC}'s ## ${SECTION} block"
    "${CMAKE_COMMAND}" -S "${source}" -B "${build}" -G "${GENERATOR}"
    "-DCMAKE_PREFIX_PATH=${PREFIX}")
run("building it" "${CMAKE_COMMAND}" --build "${build}")
execute_process(COMMAND "${build}/dis" OUTPUT_VARIABLE printed RESULT_VARIABLE status)
if(NOT status STREQUAL "0" OR NOT printed STREQUAL expected)
  message(FATAL_ERROR "dis printed (status ${status}):\n${printed}\n"
                      "instead of the README's rows:\n${expected}")
endif()
