# Runs quarn-dryrun with ARGS (arguments joined by "^^") and checks its exit status, that
# stdout is empty or not (STDOUT_EMPTY) and that stderr matches STDERR.
#   cmake -DTOOL=<quarn-dryrun> -DARGS=<a^^b> -DSTATUS=<n> [-DSTDERR=<regex>]
#         [-DSTDOUT_EMPTY=ON|OFF] -P Exit.cmake
string(REPLACE "^^" ";" ARGS "${ARGS}")
execute_process(
  COMMAND "${TOOL}" ${ARGS}
  OUTPUT_VARIABLE output
  ERROR_VARIABLE errors
  RESULT_VARIABLE result)
if(NOT result STREQUAL "${STATUS}")
  message(FATAL_ERROR "quarn-dryrun ${ARGS}: exit status ${result}, expected ${STATUS}\nstderr:\n${errors}")
endif()
if(DEFINED STDERR AND NOT errors MATCHES "${STDERR}")
  message(FATAL_ERROR "quarn-dryrun ${ARGS}: stderr does not match \"${STDERR}\":\n${errors}")
endif()
if(STDOUT_EMPTY AND NOT output STREQUAL "")
  message(FATAL_ERROR "quarn-dryrun ${ARGS}: expected no output (nothing run), got:\n${output}")
endif()
if(DEFINED STDOUT_EMPTY AND NOT STDOUT_EMPTY AND output STREQUAL "")
  message(FATAL_ERROR "quarn-dryrun ${ARGS}: expected output, got none")
endif()
