# SPDX-License-Identifier: MIT
# The generator as Make and Meson users run it: the rules that doc/building.md
# shows, in projects under the build tree, with good lists and with lists that
# must fail the build. A driver whose build tool is missing exits 77 and shows
# as skipped.
#
# The generator has to run on this machine, as these users run it, which may
# be any POSIX host with bash and python3.
if(CMAKE_CROSSCOMPILING OR NOT UNIX)
  return()
endif()

set(buildsystems_dir ${CMAKE_CURRENT_BINARY_DIR}/buildsystems)

add_test(NAME buildsystem.make
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/make/check.sh
                 $<TARGET_FILE:tablemason-build> ${buildsystems_dir}/make)
set_tests_properties(buildsystem.make PROPERTIES SKIP_RETURN_CODE 77)

# Meson finds the generator by name, as its users do: the installed one where
# tests/package.cmake installs the package (package_prefix), else the build
# tree's. The driver touches it, and the tests of the installed package watch
# it for rebuilds.
if(DEFINED package_prefix)
  set(meson_generator ${package_prefix}/${CMAKE_INSTALL_BINDIR}/tablemason-build)
  set(meson_prefix FIXTURES_REQUIRED tablemason_prefix RESOURCE_LOCK tablemason_prefix)
else()
  set(meson_generator $<TARGET_FILE:tablemason-build>)
endif()
# With the machine's Meson, and with the oldest one that is supported; without
# that one the test shows as not run.
set(TABLEMASON_OLDEST_MESON "${PROJECT_SOURCE_DIR}/../shared/tools/meson-0.59.0/meson.py"
    CACHE FILEPATH "meson.py of the oldest Meson supported, for its test")
foreach(meson IN ITEMS "" "${TABLEMASON_OLDEST_MESON}")
  if(meson STREQUAL "")
    set(name buildsystem.meson)
    set(meson_env "")
  else()
    set(name buildsystem.meson_0_59)
    set(meson_env "TABLEMASON_MESON=python3 ${meson}")
  endif()
  add_test(NAME ${name}
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/meson/check.sh
                   ${meson_generator} ${buildsystems_dir}/${name})
  set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77 ENVIRONMENT "${meson_env}"
                       ${meson_prefix})
  if(NOT meson STREQUAL "" AND NOT EXISTS "${meson}")
    set_tests_properties(${name} PROPERTIES DISABLED TRUE)
  endif()
endforeach()
