# SPDX-License-Identifier: MIT
# The compiler and linker options of tablemason's own build, each toolchain's
# in its own spelling; read by the top CMakeLists.txt, not installed. Sets
# the warnings for every target, and for the programs' targets:
#
#   tablemason_werror         warnings as errors, for code that must build clean
#   tablemason_program_flags  compile options of the programs and their library
#   tablemason_program_links  link options of the programs
#
# cl.exe and clang-cl (MSVC) read -Wall as every warning there is, so they
# get /W4.
#
# A build runs the generator again and again. Both programs use no exceptions
# and no part of the C++ runtime library, so with -fno-exceptions and a linker
# that drops unused libraries each links to the C library alone, and the
# dynamic loader has far less to do at every start. MSVC keeps its default
# /EHsc: its linker imports only the DLLs a program calls anyway, and
# overriding /EHsc per target makes cl.exe warn (D9025) on every file.
#
# The two programs share one library, and tablemason's reader holds the calls
# of tablemason-build's checks: with each function in a section of its own and
# the unused ones dropped at the link, tablemason does not carry, nor have the
# loader bind, the driver's file handling that it never calls.
include(CheckLinkerFlag)
include(CheckCompilerFlag)
include(CMakePushCheckState)

set(tablemason_werror "")
set(tablemason_program_flags "")
set(tablemason_program_links "")
if(MSVC)
  add_compile_options(/W4)
  set(tablemason_werror /WX)
elseif(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_compile_options(-Wall -Wextra)
  set(tablemason_werror -Werror)
  set(tablemason_program_flags -fno-exceptions -ffunction-sections -fdata-sections)
  # Apple's ld64 and ld64.lld have no --as-needed, and spell --gc-sections
  # -dead_strip.
  check_linker_flag(CXX "LINKER:--as-needed" TABLEMASON_LINKER_AS_NEEDED)
  if(TABLEMASON_LINKER_AS_NEEDED)
    list(APPEND tablemason_program_links "LINKER:--as-needed")
  endif()
  check_linker_flag(CXX "LINKER:--gc-sections" TABLEMASON_LINKER_GC_SECTIONS)
  check_linker_flag(CXX "LINKER:-dead_strip" TABLEMASON_LINKER_DEAD_STRIP)
  if(TABLEMASON_LINKER_GC_SECTIONS)
    list(APPEND tablemason_program_links "LINKER:--gc-sections")
  elseif(TABLEMASON_LINKER_DEAD_STRIP)
    list(APPEND tablemason_program_links "LINKER:-dead_strip")
  endif()
endif()

if(TABLEMASON_SANITIZE)
  set(sanitize_compile -fsanitize=address,undefined -fno-sanitize-recover=all
                       -fno-omit-frame-pointer)
  set(sanitize_link -fsanitize=address,undefined -fno-sanitize-recover=all)
  # A missing runtime stops the configure, not the build halfway: the probe
  # compiles and links a program. check_compiler_flag knows how each compiler
  # says that it ignored an option, as cl.exe does instead of failing.
  cmake_push_check_state(RESET)
  set(CMAKE_REQUIRED_LINK_OPTIONS ${sanitize_link})
  check_compiler_flag(CXX "${sanitize_compile}" TABLEMASON_SANITIZERS_LINK)
  cmake_pop_check_state()
  if(NOT TABLEMASON_SANITIZERS_LINK)
    unset(TABLEMASON_SANITIZERS_LINK CACHE)  # looked at again on the next configure
    message(FATAL_ERROR
      "TABLEMASON_SANITIZE is ON, but ${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION} "
      "(${CMAKE_CXX_COMPILER}) cannot build and link a program with "
      "-fsanitize=address,undefined. Install its address and undefined-behaviour "
      "sanitizer runtimes, use a compiler that has them, or configure with "
      "-DTABLEMASON_SANITIZE=OFF.")
  endif()
  add_compile_options(${sanitize_compile})
  add_link_options(${sanitize_link})
endif()
