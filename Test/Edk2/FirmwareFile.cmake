# Packages a driver image with EDK II's own tools, as an integrator does
# outside EDK II's build: GenSec makes the four sections of the driver's
# firmware file, GenFfs the file, GenFv a firmware volume holding a file.
# The values come from the module's .inf (FILE_GUID, BASE_NAME,
# VERSION_STRING, [Depex]). The commands are those of
# Tools/FfsTool/README.md, run in WORK.
#
#   cmake -DTOOLS=<BaseTools/Source/C/bin> -DIMAGE=<driver.efi> -DINF=<module.inf>
#         -DWORK=<folder> [-DEXPECT_FFS=<file.ffs>] [-DVOLUME_FFS=<file.ffs>]
#         [-DEXPECT_FV=<file.fv>] -P FirmwareFile.cmake
#
# WORK/QuarnRuxelInterface.ffs is GenFfs's file. EXPECT_FFS is compared
# with it byte for byte. GenFv puts VOLUME_FFS (default: GenFfs's file)
# into WORK/QuarnRuxelInterface.fv, which is compared with EXPECT_FV
# byte for byte when that is given.
foreach(var TOOLS IMAGE INF WORK)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "FirmwareFile.cmake needs -D${var}=...")
  endif()
endforeach()
foreach(var TOOLS IMAGE INF WORK EXPECT_FFS VOLUME_FFS EXPECT_FV)
  if(DEFINED ${var})
    get_filename_component(${var} "${${var}}" ABSOLUTE)
  endif()
endforeach()
foreach(tool GenSec GenFfs GenFv)
  if(NOT EXISTS "${TOOLS}/${tool}")
    message(FATAL_ERROR "no ${TOOLS}/${tool}: run scripts/fetch-edk2.sh, which builds EDK II's tools")
  endif()
endforeach()
if(NOT EXISTS "${IMAGE}")
  message(FATAL_ERROR "no driver image ${IMAGE}")
endif()

# The module's values for the file, from its .inf.
file(READ "${INF}" inf)
foreach(key FILE_GUID BASE_NAME VERSION_STRING)
  if(NOT inf MATCHES "\n[ \t]*${key}[ \t]*=[ \t]*([^ \t\r\n]+)")
    message(FATAL_ERROR "${INF} sets no ${key}")
  endif()
  set(${key} "${CMAKE_MATCH_1}")
endforeach()
# The dependency section below is TRUE END (06 08), the one expression this
# script writes; GenSec takes the expression already encoded.
if(NOT inf MATCHES "\n\\[Depex\\][ \t]*\r?\n[ \t]*TRUE[ \t]*\r?\n")
  message(FATAL_ERROR "${INF}: this script writes only the dependency expression TRUE; its [Depex] differs")
endif()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
string(ASCII 6 8 depex)
file(WRITE "${WORK}/depex.bin" "${depex}")
if(NOT DEFINED VOLUME_FFS)
  set(VOLUME_FFS "${WORK}/${BASE_NAME}.ffs")
endif()
# GenFv's description of the volume: three 4 KiB blocks, erase polarity 1,
# memory-mapped, 16-byte alignment, every capability and status bit set.
file(WRITE "${WORK}/${BASE_NAME}Fv.inf" "[options]
EFI_BLOCK_SIZE = 0x1000
EFI_NUM_BLOCKS = 3
[attributes]
EFI_READ_DISABLED_CAP = TRUE
EFI_READ_ENABLED_CAP = TRUE
EFI_READ_STATUS = TRUE
EFI_WRITE_DISABLED_CAP = TRUE
EFI_WRITE_ENABLED_CAP = TRUE
EFI_WRITE_STATUS = TRUE
EFI_LOCK_CAP = TRUE
EFI_LOCK_STATUS = TRUE
EFI_STICKY_WRITE = TRUE
EFI_MEMORY_MAPPED = TRUE
EFI_ERASE_POLARITY = 1
EFI_READ_LOCK_CAP = TRUE
EFI_READ_LOCK_STATUS = TRUE
EFI_WRITE_LOCK_CAP = TRUE
EFI_WRITE_LOCK_STATUS = TRUE
EFI_FVB2_ALIGNMENT_16 = TRUE
[files]
EFI_FILE_NAME = ${VOLUME_FFS}
")

function(run)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${WORK}"
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  list(GET ARGN 0 tool)
  if(NOT status STREQUAL "0")
    message(FATAL_ERROR "${tool} failed (${status}):\n${output}")
  endif()
endfunction()

run("${TOOLS}/GenSec" -s EFI_SECTION_DXE_DEPEX -o depex.sec depex.bin)
run("${TOOLS}/GenSec" -s EFI_SECTION_PE32 -o pe32.sec "${IMAGE}")
run("${TOOLS}/GenSec" -s EFI_SECTION_USER_INTERFACE -n "${BASE_NAME}" -o ui.sec)
run("${TOOLS}/GenSec" -s EFI_SECTION_VERSION -n "${VERSION_STRING}" -j 0 -o version.sec)
run("${TOOLS}/GenFfs" -t EFI_FV_FILETYPE_DRIVER -g "${FILE_GUID}" -o "${BASE_NAME}.ffs"
    -i depex.sec -i pe32.sec -i ui.sec -i version.sec)
run("${TOOLS}/GenFv" -i "${BASE_NAME}Fv.inf" -o "${BASE_NAME}.fv")

# Byte for byte: the first differing offset, and the sizes.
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

if(DEFINED EXPECT_FFS)
  same("${EXPECT_FFS}" "${WORK}/${BASE_NAME}.ffs" "quarn-ffs's file and GenSec + GenFfs's")
endif()
if(DEFINED EXPECT_FV)
  same("${EXPECT_FV}" "${WORK}/${BASE_NAME}.fv" "quarn-ffs's volume and GenFv's")
endif()
message("GenFv's volume: ${WORK}/${BASE_NAME}.fv")
