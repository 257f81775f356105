#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# bash tests/release/check.sh [WORK_DIR]
#
# The releases of the last commit, made as a packager makes them: two clones
# in different directories, the second with other file times, each built
# with Debian's default flags, give the same source tarball, SHA256SUMS,
# binary tarball and .deb, byte for byte. The source tarball holds exactly
# the commit's files under tablemason-VERSION/, owned by 0 with the commit's
# time (or SOURCE_DATE_EPOCH), and nothing of the machine that made it;
# unpacked where there is no git, it builds with the README's first command
# and passes the suite. The .deb holds the installed files, manual pages and
# changelog compressed, and lintian accepts it with no error or warning;
# dpkg installs it (into a scratch root, and in CI as root into the system
# too), tablemason-build --version then works, and dpkg -r removes every
# file. The uninstall target removes what cmake --install put there and
# nothing else. Exits 77 when a tool is missing.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
source "$here/../buildsystem_lib.sh"
checkArguments $# '[WORK_DIR]'
needTools git tar gzip cmake ninja dpkg dpkg-deb dpkg-shlibdeps dpkg-buildflags lintian
makeWork "${1:-}"
jobs=$(($(nproc) < 8 ? $(nproc) : 8))

commit=$(git -C "$root" rev-parse HEAD)
version=$(sed -n 's/^project(tablemason VERSION \([0-9.]*\) .*/\1/p' "$root/CMakeLists.txt")
name=tablemason-$version
epoch=$(git -C "$root" log -1 --format=%ct "$commit")
unset SOURCE_DATE_EPOCH

# clone DIR: the commit, checked out in DIR/src.
clone() {
  mkdir -p "$1"
  git clone -q --no-checkout "$root" "$1/src"
  git -C "$1/src" checkout -q "$commit"
}

# release DIR: builds DIR/src in DIR/build with Debian's flags, which map
# DIR away in the debugging data, and makes the source release and the
# binary packages there.
release() {
  local dir=$1
  (cd "$dir" &&
    CXXFLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
    LDFLAGS=$(dpkg-buildflags --get LDFLAGS) \
    cmake -S src -B build -G Ninja -DCMAKE_INSTALL_PREFIX=/usr) >"$dir/configure.log" 2>&1 ||
    fail "configure in $dir failed" "$dir/configure.log"
  { cmake --build "$dir/build" -j "$jobs" && cmake --build "$dir/build" --target dist &&
    (cd "$dir/build" && cpack -G "TGZ;DEB"); } >"$dir/release.log" 2>&1 ||
    fail "the release in $dir failed" "$dir/release.log"
}
clone "$work/first"
release "$work/first"
# The second clone is somewhere else, and its files have another time.
release_dir=$work/second-clone/of-tablemason
clone "$release_dir"
find "$release_dir/src" -path "$release_dir/src/.git" -prune -o -exec touch -h -d '2001-02-03 04:05:06' {} +
release "$release_dir"

deb=tablemason_${version}_$(dpkg --print-architecture).deb
binary=$(cd "$work/first/build" && ls tablemason-"$version"-*.tar.gz)
for file in "$name.tar.gz" SHA256SUMS "$binary" "$deb"; do
  cmp "$work/first/build/$file" "$release_dir/build/$file" >/dev/null ||
    fail "$file differs between two clones of one commit"
done
build=$work/first/build

# SHA256SUMS is the tarball's sum, as sha256sum checks it.
(cd "$build" && sha256sum -c SHA256SUMS) >"$work/sums.log" 2>&1 ||
  fail "SHA256SUMS does not check" "$work/sums.log"

# The commit's files, and the directories that hold them, each owned by 0
# with the commit's time.
listing() {
  { git -C "$root" ls-tree -r -d --name-only "$commit" | sed 's|$|/|'
    git -C "$root" ls-tree -r --name-only "$commit"; } |
    sed "s|^|$1 0/0 $name/|" | { echo "$1 0/0 $name/"; cat; } | LC_ALL=C sort
}
tar_listing() {
  tar --numeric-owner --full-time --utc -tvzf "$1" |
    awk '{ print $4 "T" $5 " " $2 " " $6 }' | sed 's|T\([^ ]*\) \([^ ]*\) \(.*\)$|T\1 \2 \3|' |
    awk '{ print $1 " " $2 " " $3 }' | LC_ALL=C sort
}
listing "$(date -u -d "@$epoch" +%Y-%m-%dT%H:%M:%S)" >"$work/listing.expected"
tar_listing "$build/$name.tar.gz" >"$work/listing"
same "$work/listing.expected" "$work/listing" "the tarball does not hold exactly the commit's files, owned by 0, at its time"
# Names sorted by their bytes, a directory's entries after it, so that no
# file system's order shows.
tar -tzf "$build/$name.tar.gz" >"$work/order"
tr / '\001' <"$work/order" | LC_ALL=C sort | tr '\001' / >"$work/order.sorted"
same "$work/order.sorted" "$work/order" "the tarball's names are not sorted"

# SOURCE_DATE_EPOCH gives the time.
SOURCE_DATE_EPOCH=1000000000 cmake --build "$build" --target dist >"$work/epoch.log" 2>&1 ||
  fail "dist with SOURCE_DATE_EPOCH failed" "$work/epoch.log"
listing 2001-09-09T01:46:40 >"$work/listing.expected"
tar_listing "$build/$name.tar.gz" >"$work/listing"
same "$work/listing.expected" "$work/listing" "the tarball does not take its time from SOURCE_DATE_EPOCH"
cmake --build "$build" --target dist >"$work/epoch.log" 2>&1 || fail "dist failed" "$work/epoch.log"
cmp "$build/$name.tar.gz" "$release_dir/build/$name.tar.gz" >/dev/null ||
  fail "a second dist in one build tree gave other bytes"

# Nothing of the machine: neither the directories nor the host's name. A name
# of two or three letters turns up by chance in machine code, so it is looked
# for only when it is longer.
host=$(uname -n)
[ "${#host}" -ge 4 ] || host=$work
for package in "$name.tar.gz" "$binary"; do
  for mark in "$work" "$host"; do
    ! gzip -dc "$build/$package" | grep -aF -- "$mark" >/dev/null ||
      fail "$package holds '$mark'"
  done
done

# Unpacked without git, the tarball builds with the README's first command
# and passes the suite.
mkdir "$work/unpacked"
tar -xzf "$build/$name.tar.gz" -C "$work/unpacked"
unpacked=$work/unpacked/$name
[ ! -e "$unpacked/.git" ] || fail "the tarball holds .git"
# The command builds, then prints the table: the build's lines go to the log.
readme_command=$(sed -n '/^```sh$/{n;p;q}' "$unpacked/README.md")
readme_build=${readme_command% && *}
readme_run=${readme_command##* && }
(cd "$unpacked" && bash -c "$readme_build" && bash -c "$readme_run" >"$work/readme.out") \
  >"$work/readme.log" 2>&1 || fail "the README's first command failed in the unpacked tarball" "$work/readme.log"
same "$unpacked/tests/golden/instructions.c" "$work/readme.out" \
  "the README's first command in the unpacked tarball printed another table"
{ cmake -S "$unpacked" -B "$unpacked/build-suite" -DTABLEMASON_BUILD_TESTS=ON -DTABLEMASON_BUILD_EXAMPLES=ON &&
  cmake --build "$unpacked/build-suite" -j "$jobs" &&
  ctest --test-dir "$unpacked/build-suite" --output-on-failure -j "$jobs"; } >"$work/suite.log" 2>&1 ||
  fail "the suite failed in the unpacked tarball" "$work/suite.log"

# What the .deb holds, with its modes and owners: the programs, the manual
# pages compressed, the CMake package, the Autoconf macro, the completion,
# the .pc file, and Debian's copyright file and compressed changelog.
{ for dir in usr usr/bin usr/lib usr/lib/cmake usr/lib/cmake/tablemason usr/share usr/share/aclocal \
    usr/share/bash-completion usr/share/bash-completion/completions usr/share/doc \
    usr/share/doc/tablemason usr/share/man usr/share/man/man1 usr/share/pkgconfig; do
    echo "drwxr-xr-x root/root ./$dir/"
  done
  for program in tablemason tablemason-build; do echo "-rwxr-xr-x root/root ./usr/bin/$program"; done
  for file in lib/cmake/tablemason/tablemasonBasicVersion.cmake lib/cmake/tablemason/tablemasonConfig.cmake \
    lib/cmake/tablemason/tablemasonConfigVersion.cmake lib/cmake/tablemason/tablemasonGenerate.cmake \
    lib/cmake/tablemason/tablemasonTargets-release.cmake lib/cmake/tablemason/tablemasonTargets.cmake \
    share/aclocal/tablemason.m4 share/bash-completion/completions/tablemason-build \
    share/doc/tablemason/changelog.gz share/doc/tablemason/copyright share/man/man1/tablemason-build.1.gz \
    share/man/man1/tablemason.1.gz share/pkgconfig/tablemason.pc; do
    echo "-rw-r--r-- root/root ./usr/$file"
  done; } | LC_ALL=C sort -k3 >"$work/deb.expected"
dpkg-deb -c "$build/$deb" | awk '{ print $1, $2, $6 }' | LC_ALL=C sort -k3 >"$work/deb.contents"
same "$work/deb.expected" "$work/deb.contents" "the .deb holds other files"

# lintian: no error and no warning.
lintian --no-cfg "$build/$deb" >"$work/lintian.log" 2>&1 || true
grep -E '^[EW]: ' "$work/lintian.log" >"$work/lintian.faults" || true
same /dev/null "$work/lintian.faults" "lintian found errors or warnings in $deb"

# install_and_remove ROOT: dpkg -i of the .deb into ROOT ("" for the
# system), --version there, then dpkg -r leaves none of its files.
install_and_remove() {
  local at=$1 options=()
  if [ -n "$at" ]; then
    mkdir -p "$at/var/lib/dpkg/info" "$at/var/lib/dpkg/updates"
    touch "$at/var/lib/dpkg/status"
    # The scratch root knows no libc6, which the package depends on.
    options=(--root="$at" --force-not-root --force-depends --force-script-chrootless)
  fi
  dpkg "${options[@]}" -i "$build/$deb" >"$work/dpkg.log" 2>&1 || fail "dpkg -i failed" "$work/dpkg.log"
  dpkg-query ${at:+--admindir="$at/var/lib/dpkg"} -L tablemason >"$work/installed"
  echo "tablemason-build $version" >"$work/version.expected"
  "$at/usr/bin/tablemason-build" --version >"$work/version" 2>&1 ||
    fail "the installed tablemason-build --version failed" "$work/version"
  same "$work/version.expected" "$work/version" "the installed tablemason-build gives another version"
  dpkg "${options[@]}" -r tablemason >"$work/dpkg.log" 2>&1 || fail "dpkg -r failed" "$work/dpkg.log"
  while read -r path; do
    [ -d "$at$path" ] || [ ! -e "$at$path" ] || fail "dpkg -r left $path"
  done <"$work/installed"
  if [ -n "$at" ]; then
    find "$at" -path "$at/var" -prune -o ! -type d -print >"$work/left"
    same /dev/null "$work/left" "dpkg -r left files in the scratch root"
  fi
}
install_and_remove "$work/dpkg-root"
if [ -n "${CI:-}" ] && [ "$(id -u)" = 0 ]; then
  ! dpkg-query -W tablemason >/dev/null 2>&1 || fail "tablemason is installed already"
  install_and_remove ""
else
  echo "skipped: dpkg -i into the system (only in CI, as root)"
fi

# uninstall: the files that cmake --install put there go, and a file that
# was there before stays, as do the directories.
prefix=$work/prefix
mkdir -p "$prefix/bin" "$prefix/share/doc/other"
echo keep >"$prefix/bin/other-tool"
echo keep >"$prefix/share/doc/other/README"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || fail "install failed" "$work/install.log"
cmake --build "$build" --target uninstall >"$work/uninstall.log" 2>&1 ||
  fail "uninstall failed" "$work/uninstall.log"
printf '%s\n' "$prefix/bin/other-tool" "$prefix/share/doc/other/README" >"$work/left.expected"
find "$prefix" ! -type d | LC_ALL=C sort >"$work/left"
same "$work/left.expected" "$work/left" "uninstall did not remove exactly what install put there"

echo "release: all checks passed"
