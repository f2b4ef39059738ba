# Copies the debug print level library into WORK with the level HOB's
# length check removed from its HOB walk; fails when the check is not
# there to remove.
#
#   cmake -DSOURCE=<Library/DebugPrintErrorLevelLib> -DWORK=<folder> -P ProofUnbounded.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(READ "${SOURCE}/DebugPrintErrorLevelLib.c" text)
set(check "(HobLength >= LEVEL_HOB_MINIMUM_LENGTH) &&")
string(FIND "${text}" "${check}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "DebugPrintErrorLevelLib.c has no '${check}' to remove")
endif()
string(REPLACE "${check}" "" text "${text}")
file(WRITE "${WORK}/DebugPrintErrorLevelLib.c" "${text}")
file(COPY "${SOURCE}/DebugPrintErrorLevelLibInternal.h" DESTINATION "${WORK}")
