# SPDX-License-Identifier: MIT
# Sets <variable> to what follows the first <mark> in <text>; fails with
# <missing> when there is none.
function(text_after variable text mark missing)
  string(FIND "${text}" "${mark}" start)
  if(start EQUAL -1)
    message(FATAL_ERROR "${missing}")
  endif()
  string(LENGTH "${mark}" skip)
  math(EXPR start "${start} + ${skip}")
  string(SUBSTRING "${text}" ${start} -1 rest)
  set(${variable} "${rest}" PARENT_SCOPE)
endfunction()

# doc_block(<variable> <file> <section> <language>): sets <variable> to the
# first code block fenced as ```<language> in the section "## <section>" of
# the Markdown file <file>, every line with its newline; fails when there is
# none.
function(doc_block variable file section language)
  file(READ "${file}" text)
  text_after(text "${text}" "\n## ${section}\n" "${file} has no section \"## ${section}\"")
  string(FIND "${text}" "\n## " end)
  if(NOT end EQUAL -1)
    math(EXPR end "${end} + 1")
    string(SUBSTRING "${text}" 0 ${end} text)
  endif()
  text_after(text "\n${text}" "\n```${language}\n"
             "the section \"## ${section}\" of ${file} has no ```${language} block")
  # From the newline before the closing fence, which ends the block's last line.
  string(FIND "\n${text}" "\n```\n" end)
  if(end EQUAL -1)
    message(FATAL_ERROR "a ```${language} block in ${file} is not closed")
  endif()
  string(SUBSTRING "${text}" 0 ${end} text)
  set(${variable} "${text}" PARENT_SCOPE)
endfunction()
