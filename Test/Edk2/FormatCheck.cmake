# Shows that scripts/check-format.sh fails on one misformatted line: the
# sample passes as it stands, and each case misformats one line of a copy,
# which must fail the check with that line counted and shown.
#
#   cmake -DCHECK=<scripts/check-format.sh> -DCONFIG=<EDK II uncrustify.cfg>
#         -DSAMPLE=<Format/Sample.c> -DWORK=<folder> -P FormatCheck.cmake

foreach(var CHECK CONFIG SAMPLE WORK)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "FormatCheck.cmake: -D${var}=... is required")
  endif()
endforeach()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(READ ${SAMPLE} sample)
string(ASCII 13 cr)

# Runs the check on one file; sets rc and output in the caller's scope.
function(run_check file)
  execute_process(COMMAND bash ${CHECK} --config ${CONFIG} ${file}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(rc ${result} PARENT_SCOPE)
  set(output "${out}${err}" PARENT_SCOPE)
endfunction()

run_check(${SAMPLE})
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the sample itself fails the check (exit ${rc}):\n${output}")
endif()

# Each case: the line as the sample has it, the same line misformatted, and
# what the check must print about it.
set(cases define-alignment call-paren tab-indent crlf-line)
set(define-alignment_from "#define SAMPLE_DATA_PORT   0x71\n")
set(define-alignment_to "#define SAMPLE_DATA_PORT 0x71\n")
set(define-alignment_says "Sample.c: 1 line(s) differ")
set(call-paren_from "  Value = IoRead8 (SAMPLE_DATA_PORT);\n")
set(call-paren_to "  Value = IoRead8(SAMPLE_DATA_PORT);\n")
set(call-paren_says "Sample.c: 1 line(s) differ")
set(tab-indent_from "  return Value;\n")
set(tab-indent_to "\treturn Value;\n")
set(tab-indent_says "Sample.c: 1 line(s) differ")
set(crlf-line_from "  return Value;\n")
set(crlf-line_to "  return Value;${cr}\n")
set(crlf-line_says "Sample.c has CR line endings; the package keeps LF")

set(failures "")
foreach(case IN LISTS cases)
  string(FIND "${sample}" "${${case}_from}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${case}: the sample has no line '${${case}_from}'")
  endif()
  string(REPLACE "${${case}_from}" "${${case}_to}" misformatted "${sample}")
  set(copy ${WORK}/${case}/Sample.c)
  file(WRITE ${copy} "${misformatted}")
  run_check(${copy})
  string(REGEX REPLACE "\n$" "" shown "${${case}_to}")
  string(FIND "${output}" "${${case}_says}" says)
  string(FIND "${output}" "\n-${shown}\n" diff_line)
  if(NOT rc EQUAL 1)
    string(APPEND failures "${case}: exit ${rc}, not 1\n${output}\n")
  elseif(says EQUAL -1)
    string(APPEND failures "${case}: the output does not say '${${case}_says}'\n${output}\n")
  elseif(NOT case STREQUAL "crlf-line" AND diff_line EQUAL -1)
    string(APPEND failures "${case}: the diff does not show the line '${shown}'\n${output}\n")
  else()
    message(STATUS "${case}: fails as it should")
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
