# Checks the names of every CTest test of a test tree as `ctest -N` lists
# them: each at most LIMIT characters, none carrying GoogleTest's dump of a
# parameter value ("# GetParam() = ..."), and no test executable left
# unbuilt, whose names could not be seen.
#
#   cmake -DCTEST=<ctest> -DTREE=<test tree> -DSCRATCH=<empty folder>
#         -DLIMIT=<characters> -P CheckTestNames.cmake
#
# ctest writes Testing/Temporary/LastTest.log into the tree it lists, even
# for -N, and the tree being checked is usually the one a running ctest is
# logging into. So the CTestTestfile.cmake files are copied, folder for
# folder, into SCRATCH and listed there; the discovered GoogleTest lists
# they include are named by absolute path and read where they are.
foreach(var CTEST TREE SCRATCH LIMIT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "CheckTestNames.cmake needs -D${var}=...")
  endif()
endforeach()

file(REMOVE_RECURSE "${SCRATCH}")
set(pending ".")
while(pending)
  list(POP_FRONT pending dir)
  set(testfile "${TREE}/${dir}/CTestTestfile.cmake")
  if(NOT EXISTS "${testfile}")
    message(FATAL_ERROR "${testfile} does not exist: configure the tree first")
  endif()
  file(COPY "${testfile}" DESTINATION "${SCRATCH}/${dir}")
  file(STRINGS "${testfile}" subdirs REGEX "^subdirs\\(")
  foreach(line IN LISTS subdirs)
    string(REGEX REPLACE "^subdirs\\(\"([^\"]+)\"\\)$" "\\1" sub "${line}")
    list(APPEND pending "${dir}/${sub}")
  endforeach()
endwhile()

execute_process(COMMAND "${CTEST}" -N
  WORKING_DIRECTORY "${SCRATCH}"
  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "ctest -N failed (${status}): ${errors}")
endif()

string(REGEX REPLACE "\n$" "" listing "${listing}")
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(count 0)
set(bad 0)
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^ *Test +#[0-9]+: (.*)$")
    continue()
  endif()
  set(name "${CMAKE_MATCH_1}")
  math(EXPR count "${count} + 1")
  string(LENGTH "${name}" length)
  set(faults)
  if(length GREATER LIMIT)
    list(APPEND faults "${length} characters, more than ${LIMIT}")
  endif()
  if(name MATCHES "GetParam\\(\\)")
    list(APPEND faults "carries a parameter value dump")
  endif()
  if(name MATCHES "_NOT_BUILT$")
    list(APPEND faults "a test executable not built: its test names are unknown")
  endif()
  if(faults)
    math(EXPR bad "${bad} + 1")
    list(JOIN faults "; " faults)
    message("${name}\n  -> ${faults}")
  endif()
endforeach()

if(count EQUAL 0)
  message(FATAL_ERROR "ctest -N listed no tests in ${TREE}")
endif()
if(bad GREATER 0)
  message(FATAL_ERROR "${bad} of ${count} test names break the rules above")
endif()
message("${count} test names, each at most ${LIMIT} characters, none with a value dump")
