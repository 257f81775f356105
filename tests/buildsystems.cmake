# SPDX-License-Identifier: MIT
# The generator as Make, Meson and Autotools users run it: the rules that
# doc/building.md shows, in projects under the build tree, with good lists and
# with lists that must fail the build; and the pkg-config file as they read
# it. A driver whose build tool is missing exits 77 and shows as skipped.
#
# The generator has to run on this machine, as these users run it, which may
# be any POSIX host with bash and python3.
if(CMAKE_CROSSCOMPILING OR NOT UNIX)
  return()
endif()

set(buildsystems_dir ${CMAKE_CURRENT_BINARY_DIR}/buildsystems)

# The generator and tablemason.m4 as users find them: the installed ones
# where tests/package.cmake installs the package (package_prefix), which those
# tests then need first; else the build tree's and the source tree's.
if(DEFINED package_prefix)
  set(user_generator ${package_prefix}/${CMAKE_INSTALL_BINDIR}/tablemason-build)
  set(user_aclocal ${package_prefix}/${CMAKE_INSTALL_DATADIR}/aclocal)
  set(needs_package FIXTURES_REQUIRED tablemason_prefix)
  # The Meson driver touches the generator, and the tests of the installed
  # package watch it for rebuilds.
  set(touches_package RESOURCE_LOCK tablemason_prefix)
else()
  set(user_generator $<TARGET_FILE:tablemason-build>)
  set(user_aclocal ${PROJECT_SOURCE_DIR}/share/aclocal)
  set(needs_package "")
  set(touches_package "")
endif()

add_test(NAME buildsystem.make
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/make/check.sh
                 $<TARGET_FILE:tablemason-build> ${buildsystems_dir}/make)
set_tests_properties(buildsystem.make PROPERTIES SKIP_RETURN_CODE 77)

# Meson finds the generator by name, as its users do; with the machine's
# Meson, and with the oldest one that is supported, without which that test
# shows as not run.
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
                   ${user_generator} ${buildsystems_dir}/${name})
  set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77 ENVIRONMENT "${meson_env}"
                       ${needs_package} ${touches_package})
  if(NOT meson STREQUAL "" AND NOT EXISTS "${meson}")
    set_tests_properties(${name} PROPERTIES DISABLED TRUE)
  endif()
endforeach()

# The Autotools driver runs a copy of the generator.
add_test(NAME buildsystem.autotools
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/autotools/check.sh ${user_generator}
                 ${user_aclocal} ${buildsystems_dir}/autotools)
set_tests_properties(buildsystem.autotools PROPERTIES SKIP_RETURN_CODE 77 ${needs_package})

# The pkg-config file is written at install time, so it needs the package.
add_test(NAME buildsystem.pkgconfig
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/pkgconfig/check.sh "${package_prefix}"
                 ${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_DATADIR} ${CMAKE_INSTALL_DOCDIR}
                 ${PROJECT_VERSION} ${buildsystems_dir}/pkgconfig)
set_tests_properties(buildsystem.pkgconfig PROPERTIES SKIP_RETURN_CODE 77 ${needs_package})
if(NOT DEFINED package_prefix)
  set_tests_properties(buildsystem.pkgconfig PROPERTIES DISABLED TRUE)
endif()
