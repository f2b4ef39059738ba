# UEFIExtract (Debian's uefitool-cli), a parser independent of EDK II, on
# the driver's firmware volume: its report must show one FFS2 volume
# holding one DXE driver file, named by the module's FILE_GUID and
# BASE_NAME, with the sections DXE dependency, PE32 image, UI and Version in
# that order, then free space; and UEFIExtract must report no problem with
# it. Base, size and CRC columns are not compared.
#
#   cmake -DFV=<file.fv> -DINF=<module.inf> -DWORK=<folder> -P UefiExtractCheck.cmake
foreach(var FV INF WORK)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "UefiExtractCheck.cmake needs -D${var}=...")
  endif()
endforeach()
find_program(extract UEFIExtract)
if(NOT extract)
  message(FATAL_ERROR "UEFIExtract was not found on PATH: it comes with Debian's uefitool-cli package; "
                      "run scripts/setup-debian.sh to install it")
endif()
file(STRINGS "${INF}" guid REGEX "^[ \t]*FILE_GUID[ \t]*=")
file(STRINGS "${INF}" name REGEX "^[ \t]*BASE_NAME[ \t]*=")
string(REGEX REPLACE ".*=[ \t]*" "" guid "${guid}")
string(REGEX REPLACE ".*=[ \t]*" "" name "${name}")
string(TOUPPER "${guid}" guid)

# UEFIExtract writes its report beside the image it reads.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(COPY_FILE "${FV}" "${WORK}/volume.fv")
execute_process(COMMAND ${extract} volume.fv report WORKING_DIRECTORY "${WORK}"
  RESULT_VARIABLE status OUTPUT_VARIABLE messages ERROR_VARIABLE messages)
# A volume on its own has no volume top file, and UEFIExtract always says so.
string(REPLACE "parse: not a single Volume Top File is found, the image may be corrupted" "" problems "${messages}")
string(STRIP "${problems}" problems)
if(NOT status STREQUAL "0" OR problems)
  message(FATAL_ERROR "UEFIExtract (${status}) reported on ${FV}:\n${messages}")
endif()

# Type | Subtype | name of each row, its depth as leading dashes.
file(STRINGS "${WORK}/volume.fv.report.txt" rows)
list(POP_FRONT rows header)
if(NOT header MATCHES "^ *Type +\\| +Subtype")
  message(FATAL_ERROR "${WORK}/volume.fv.report.txt is not a UEFIExtract report: '${header}'")
endif()
set(seen)
foreach(row IN LISTS rows)
  string(REGEX MATCHALL "[^|]+" columns "${row}")
  list(LENGTH columns count)
  if(count LESS 6)
    message(FATAL_ERROR "UEFIExtract report row '${row}' has fewer than 6 columns")
  endif()
  list(GET columns 0 type)
  list(GET columns 1 subtype)
  list(SUBLIST columns 5 -1 names)
  list(JOIN names "|" names)
  string(STRIP "${type}" type)
  string(STRIP "${subtype}" subtype)
  string(STRIP "${names}" names)
  string(REGEX REPLACE " +\\| +" " | " names "${names}")
  list(APPEND seen "${type} / ${subtype} / ${names}")
endforeach()
set(expected
  "Image / UEFI / UEFI image"
  "Volume / FFSv2 / - 8C8CE578-8A3D-4F1C-9935-896185C32DD3"
  "File / DXE driver / -- ${guid} | ${name}"
  "Section / DXE dependency / --- DXE dependency section"
  "Section / PE32 image / --- PE32 image section"
  "Section / UI / --- UI section"
  "Section / Version / --- Version section"
  "Free space /  / -- Volume free space")
if(NOT seen STREQUAL expected)
  list(JOIN seen "\n  " seen)
  list(JOIN expected "\n  " expected)
  message(FATAL_ERROR "UEFIExtract's view of ${FV}:\n  ${seen}\nexpected:\n  ${expected}")
endif()
message("UEFIExtract: one FFS2 volume, one DXE driver ${guid} ${name} with its four sections")
