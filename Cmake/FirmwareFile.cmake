# Runs the commands of Docs/FirmwareFile.md ("With EDK II's GenSec, GenFfs
# and GenFv") as they stand: GenSec makes the four sections of the driver's
# firmware file from the .efi, GenFfs the file, GenFv a volume holding it.
# The build's step for QuarnRuxelInterface.ffs and .fv, so the documented
# commands are the ones the build runs.
#
#   cmake -DDOC=<Docs/FirmwareFile.md> -DTREE=<edk2 tree> -DIMAGE=<driver.efi>
#         -DWORK=<folder> [-DOUT=<folder>] -P FirmwareFile.cmake
#
# The commands run from the repository root after a build. Here they run
# from a root folder of their own, WORK/root, whose build/ holds the EDK II
# tree and IMAGE as the repository's build/ does. The file and the volume
# are copied to OUT (default WORK) as QuarnRuxelInterface.ffs and .fv.
foreach(var DOC TREE IMAGE WORK)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "FirmwareFile.cmake needs -D${var}=...")
  endif()
  get_filename_component(${var} "${${var}}" ABSOLUTE)
endforeach()
if(NOT DEFINED OUT)
  set(OUT "${WORK}")
endif()
foreach(tool GenSec GenFfs GenFv)
  if(NOT EXISTS "${TREE}/BaseTools/Source/C/bin/${tool}")
    message(FATAL_ERROR "no ${tool} in ${TREE}: run scripts/fetch-edk2.sh, which builds EDK II's tools")
  endif()
endforeach()
if(NOT EXISTS "${IMAGE}")
  message(FATAL_ERROR "no driver image ${IMAGE} to package")
endif()

# The first shell block after the heading.
file(READ "${DOC}" text)
set(heading "## With EDK II's GenSec, GenFfs and GenFv")
string(FIND "${text}" "${heading}" at)
if(at LESS 0)
  message(FATAL_ERROR "${DOC} has no '${heading}'")
endif()
string(SUBSTRING "${text}" ${at} -1 text)
string(FIND "${text}" "\n```sh\n" open)
if(open LESS 0)
  message(FATAL_ERROR "${DOC}: no ```sh block after '${heading}'")
endif()
math(EXPR open "${open} + 7")
string(SUBSTRING "${text}" ${open} -1 text)
string(FIND "${text}" "\n```" close)
if(close LESS 0)
  message(FATAL_ERROR "${DOC}: the ```sh block after '${heading}' does not end")
endif()
string(SUBSTRING "${text}" 0 ${close} commands)

set(root "${WORK}/root")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${root}/build/edk2")
get_filename_component(release "${TREE}" NAME)
file(CREATE_LINK "${TREE}" "${root}/build/edk2/${release}" SYMBOLIC)
file(CREATE_LINK "${IMAGE}" "${root}/build/QuarnRuxelInterface.efi" SYMBOLIC)
execute_process(COMMAND bash -euo pipefail -c "${commands}" WORKING_DIRECTORY "${root}"
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status STREQUAL "0")
  message(FATAL_ERROR "the commands of ${DOC} failed (${status}):\n${commands}\n${output}")
endif()
foreach(name QuarnRuxelInterface.ffs QuarnRuxelInterface.fv)
  if(NOT EXISTS "${root}/build/${name}")
    message(FATAL_ERROR "the commands of ${DOC} made no build/${name}")
  endif()
  file(COPY_FILE "${root}/build/${name}" "${OUT}/${name}")
  file(SIZE "${OUT}/${name}" size)
  message("${OUT}/${name}: ${size} bytes")
endforeach()
