# The images ImageReproducibleTest compares: the DEBUG image of the build's
# toolchain built by EDK II from fresh workspaces, in WORK/first, in
# WORK/second-tree-with-a-longer-path, and in WORK/first once more, copied
# to WORK/first.efi, WORK/second.efi and WORK/first-again.efi.
#
#   cmake -DTREE=<edk2 tree> -DSOURCE=<repository> -DWORK=<folder>
#         -DTOOLCHAIN=<tag> -DTARGET=<target> -P Reproducible.cmake
foreach(var TREE SOURCE WORK TOOLCHAIN TARGET)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "Reproducible.cmake needs -D${var}=...")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK}")
foreach(run "first:first" "second-tree-with-a-longer-path:second" "first:first-again")
  string(REPLACE ":" ";" run "${run}")
  list(GET run 0 folder)
  list(GET run 1 copy)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DTREE=${TREE} -DSOURCE=${SOURCE} -DWORK=${WORK}/${folder}
      -DTOOLCHAIN=${TOOLCHAIN} -DTARGET=${TARGET} -DJOBS=4 -P ${SOURCE}/Cmake/Edk2Build.cmake
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status STREQUAL "0")
    message(FATAL_ERROR "the build in ${WORK}/${folder} failed:\n${output}")
  endif()
  file(COPY_FILE "${WORK}/${folder}/QuarnRuxelInterface.efi" "${WORK}/${copy}.efi")
endforeach()
foreach(folder first second-tree-with-a-longer-path)
  file(REMOVE_RECURSE "${WORK}/${folder}")
endforeach()
message("${WORK}: first.efi, second.efi, first-again.efi")
