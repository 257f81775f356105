# SPDX-License-Identifier: MIT
# What the docs show, run: the README's short list gives the README's table,
# NEWS.md opens with the project's version, the CMake snippet of the README
# and of doc/building.md builds as written, and the Markdown files link to
# files that are there. They run the generator
# on this machine.
if(CMAKE_CROSSCOMPILING)
  return()
endif()

set(docs_dir ${CMAKE_CURRENT_SOURCE_DIR}/docs)
set(docs_work ${CMAKE_CURRENT_BINARY_DIR}/docs)

add_test(NAME docs.readme_table
         COMMAND ${CMAKE_COMMAND} -DTABLEMASON=$<TARGET_FILE:tablemason>
                 -DREADME=${PROJECT_SOURCE_DIR}/README.md
                 -DWORK_DIR=${docs_work}/readme_table -P ${docs_dir}/readme_table.cmake)

add_test(NAME docs.news
         COMMAND ${CMAKE_COMMAND} -DNEWS=${PROJECT_SOURCE_DIR}/NEWS.md -DVERSION=${PROJECT_VERSION}
                 -P ${docs_dir}/news.cmake)

add_test(NAME docs.links
         COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -P ${docs_dir}/links.cmake)

# Against the package that tests/package.cmake installs; without it, not run.
function(docs_snippet_test name doc section)
  add_test(NAME docs.cmake_snippet.${name}
           COMMAND ${CMAKE_COMMAND} -DDOC=${PROJECT_SOURCE_DIR}/${doc} "-DSECTION=${section}"
                   -DREADME=${PROJECT_SOURCE_DIR}/README.md -DPREFIX=${package_prefix}
                   "-DGENERATOR=${CMAKE_GENERATOR}" -DWORK_DIR=${docs_work}/cmake_snippet-${name}
                   -P ${docs_dir}/cmake_snippet.cmake)
  if(DEFINED package_prefix)
    set_tests_properties(docs.cmake_snippet.${name} PROPERTIES FIXTURES_REQUIRED tablemason_prefix)
  else()
    set_tests_properties(docs.cmake_snippet.${name} PROPERTIES DISABLED TRUE)
  endif()
endfunction()
docs_snippet_test(readme README.md "In a CMake build")
docs_snippet_test(building doc/building.md CMake)
