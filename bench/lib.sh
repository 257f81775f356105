# SPDX-License-Identifier: MIT
# What the callgrind scripts of bench/ share; sourced, with `root` set to the
# project and `build` to the build directory.

# Builds both programs, Release, in $build.
buildPrograms() {
  command -v valgrind >/dev/null || { echo "valgrind is missing" >&2; exit 1; }
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j 8 --target tablemason tablemason-build >/dev/null
}

# instructions COMMAND...: the instructions that callgrind counts for it, with
# glibc's rep movsb kept out of memmove, so that a move counts by its bytes.
instructions() {
  GLIBC_TUNABLES=glibc.cpu.x86_rep_movsb_threshold=2000000000 \
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}
