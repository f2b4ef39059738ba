# Shows that scripts/check-spelling.sh fails where it should: a sample
# package (the package's ci.yaml and the format check's Sample.c) passes as
# it stands, and each case changes one thing in a copy of it, which must fail
# the check with the file, line and word named, or pass where the ci.yaml
# or the plugin's paths leave the file out.
#
#   cmake -DCHECK=<scripts/check-spelling.sh> -DCI_YAML=<QuarnRuxelPkg.ci.yaml>
#         -DSAMPLE=<Format/Sample.c> -DCONFIG=<cspell.base.yaml>
#         -DCSPELL=<cspell folder> -DWORK=<folder> -P SpellingCheck.cmake

foreach(var CHECK CI_YAML SAMPLE CONFIG CSPELL WORK)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "SpellingCheck.cmake: -D${var}=... is required")
  endif()
endforeach()

file(REMOVE_RECURSE ${WORK})
get_filename_component(ci_name ${CI_YAML} NAME)
file(READ ${CI_YAML} ci_yaml)
file(READ ${SAMPLE} sample)

# Runs the check on one copy; sets rc and output in the caller's scope.
function(run_check package)
  execute_process(COMMAND bash ${CHECK} --package ${package} --config ${CONFIG} --cspell ${CSPELL}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(rc ${result} PARENT_SCOPE)
  set(output "${out}${err}" PARENT_SCOPE)
endfunction()

# A copy of the sample package in WORK/<case>: the ci.yaml as given, and
# Sample.c (a case's file may take its place).
function(sample_package case yaml)
  file(WRITE ${WORK}/${case}/${ci_name} "${yaml}")
  file(WRITE ${WORK}/${case}/Sample.c "${sample}")
endfunction()

sample_package(as-is "${ci_yaml}")
run_check(${WORK}/as-is)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the sample itself fails the check (exit ${rc}):\n${output}")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/../../Cmake/LineOf.cmake)
# The line of the ci.yaml that holds TEXT, counted from 1.
function(line_of var text)
  quarn_line_of(line "${ci_yaml}" "${text}")
  if(line EQUAL 0)
    message(FATAL_ERROR "${ci_name} has no '${text}'")
  endif()
  set(${var} ${line} PARENT_SCOPE)
endfunction()

# Each case: the file it adds (path and text), an edit of the ci.yaml
# (from, to), the exit status the check must give and what it must print.
# A misspelt word in a file of each kind the plugin reads; none in a kind it
# does not read, or in a file the ci.yaml ignores; a word of the ci.yaml's
# list taken out of it; a ci.yaml that is not YAML, and one with a setting
# the plugin does not have.
string(REGEX MATCHALL "\n" sample_lines "${sample}")
list(LENGTH sample_lines sample_end)
math(EXPR sample_end "${sample_end} + 1")
set(cases c-comment markdown text inf cmake-lists shell-script extend-word not-yaml unknown-setting)
set(c-comment_file Sample.c)
set(c-comment_text "${sample}// Recieve one byte.\n")
set(c-comment_says "Sample.c:${sample_end}:4 - Unknown word (Recieve)")
set(markdown_file Docs/Notes.md)
set(markdown_text "# Notes\n\nThe UART's transmitter may recieve a byte.\n")
set(markdown_says "Docs/Notes.md:3:28 - Unknown word (recieve)")
set(text_file Notes.txt)
set(text_text "Recieve one byte.\n")
set(text_says "Notes.txt:1:1 - Unknown word (Recieve)")
set(inf_file Library/SampleLib/SampleLib.inf)
set(inf_text "## @file\n#  The sample's recieve library.\n##\n")
set(inf_says "Library/SampleLib/SampleLib.inf:2:17 - Unknown word (recieve)")
set(cmake-lists_file Test/CMakeLists.txt)
set(cmake-lists_text "# Recieve one byte.\n")
set(cmake-lists_expect 0)
set(cmake-lists_says "no unknown word in 2 files; 1 in files that ${ci_name} ignores")
set(shell-script_file run.sh)
set(shell-script_text "# Recieve one byte.\n")
set(shell-script_expect 0)
set(shell-script_says "no unknown word in 1 files; 0 in files")
set(extend-word_file Names.md)
set(extend-word_text "The Quarn driver.\n")
set(extend-word_from "            \"Quarn\",\n")
set(extend-word_says "Names.md:1:5 - Unknown word (Quarn)")
set(not-yaml_from "\"AuditOnly\": False,")
set(not-yaml_to "\"AuditOnly\" False,")
line_of(not_yaml_line "${not-yaml_from}")
set(not-yaml_says "check-spelling: ${ci_name}:${not_yaml_line}:")
set(unknown-setting_from "\"ExtendWords\": [")
set(unknown-setting_to "\"ExtendWord\": [")
line_of(unknown_setting_line "${unknown-setting_from}")
set(unknown-setting_says "check-spelling: ${ci_name}:${unknown_setting_line}: SpellCheck has no setting 'ExtendWord'")

set(failures "")
foreach(case IN LISTS cases)
  set(yaml "${ci_yaml}")
  if(DEFINED ${case}_from)
    string(FIND "${yaml}" "${${case}_from}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${case}: ${ci_name} has no '${${case}_from}'")
    endif()
    string(REPLACE "${${case}_from}" "${${case}_to}" yaml "${yaml}")
  endif()
  sample_package(${case} "${yaml}")
  if(DEFINED ${case}_file)
    file(WRITE ${WORK}/${case}/${${case}_file} "${${case}_text}")
  endif()
  set(expected 1)
  if(DEFINED ${case}_expect)
    set(expected ${${case}_expect})
  endif()
  run_check(${WORK}/${case})
  string(FIND "${output}" "${${case}_says}" says)
  if(NOT rc EQUAL expected)
    string(APPEND failures "${case}: exit ${rc}, not ${expected}\n${output}\n")
  elseif(says EQUAL -1)
    string(APPEND failures "${case}: the output does not say '${${case}_says}'\n${output}\n")
  else()
    message(STATUS "${case}: exit ${rc}, as it should: ${${case}_says}")
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
