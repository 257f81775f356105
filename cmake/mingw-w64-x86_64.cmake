# SPDX-License-Identifier: MIT
# Cross-builds for 64-bit Windows with MinGW-w64 from a Linux machine:
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#
# Where wine is installed, ctest runs each test through it
# (tests/run-windows.sh does the whole build and run).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TABLEMASON_MINGW_TRIPLET x86_64-w64-mingw32)
# Where both thread models are installed (Debian), the posix one: its C++
# library has std::mutex and std::thread, which GoogleTest needs.
find_program(TABLEMASON_MINGW_CC NAMES ${TABLEMASON_MINGW_TRIPLET}-gcc-posix
                                       ${TABLEMASON_MINGW_TRIPLET}-gcc REQUIRED)
find_program(TABLEMASON_MINGW_CXX NAMES ${TABLEMASON_MINGW_TRIPLET}-g++-posix
                                        ${TABLEMASON_MINGW_TRIPLET}-g++ REQUIRED)
set(CMAKE_C_COMPILER ${TABLEMASON_MINGW_CC})
set(CMAKE_CXX_COMPILER ${TABLEMASON_MINGW_CXX})

# Libraries, headers and packages come from the MinGW tree only, never from
# the host's; programs such as wine come from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${TABLEMASON_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C++ runtime, libgcc and winpthread are linked into each program, so that
# it runs under wine or on a bare Windows without MinGW's DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

find_program(TABLEMASON_WINE NAMES wine wine64)
if(TABLEMASON_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TABLEMASON_WINE})
endif()
