# Shows that scripts/check-line-length.sh fails on one line over 120 columns:
# the format check's sample passes as it stands, and each case puts one line
# of a given length into a copy of it. A line of 121 columns, in code or in
# a comment, must fail the check with that line named, counted and shown; a
# line of exactly 120 columns, and one of 120 ended by CR LF, must pass.
#
#   cmake -DCHECK=<scripts/check-line-length.sh> -DSAMPLE=<Format/Sample.c>
#         -DWORK=<folder> -P LineLengthCheck.cmake

foreach(var CHECK SAMPLE WORK)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "LineLengthCheck.cmake: -D${var}=... is required")
  endif()
endforeach()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(READ ${SAMPLE} sample)
string(ASCII 13 cr)

# Runs the check on one file or folder; sets rc and output in the caller's scope.
function(run_check path)
  execute_process(COMMAND bash ${CHECK} ${path}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(rc ${result} PARENT_SCOPE)
  set(output "${out}${err}" PARENT_SCOPE)
endfunction()

# A line of `width` columns: `head`, then `x` up to the width, then `tail`.
function(padded_line var head tail width)
  string(LENGTH "${head}${tail}" used)
  math(EXPR pad "${width} - ${used}")
  string(REPEAT "x" ${pad} fill)
  set(${var} "${head}${fill}${tail}" PARENT_SCOPE)
endfunction()

run_check(${SAMPLE})
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the sample itself fails the check (exit ${rc}):\n${output}")
endif()

# Each case replaces the sample's line `from` with a line of `width` columns
# (code: a longer variable name; comment: a longer comment line).
set(code_from "  Value = IoRead8 (SAMPLE_DATA_PORT);")
set(comment_from "  Read one byte through an index and data port pair.")
string(FIND "${sample}" "\n${code_from}\n" code_at)
string(FIND "${sample}" "\n${comment_from}\n" comment_at)
if(code_at EQUAL -1 OR comment_at EQUAL -1)
  message(FATAL_ERROR "the sample has no line '${code_from}' or '${comment_from}'")
endif()
# The line number of each, counted from the sample's text.
foreach(kind code comment)
  string(SUBSTRING "${sample}" 0 ${${kind}_at} before)
  string(REGEX MATCHALL "\n" breaks "${before}\n")
  list(LENGTH breaks ${kind}_line)
  math(EXPR ${kind}_line "${${kind}_line} + 1")
endforeach()

padded_line(code_121 "  Value = IoRead8 (SAMPLE_DATA_PORT" "); // 121" 121)
padded_line(code_120 "  Value = IoRead8 (SAMPLE_DATA_PORT" "); // 120" 120)
padded_line(comment_121 "  Read one byte through an index and data port pair, " " (121)." 121)

# Each case: the line it replaces, the new text, its line ending and the
# exit status the check must give. (The texts hold semicolons, so no lists.)
set(cases code-121 comment-121 code-120 code-120-crlf)
foreach(case code-121 code-120 code-120-crlf)
  set(${case}_kind code)
endforeach()
set(comment-121_kind comment)
set(code-121_text "${code_121}")
set(comment-121_text "${comment_121}")
set(code-120_text "${code_120}")
set(code-120-crlf_text "${code_120}")
set(code-120-crlf_ending "${cr}")
set(code-121_expect 1)
set(comment-121_expect 1)
set(code-120_expect 0)
set(code-120-crlf_expect 0)

set(failures "")
foreach(case IN LISTS cases)
  set(kind ${${case}_kind})
  set(text "${${case}_text}")
  set(ending "${${case}_ending}")
  set(expected ${${case}_expect})
  string(REPLACE "\n${${kind}_from}\n" "\n${text}${ending}\n" changed "${sample}")
  set(copy ${WORK}/${case}/Sample.c)
  file(WRITE ${copy} "${changed}")
  # The folder, as a developer names one: the file is found in it.
  run_check(${WORK}/${case})
  string(LENGTH "${text}" width)
  set(says "Sample.c:${${kind}_line}: ${width} columns (limit 120)")
  string(FIND "${output}" "${says}" said)
  string(FIND "${output}" "\n  ${text}\n" shown)
  if(NOT rc EQUAL expected)
    string(APPEND failures "${case}: exit ${rc}, not ${expected}\n${output}\n")
  elseif(expected EQUAL 1 AND (said EQUAL -1 OR shown EQUAL -1))
    string(APPEND failures "${case}: the output does not say '${says}' and show the line\n${output}\n")
  elseif(expected EQUAL 0 AND NOT said EQUAL -1)
    string(APPEND failures "${case}: a line of ${width} columns is reported\n${output}\n")
  else()
    message(STATUS "${case}: exit ${rc}, as it should")
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
