# SPDX-License-Identifier: MIT
# Faults of the world, against the built binary: full and closed standard
# output, a flood of rejected lines, exhausted memory, memcheck. They take
# Linux's tools and devices (/dev/full, GNU time -f, ulimit -v, valgrind) and
# glibc's error texts; on any other system they show as not run.
set(fault_tests write_errors rejected_flood)
if(NOT TABLEMASON_SANITIZE)
  # Valgrind cannot run a sanitized binary, and the sanitizers reserve far more
  # address space than a small limit allows.
  list(APPEND fault_tests out_of_memory memcheck)
endif()
foreach(name IN LISTS fault_tests)
  add_test(NAME fault.${name}
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/faults/${name}.sh $<TARGET_FILE:tablemason>)
  set_tests_properties(fault.${name} PROPERTIES SKIP_RETURN_CODE 77 LABELS faults)
  if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
    set_tests_properties(fault.${name} PROPERTIES DISABLED TRUE)
  endif()
endforeach()
