# SPDX-License-Identifier: MIT
# Autoconf macro for projects that make opcode tables with tablemason-build.

# TABLEMASON_PROG_BUILD([MIN-VERSION])
# ------------------------------------
# Sets TABLEMASON_BUILD, which Makefile.am rules run as a command, to the
# tablemason-build of the build machine: the program the user names with
# ./configure TABLEMASON_BUILD=PROGRAM (a precious variable, so it is
# substituted and kept for reconfiguring), else the first tablemason-build
# on PATH that gives MIN-VERSION or later. In a cross build the program runs
# on the build machine, so it is never looked for under the host's prefix.
#
# A named program that does not give such a version stops configure. When
# PATH has none, configure warns and goes on, since a tarball carries its
# tables; TABLEMASON_BUILD is then a command that fails with a message, so
# make stops only when a table has to be made again.
AC_DEFUN([TABLEMASON_PROG_BUILD],
[AC_PREREQ([2.64])dnl
AC_ARG_VAR([TABLEMASON_BUILD],
           [tablemason-build command that makes the opcode tables, run on the build machine])dnl
m4_pushdef([_tablemason_wanted], [tablemason-build[]m4_ifval([$1], [ $1 or later])])dnl
AC_MSG_CHECKING([for _tablemason_wanted])
AS_IF([test -n "$TABLEMASON_BUILD"],
  [_TABLEMASON_BUILD_CHECK([eval "$TABLEMASON_BUILD"], [$1])
   AS_IF([test "$tablemason_ok" = yes],
     [AC_MSG_RESULT([$TABLEMASON_BUILD ($tablemason_version)])],
     [AC_MSG_RESULT([no])
      AC_MSG_ERROR([TABLEMASON_BUILD=$TABLEMASON_BUILD is not _tablemason_wanted: $tablemason_why])])],
  [tablemason_passed_over=
   ac_cv_path_TABLEMASON_BUILD=
   AC_PATH_PROGS_FEATURE_CHECK([TABLEMASON_BUILD], [tablemason-build],
     [_TABLEMASON_BUILD_CHECK(["$ac_path_TABLEMASON_BUILD"], [$1])
      AS_IF([test "$tablemason_ok" = yes],
        [ac_cv_path_TABLEMASON_BUILD=$ac_path_TABLEMASON_BUILD
         ac_path_TABLEMASON_BUILD_found=:],
        [tablemason_passed_over="$tablemason_passed_over
$ac_path_TABLEMASON_BUILD: $tablemason_why"])],
     [:])
   AS_IF([test -n "$ac_cv_path_TABLEMASON_BUILD"],
     [AC_MSG_RESULT([$ac_cv_path_TABLEMASON_BUILD ($tablemason_version)])
      # Make hands the command to the shell, which would split a path
      # with blanks.
      AS_CASE([$ac_cv_path_TABLEMASON_BUILD],
        [*[[\ \	]]*], [TABLEMASON_BUILD="'$ac_cv_path_TABLEMASON_BUILD'"],
        [TABLEMASON_BUILD=$ac_cv_path_TABLEMASON_BUILD])],
     [AC_MSG_RESULT([no])])
   tablemason_save_IFS=$IFS
   IFS='
'
   for tablemason_line in $tablemason_passed_over; do
     IFS=$tablemason_save_IFS
     AC_MSG_NOTICE([passed over $tablemason_line])
   done
   IFS=$tablemason_save_IFS
   AS_IF([test -z "$ac_cv_path_TABLEMASON_BUILD"],
     [AC_MSG_WARN([no _tablemason_wanted was found on PATH: make will fail if an opcode table has to be made again. Install one, or name it with TABLEMASON_BUILD=PROGRAM.])
      TABLEMASON_BUILD="\${SHELL} -c 'echo \"error: an opcode table has to be made again, and configure found no _tablemason_wanted: install one and run configure again, or run configure with TABLEMASON_BUILD=PROGRAM\" >&2; exit 1' tablemason-build"])])
m4_popdef([_tablemason_wanted])dnl
])

# _TABLEMASON_BUILD_CHECK(COMMAND, [MIN-VERSION])
# -----------------------------------------------
# Runs COMMAND --version: tablemason_ok is yes when it names tablemason-build
# at MIN-VERSION or later, with that version in tablemason_version; else
# tablemason_why says what is wrong with it.
AC_DEFUN([_TABLEMASON_BUILD_CHECK],
[tablemason_ok=no
tablemason_version=`$1 --version </dev/null 2>/dev/null |
  sed -n '1s/^tablemason-build \([[0-9]][[0-9.]]*\)$/\1/p'`
AS_IF([test -z "$tablemason_version"],
  [tablemason_why="it does not run, or its --version names no tablemason-build"],
  [m4_ifval([$2],
     [AS_VERSION_COMPARE([$tablemason_version], [$2],
        [tablemason_why="it is version $tablemason_version, older than $2"],
        [tablemason_ok=yes], [tablemason_ok=yes])],
     [tablemason_ok=yes])])
])
