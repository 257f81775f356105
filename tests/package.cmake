# SPDX-License-Identifier: MIT
# tablemason as other projects use it: installed into a prefix inside the
# build tree and found with find_package, and built from the source tree with
# add_subdirectory; each time a consumer project runs tablemason_generate.
if(NOT TABLEMASON_INSTALL)
  return()
endif()

set(package_dir ${CMAKE_CURRENT_BINARY_DIR}/package)
# Where package.install installs; tests/buildsystems.cmake reads it too.
set(package_prefix ${package_dir}/prefix)
add_test(NAME package.install
         COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${PROJECT_BINARY_DIR} -DPREFIX=${package_prefix}
                 -DBINDIR=${CMAKE_INSTALL_BINDIR} -DMANDIR=${CMAKE_INSTALL_MANDIR}
                 -DCMAKEDIR=${TABLEMASON_INSTALL_CMAKEDIR} -DVERSION=${PROJECT_VERSION}
                 -P ${CMAKE_CURRENT_SOURCE_DIR}/package/install.cmake)
set_tests_properties(package.install PROPERTIES FIXTURES_SETUP tablemason_prefix)

# The manual pages, as they are installed, render without a single warning;
# without groff the tests show as not run rather than passing unseen.
find_program(TABLEMASON_GROFF groff)
foreach(page tablemason tablemason-build)
  add_test(NAME package.manpage.${page}
           COMMAND ${TABLEMASON_GROFF} -ww -man -z ${PROJECT_BINARY_DIR}/doc/${page}.1)
  set_tests_properties(package.manpage.${page} PROPERTIES FAIL_REGULAR_EXPRESSION ".")
  if(NOT TABLEMASON_GROFF)
    set_tests_properties(package.manpage.${page} PROPERTIES DISABLED TRUE)
  endif()
endforeach()

# Calls of tablemason_generate that the configure refuses.
add_test(NAME package.refused
         COMMAND ${CMAKE_COMMAND} -DGENERATOR=${CMAKE_GENERATOR}
                 -DWORK_DIR=${package_dir}/refused -DPREFIX=${package_prefix}
                 -P ${CMAKE_CURRENT_SOURCE_DIR}/package/refused.cmake)
set_tests_properties(package.refused PROPERTIES FIXTURES_REQUIRED tablemason_prefix)

# The consumer under each build tool that is at hand.
set(generators "${CMAKE_GENERATOR}")
find_program(TABLEMASON_NINJA ninja)
find_program(TABLEMASON_MAKE make)
if(TABLEMASON_NINJA)
  list(APPEND generators Ninja "Ninja Multi-Config")
endif()
if(TABLEMASON_MAKE)
  list(APPEND generators "Unix Makefiles")
endif()
list(REMOVE_DUPLICATES generators)

set(consume ${CMAKE_CURRENT_SOURCE_DIR}/package/consume.cmake)
set(consume_args -DTABLEMASON_BUILD=$<TARGET_FILE:tablemason-build>)
foreach(generator IN LISTS generators)
  string(MAKE_C_IDENTIFIER "${generator}" name)
  add_test(NAME package.find_package.${name}
           COMMAND ${CMAKE_COMMAND} -DGENERATOR=${generator} ${consume_args}
                   -DWORK_DIR=${package_dir}/find_package-${name} -DPREFIX=${package_prefix}
                   -P ${consume})
  # Each touches the installed generator to see its table rebuilt.
  set_tests_properties(package.find_package.${name} PROPERTIES
    FIXTURES_REQUIRED tablemason_prefix RESOURCE_LOCK tablemason_prefix)
  add_test(NAME package.add_subdirectory.${name}
           COMMAND ${CMAKE_COMMAND} -DGENERATOR=${generator} ${consume_args}
                   -DWORK_DIR=${package_dir}/add_subdirectory-${name}
                   -DTABLEMASON_SOURCE_DIR=${PROJECT_SOURCE_DIR}
                   -P ${consume})
endforeach()

# The same consumer cross-built for Windows, each way; its table must be the
# native one. Without MinGW-w64 (or, from the source tree, wine) the tests
# show as not run. The tree of the first holds a tablemason built for
# Windows, which find_package must pass over.
find_program(TABLEMASON_MINGW_CXX x86_64-w64-mingw32-g++)
find_program(TABLEMASON_WINE NAMES wine wine64)
set(cross ${CMAKE_CURRENT_SOURCE_DIR}/package/cross.cmake)
list(GET generators 0 cross_generator)
set(cross_args -DGENERATOR=${cross_generator} -DNATIVE=$<TARGET_FILE:tablemason>
               -DNATIVE_BUILD=$<TARGET_FILE:tablemason-build>
               -DTOOLCHAIN=${PROJECT_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake)
add_test(NAME package.cross.find_package
         COMMAND ${CMAKE_COMMAND} ${cross_args} -DWORK_DIR=${package_dir}/cross-find_package
                 -DPREFIX=${package_prefix} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -P ${cross})
set_tests_properties(package.cross.find_package PROPERTIES
  FIXTURES_REQUIRED tablemason_prefix RESOURCE_LOCK tablemason_prefix)
add_test(NAME package.cross.add_subdirectory
         COMMAND ${CMAKE_COMMAND} ${cross_args} -DWORK_DIR=${package_dir}/cross-add_subdirectory
                 -DTABLEMASON_SOURCE_DIR=${PROJECT_SOURCE_DIR} -P ${cross})
if(NOT TABLEMASON_MINGW_CXX)
  set_tests_properties(package.cross.find_package PROPERTIES DISABLED TRUE)
endif()
if(NOT TABLEMASON_MINGW_CXX OR NOT TABLEMASON_WINE)
  set_tests_properties(package.cross.add_subdirectory PROPERTIES DISABLED TRUE)
endif()
