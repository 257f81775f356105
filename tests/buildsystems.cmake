# SPDX-License-Identifier: MIT
# The generator as Make, Meson and Autotools users run it: the rules that
# doc/building.md shows, in projects under the build tree, with good lists and
# with lists that must fail the build; and the pkg-config file as they read it. A driver whose build tool is missing exits 77 and shows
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

# Autotools takes tablemason.m4 from the installed package where there is one,
# else from the source tree; the driver runs a copy of the generator.
if(DEFINED package_prefix)
  set(autotools_args ${meson_generator} ${package_prefix}/${CMAKE_INSTALL_DATADIR}/aclocal)
else()
  set(autotools_args $<TARGET_FILE:tablemason-build> ${PROJECT_SOURCE_DIR}/share/aclocal)
endif()
add_test(NAME buildsystem.autotools
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/autotools/check.sh ${autotools_args}
                 ${buildsystems_dir}/autotools)
set_tests_properties(buildsystem.autotools PROPERTIES SKIP_RETURN_CODE 77)
if(DEFINED package_prefix)
  set_tests_properties(buildsystem.autotools PROPERTIES FIXTURES_REQUIRED tablemason_prefix)
endif()

# The pkg-config file is written at install time, so it needs the package.
add_test(NAME buildsystem.pkgconfig
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/pkgconfig/check.sh "${package_prefix}"
                 ${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_DATADIR} ${CMAKE_INSTALL_DOCDIR}
                 ${PROJECT_VERSION} ${buildsystems_dir}/pkgconfig)
set_tests_properties(buildsystem.pkgconfig PROPERTIES SKIP_RETURN_CODE 77)
if(DEFINED package_prefix)
  set_tests_properties(buildsystem.pkgconfig PROPERTIES FIXTURES_REQUIRED tablemason_prefix)
else()
  set_tests_properties(buildsystem.pkgconfig PROPERTIES DISABLED TRUE)
endif()
