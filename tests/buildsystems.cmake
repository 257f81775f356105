# The generator as Make and Meson users run it: the rules that README.md shows,
# in projects under the build tree, with good lists and with lists that must
# fail the build. A driver whose build tool is missing exits 77 and shows as
# skipped.
#
# The generator has to run on this machine, as these users run it.
if(CMAKE_CROSSCOMPILING OR NOT UNIX)
  return()
endif()

set(buildsystems_dir ${CMAKE_CURRENT_BINARY_DIR}/buildsystems)

add_test(NAME buildsystem.make
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/make/check.sh
                 $<TARGET_FILE:tablemason> ${buildsystems_dir}/make)
set_tests_properties(buildsystem.make PROPERTIES SKIP_RETURN_CODE 77)

# Meson finds the generator by name, as its users do: the installed one where
# tests/package.cmake installs the package, else the build tree's. The driver
# touches it, and the tests of the installed package watch it for rebuilds.
if(DEFINED prefix)
  set(meson_generator ${prefix}/${CMAKE_INSTALL_BINDIR}/tablemason)
  set(meson_prefix FIXTURES_REQUIRED tablemason_prefix RESOURCE_LOCK tablemason_prefix)
else()
  set(meson_generator $<TARGET_FILE:tablemason>)
endif()
add_test(NAME buildsystem.meson
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/meson/check.sh
                 ${meson_generator} ${buildsystems_dir}/meson)
set_tests_properties(buildsystem.meson PROPERTIES SKIP_RETURN_CODE 77 ${meson_prefix})
