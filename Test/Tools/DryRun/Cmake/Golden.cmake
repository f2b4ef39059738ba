# Runs quarn-dryrun with default options on one preset and compares its text
# output with the checked-in golden trace, or (UPDATE=ON) rewrites the
# golden trace from it.
#   cmake -DTOOL=<quarn-dryrun> -DPRESET=<board|q35> -DGOLDEN=<file>
#         -DOUTPUT=<file> [-DUPDATE=ON] -P Golden.cmake
foreach(variable TOOL PRESET GOLDEN OUTPUT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "Golden.cmake needs -D${variable}=...")
  endif()
endforeach()

get_filename_component(output_dir "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${output_dir}")
execute_process(
  COMMAND "${TOOL}" --preset "${PRESET}"
  OUTPUT_FILE "${OUTPUT}"
  ERROR_VARIABLE errors
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "quarn-dryrun --preset ${PRESET} failed (exit status ${result}):\n${errors}")
endif()

if(UPDATE)
  file(COPY_FILE "${OUTPUT}" "${GOLDEN}")
  message(STATUS "Wrote ${GOLDEN}")
  return()
endif()

execute_process(
  COMMAND "${CMAKE_COMMAND}" -E compare_files "${GOLDEN}" "${OUTPUT}"
  RESULT_VARIABLE different)
if(different)
  # The difference goes straight to the output, unformatted.
  find_program(DIFF diff)
  if(DIFF)
    execute_process(COMMAND "${DIFF}" -u "${GOLDEN}" "${OUTPUT}")
    set(DIFF_NOTE "; the difference is above")
  else()
    set(DIFF_NOTE "; no diff program to show the difference")
  endif()
  message(FATAL_ERROR
    "The ${PRESET} start-up trace differs from the golden trace ${GOLDEN} (new output: ${OUTPUT}"
    "${DIFF_NOTE}).\n"
    "If the change is intended, regenerate the golden traces with\n"
    "  cmake --build <build dir> --target quarn-dryrun-golden\n"
    "and review the diff of Test/Tools/DryRun/Golden/ before committing it.")
endif()
