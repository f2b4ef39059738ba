# Runs the commands of Tools/FfsTool/README.md ("With EDK II's GenSec,
# GenFfs and GenFv") as they stand: GenSec makes the four sections of the
# driver's firmware file from the .efi, GenFfs the file, GenFv a volume
# holding quarn-ffs's .ffs, described by the README's volume description.
#
#   cmake -DREADME=<Tools/FfsTool/README.md> -DTREE=<edk2 tree> -DBUILD=<build tree>
#         -DWORK=<folder> [-DIMAGE=<driver.efi>] -P FirmwareFile.cmake
#
# They run from a root folder of their own, WORK/root, whose build/ holds
# the EDK II tree and the build's .efi and .ffs, as the repository's build/
# does. The file is then compared with quarn-ffs's .ffs and the volume with
# quarn-ffs's .fv byte for byte; the first differing byte is named.
# IMAGE packages another image of the driver instead (EDK II's own build),
# with GenFfs's file in the volume in place of quarn-ffs's, and nothing to
# compare. Either way the volume is copied to WORK/QuarnRuxelInterface.fv.
foreach(var README TREE BUILD WORK)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "FirmwareFile.cmake needs -D${var}=...")
  endif()
  get_filename_component(${var} "${${var}}" ABSOLUTE)
endforeach()
if(DEFINED IMAGE)
  get_filename_component(IMAGE "${IMAGE}" ABSOLUTE)
endif()
foreach(tool GenSec GenFfs GenFv)
  if(NOT EXISTS "${TREE}/BaseTools/Source/C/bin/${tool}")
    message(FATAL_ERROR "no ${tool} in ${TREE}: run scripts/fetch-edk2.sh, which builds EDK II's tools")
  endif()
endforeach()

# The shell block after the heading, and the block after the volume
# description's name.
file(READ "${README}" text)
set(heading "### With EDK II's GenSec, GenFfs and GenFv")
function(code_block text after out)
  string(FIND "${text}" "${after}" at)
  if(at LESS 0)
    message(FATAL_ERROR "${README} has no '${after}'")
  endif()
  string(SUBSTRING "${text}" ${at} -1 text)
  string(FIND "${text}" "\n```" open)
  if(open LESS 0)
    message(FATAL_ERROR "${README}: no code block after '${after}'")
  endif()
  math(EXPR open "${open} + 1")
  string(SUBSTRING "${text}" ${open} -1 text)
  string(FIND "${text}" "\n" line)   # past the fence and its language
  math(EXPR line "${line} + 1")
  string(SUBSTRING "${text}" ${line} -1 text)
  string(FIND "${text}" "```" close)
  string(SUBSTRING "${text}" 0 ${close} text)
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
string(FIND "${text}" "${heading}" at)
if(at LESS 0)
  message(FATAL_ERROR "${README} has no '${heading}'")
endif()
string(SUBSTRING "${text}" ${at} -1 text)
code_block("${text}" "${heading}" commands)
code_block("${text}" "`QuarnRuxelInterfaceFv.inf`" description)

set(root "${WORK}/root")
set(out "${root}/build/genfv")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${root}/build/edk2" "${out}")
get_filename_component(release "${TREE}" NAME)
file(CREATE_LINK "${TREE}" "${root}/build/edk2/${release}" SYMBOLIC)
if(DEFINED IMAGE)
  file(CREATE_LINK "${IMAGE}" "${root}/build/QuarnRuxelInterface.efi" SYMBOLIC)
  file(CREATE_LINK "${out}/QuarnRuxelInterface.ffs" "${root}/build/QuarnRuxelInterface.ffs" SYMBOLIC)
else()
  foreach(name QuarnRuxelInterface.efi QuarnRuxelInterface.ffs)
    file(CREATE_LINK "${BUILD}/${name}" "${root}/build/${name}" SYMBOLIC)
  endforeach()
endif()
file(WRITE "${out}/QuarnRuxelInterfaceFv.inf" "${description}")
execute_process(COMMAND bash -euo pipefail -c "${commands}" WORKING_DIRECTORY "${root}"
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status STREQUAL "0")
  message(FATAL_ERROR "the README's commands failed (${status}):\n${commands}\n${output}")
endif()

# Byte for byte: the sizes, and the first differing byte.
function(same expected actual what)
  file(SIZE "${expected}" expectedSize)
  file(SIZE "${actual}" actualSize)
  file(READ "${expected}" expectedHex HEX)
  file(READ "${actual}" actualHex HEX)
  if(expectedHex STREQUAL actualHex)
    message("${what}: the same ${actualSize} bytes")
    return()
  endif()
  string(LENGTH "${expectedHex}" length)
  string(LENGTH "${actualHex}" actualLength)
  if(actualLength LESS length)
    set(length ${actualLength})
  endif()
  set(offset 0)
  set(a "(end)")
  set(b "(end)")
  while(offset LESS length)
    string(SUBSTRING "${expectedHex}" ${offset} 2 a)
    string(SUBSTRING "${actualHex}" ${offset} 2 b)
    if(NOT a STREQUAL b)
      break()
    endif()
    math(EXPR offset "${offset} + 2")
  endwhile()
  if(offset EQUAL length)
    set(a "(end)")
    set(b "(end)")
  endif()
  math(EXPR byte "${offset} / 2" OUTPUT_FORMAT HEXADECIMAL)
  message(FATAL_ERROR "${what}: ${expected} (${expectedSize} bytes) and ${actual} (${actualSize} bytes) "
                      "differ first at byte ${byte}: ${a} and ${b}")
endfunction()

if(NOT DEFINED IMAGE)
  same("${BUILD}/QuarnRuxelInterface.ffs" "${out}/QuarnRuxelInterface.ffs" "quarn-ffs's file and GenSec + GenFfs's")
  same("${BUILD}/QuarnRuxelInterface.fv" "${out}/QuarnRuxelInterface.fv"
       "quarn-ffs's volume and GenFv's of quarn-ffs's file")
endif()
configure_file("${out}/QuarnRuxelInterface.fv" "${WORK}/QuarnRuxelInterface.fv" COPYONLY)
message("GenFv's volume: ${WORK}/QuarnRuxelInterface.fv")
