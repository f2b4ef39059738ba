# Builds OVMF (OvmfPkg/OvmfPkgX64.dsc of the EDK II tree) with the driver in
# it, as an integrator adds it: the README's component block appended to the
# platform .dsc's [Components] section and the README's FDF line put into
# the DXE firmware volume [FV.DXEFV], both in copies of OVMF's files. The
# test PEIM that leaves the debug level HOB (LevelHobPei/) goes in beside
# it, into the PEI firmware volume [FV.PEIFV], as a platform's PEI code.
# Then EDK II's `build` with a build report, and the report's check that the
# package's DebugLib, SerialPortLib and DebugPrintErrorLevelLib are linked
# into the driver and into no other module.
#
#   cmake -DTREE=<edk2 tree> -DSOURCE=<repository> -DWORK=<folder> [-DJOBS=n]
#         [-DDROP=<library class>] [-DLEVEL_HOB_DATA_SIZE=<n> [-DLEVEL_HOB_MASK=<mask>]]
#         [-DOUT=<folder>] [-DEXPECT=<regex>] -P OvmfBuild.cmake
#
# WORK is the workspace and stays between runs, so a rerun rebuilds only what
# changed. The firmware lands in OUT/OVMF_CODE.fd and OUT/OVMF_VARS.fd (OUT
# is WORK unless given). DROP removes that class's line from the block's
# <LibraryClasses>, as a careless copy would. LEVEL_HOB_DATA_SIZE and
# LEVEL_HOB_MASK set the PEIM's PcdLevelHobDataSize and PcdLevelHobMask in
# its component block; without them it keeps its package defaults (no HOB).
# With EXPECT the run passes only when the build or the report's check fails
# with a message matching EXPECT.
foreach(var TREE SOURCE WORK)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "OvmfBuild.cmake needs -D${var}=...")
  endif()
endforeach()
if(NOT DEFINED JOBS)
  set(JOBS 4)
endif()
if(NOT DEFINED OUT)
  set(OUT "${WORK}")
endif()
if(DEFINED LEVEL_HOB_MASK AND NOT DEFINED LEVEL_HOB_DATA_SIZE)
  message(FATAL_ERROR "OvmfBuild.cmake: LEVEL_HOB_MASK needs LEVEL_HOB_DATA_SIZE")
endif()
if(NOT EXISTS "${TREE}/OvmfPkg/OvmfPkgX64.dsc")
  message(FATAL_ERROR "no OvmfPkg in the EDK II tree ${TREE}: run scripts/fetch-edk2.sh --platform")
endif()

# Fails the run, or, with EXPECT, passes it when the message matches.
if(DEFINED DROP)
  set(change "${DROP} dropped from the block")
elseif(DEFINED LEVEL_HOB_DATA_SIZE)
  set(change "the level HOB PEIM's PcdLevelHobDataSize ${LEVEL_HOB_DATA_SIZE}")
else()
  set(change "the README's block as it is")
endif()
function(quarn_fail text)
  if(DEFINED EXPECT)
    if(text MATCHES "${EXPECT}")
      message("OVMF build failed as expected (${change}):\n${text}")
      return()
    endif()
    message(FATAL_ERROR "OVMF build failed, but not with '${EXPECT}':\n${text}")
  endif()
  message(FATAL_ERROR "${text}")
endfunction()

# The lines of the README's one fenced block whose first line is `first`
# (compared without surrounding blanks), the first line left out when
# `skip_first` is set: the component block.
function(quarn_readme_block out readme first skip_first)
  file(STRINGS "${readme}" lines)
  set(blocks 0)
  set(inside OFF)
  set(wanted OFF)
  set(fresh OFF)
  set(result)
  foreach(line IN LISTS lines)
    string(STRIP "${line}" stripped)
    if(stripped MATCHES "^```")
      if(inside)
        set(inside OFF)
        set(wanted OFF)
      else()
        set(inside ON)
        set(fresh ON)
      endif()
      continue()
    endif()
    if(inside AND fresh)
      set(fresh OFF)
      if(stripped STREQUAL "${first}")
        set(wanted ON)
        math(EXPR blocks "${blocks} + 1")
        if(skip_first)
          continue()
        endif()
      endif()
    endif()
    if(wanted)
      list(APPEND result "${line}")
    endif()
  endforeach()
  if(NOT blocks EQUAL 1)
    message(FATAL_ERROR "${readme} has ${blocks} fenced blocks starting with '${first}', not 1")
  endif()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

set(readme ${SOURCE}/README.md)
quarn_readme_block(block "${readme}" "[Components]" ON)
# The FDF block: the one fenced block with an INF line of the driver.
file(STRINGS "${readme}" readme_lines)
set(fdf_lines)
set(fdf_blocks 0)
set(inside OFF)
foreach(line IN LISTS readme_lines)
  string(STRIP "${line}" stripped)
  if(stripped MATCHES "^```")
    if(inside AND current MATCHES "(^|;)INF +QuarnRuxelPkg/Feature/QuarnRuxelInterfaceDxe/QuarnRuxelInterfaceDxe\\.inf")
      set(fdf_lines "${current}")
      math(EXPR fdf_blocks "${fdf_blocks} + 1")
    endif()
    if(inside)
      set(inside OFF)
    else()
      set(inside ON)
      set(current)
    endif()
  elseif(inside)
    list(APPEND current "${stripped}")
  endif()
endforeach()
if(NOT fdf_blocks EQUAL 1)
  message(FATAL_ERROR "${readme} has ${fdf_blocks} fenced blocks with the driver's FDF INF line, not 1")
endif()
if(DEFINED DROP)
  set(kept)
  set(dropped 0)
  foreach(line IN LISTS block)
    if(line MATCHES "^[ \t]*${DROP}\\|")
      math(EXPR dropped "${dropped} + 1")
    else()
      list(APPEND kept "${line}")
    endif()
  endforeach()
  if(NOT dropped EQUAL 1)
    message(FATAL_ERROR "the README's block maps ${DROP} ${dropped} times, not once")
  endif()
  set(block "${kept}")
endif()

list(JOIN block "\n" block_text)
list(JOIN fdf_lines "\n" fdf_text)

set(platform ${WORK}/platform/OvmfPkg)
set(pkgs ${WORK}/pkgs)
file(MAKE_DIRECTORY "${platform}" "${WORK}/Conf")
# The platform folder is OVMF's own but for the two edited files: the rest
# are links into the tree, so the files' relative !include lines resolve.
file(GLOB entries RELATIVE "${TREE}/OvmfPkg" "${TREE}/OvmfPkg/*")
foreach(entry IN LISTS entries)
  if(NOT entry MATCHES "^OvmfPkgX64\\.(dsc|fdf)$" AND NOT IS_SYMLINK "${platform}/${entry}")
    file(CREATE_LINK "${TREE}/OvmfPkg/${entry}" "${platform}/${entry}" SYMBOLIC)
  endif()
endforeach()

# A file written only when its contents change, so that `build` sees the
# old time stamp on a rerun.
function(quarn_write_if_changed path text)
  file(WRITE "${path}.new" "${text}")
  file(COPY_FILE "${path}.new" "${path}" ONLY_IF_DIFFERENT)
  file(REMOVE "${path}.new")
endfunction()

# OVMF's files end every line in CR LF. file(READ) drops the CRs, so each
# file is checked to be CR LF throughout (its size is the text's length plus
# one byte per line) and written back with CR LF, the copied lines included.
function(quarn_read_crlf out path)
  file(READ "${path}" text)
  file(SIZE "${path}" size)
  string(LENGTH "${text}" length)
  string(REGEX MATCHALL "\n" ends "${text}")
  list(LENGTH ends count)
  math(EXPR crlf_size "${length} + ${count}")
  if(NOT size EQUAL crlf_size)
    message(FATAL_ERROR "${path} does not end every line in CR LF")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(quarn_write_crlf path text)
  string(REPLACE "\n" "\r\n" text "${text}")
  quarn_write_if_changed("${path}" "${text}")
endfunction()

quarn_read_crlf(dsc "${TREE}/OvmfPkg/OvmfPkgX64.dsc")
string(REGEX MATCHALL "\n\\[[^]\r\n]*\\]" sections "${dsc}")
list(GET sections -1 last)
if(NOT last STREQUAL "\n[Components]")
  message(FATAL_ERROR "OvmfPkgX64.dsc no longer ends with its [Components] section (last: ${last})")
endif()
if(NOT dsc MATCHES "\n$")
  string(APPEND dsc "\n")
endif()
# The test PEIM's component, with its build settings when given.
set(peim_inf QuarnRuxelTestPkg/LevelHobPei/QuarnLevelHobPei.inf)
set(peim_block "  ${peim_inf}")
if(DEFINED LEVEL_HOB_DATA_SIZE)
  string(APPEND peim_block " {\n    <PcdsFixedAtBuild>\n"
    "      gQuarnRuxelTestPkgTokenSpaceGuid.PcdLevelHobDataSize|${LEVEL_HOB_DATA_SIZE}\n")
  if(DEFINED LEVEL_HOB_MASK)
    string(APPEND peim_block "      gQuarnRuxelTestPkgTokenSpaceGuid.PcdLevelHobMask|${LEVEL_HOB_MASK}\n")
  endif()
  string(APPEND peim_block "  }")
endif()
quarn_write_crlf("${platform}/OvmfPkgX64.dsc" "${dsc}\n${block_text}\n${peim_block}\n")

# `text` with `lines` put at the end of the FDF's `section`, before the
# section after it.
function(quarn_fdf_append out text section lines)
  string(FIND "${text}" "\n[${section}]" start)
  if(start LESS 0)
    message(FATAL_ERROR "OvmfPkgX64.fdf has no [${section}] section")
  endif()
  math(EXPR after "${start} + 1")
  string(SUBSTRING "${text}" ${after} -1 rest)
  string(FIND "${rest}" "\n[" next)
  if(next LESS 0)
    message(FATAL_ERROR "OvmfPkgX64.fdf has no section after [${section}]")
  endif()
  math(EXPR end "${after} + ${next} + 1")
  string(SUBSTRING "${text}" 0 ${end} head)
  string(SUBSTRING "${text}" ${end} -1 tail)
  set(${out} "${head}${lines}\n\n${tail}" PARENT_SCOPE)
endfunction()

quarn_read_crlf(fdf "${TREE}/OvmfPkg/OvmfPkgX64.fdf")
quarn_fdf_append(fdf "${fdf}" "FV.PEIFV" "INF  ${peim_inf}")
quarn_fdf_append(fdf "${fdf}" "FV.DXEFV" "${fdf_text}")
quarn_write_crlf("${platform}/OvmfPkgX64.fdf" "${fdf}")

# The package as an integrator puts it beside the platform. Copies keep
# their sources' time stamps, so unchanged files rebuild nothing.
# The test PEIM goes into a copy of the tests' package, whose .dec declares
# its settings.
file(REMOVE_RECURSE "${pkgs}")
file(MAKE_DIRECTORY "${pkgs}/QuarnRuxelPkg" "${pkgs}/QuarnRuxelTestPkg")
file(COPY "${SOURCE}/QuarnRuxelPkg.dec" "${SOURCE}/QuarnRuxelPkg.dsc"
          "${SOURCE}/Include" "${SOURCE}/Feature" "${SOURCE}/Library"
     DESTINATION "${pkgs}/QuarnRuxelPkg")
file(COPY "${SOURCE}/Test/QuarnRuxelTestPkg/QuarnRuxelTestPkg.dec" "${SOURCE}/Test/QuarnRuxelTestPkg/Include"
          "${SOURCE}/Test/OvmfPlatform/LevelHobPei"
     DESTINATION "${pkgs}/QuarnRuxelTestPkg")
foreach(conf tools_def target build_rule)
  configure_file("${TREE}/BaseTools/Conf/${conf}.template" "${WORK}/Conf/${conf}.txt" COPYONLY)
endforeach()

# BaseTools' Python writes no bytecode into the shared EDK II tree.
# platform/ comes first on PACKAGES_PATH, so OvmfPkg/OvmfPkgX64.dsc and
# the FLASH_DEFINITION OvmfPkg/OvmfPkgX64.fdf name the edited copies.
set(report ${WORK}/report.txt)
file(REMOVE "${report}")
set(command
  "export PYTHONDONTWRITEBYTECODE=1 WORKSPACE='${WORK}' PACKAGES_PATH='${WORK}/platform:${TREE}:${pkgs}' EDK_TOOLS_PATH='${TREE}/BaseTools' CONF_PATH='${WORK}/Conf' && cd '${TREE}' && . ./edksetup.sh >/dev/null && cd '${WORK}' && build -p OvmfPkg/OvmfPkgX64.dsc -a X64 -t GCC5 -b DEBUG -n ${JOBS} -D FD_SIZE_4MB -y '${report}'")
string(TIMESTAMP started "%s")
execute_process(COMMAND bash -c "${command}"
  RESULT_VARIABLE status
  OUTPUT_FILE "${WORK}/build.log"
  ERROR_FILE "${WORK}/build.log")
string(TIMESTAMP finished "%s")
math(EXPR seconds "${finished} - ${started}")
if(NOT status STREQUAL "0")
  file(STRINGS "${WORK}/build.log" errors REGEX "[Ee]rror|multiple definition|undefined reference")
  list(JOIN errors "\n" errors)
  quarn_fail("EDK II's build of OVMF failed (${status}) after ${seconds} s; log: ${WORK}/build.log\n${errors}")
  return()
endif()

# What the driver must link: the <LibraryClasses> of its component block in
# the package's own QuarnRuxelPkg.dsc, which the README's block copies.
file(STRINGS "${SOURCE}/QuarnRuxelPkg.dsc" package_lines)
set(expected_classes)
set(inside OFF)
foreach(line IN LISTS package_lines)
  if(line MATCHES "QuarnRuxelInterfaceDxe\\.inf *{")
    set(inside ON)
  elseif(inside AND line MATCHES "^ *}")
    break()
  elseif(inside AND line MATCHES "^ *([A-Za-z0-9]+)\\|([^ #]+\\.inf)")
    list(APPEND expected_classes ${CMAKE_MATCH_1})
    set(expected_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
  endif()
endforeach()
if(NOT expected_classes)
  message(FATAL_ERROR "QuarnRuxelPkg.dsc maps no library class in the driver's component block")
endif()

# The report has one section per module, from `Module Summary` on. Its
# Library part lists each instance as the .inf path (wrapped at 120
# columns) followed by `{Class: ...}`.
file(READ "${report}" text)
string(REPLACE "\r" "" text "${text}")
# Brackets and semicolons would change how CMake splits the list.
string(REGEX REPLACE "[][;\\]" "_" text "${text}")
string(REPLACE "\nModule Summary\n" ";" text "${text}")
list(POP_FRONT text)
set(problems)
set(driver_modules 0)
set(own_debuglib 0)
foreach(module IN LISTS text)
  string(REGEX MATCH "Module INF Path: *([^\n]*)" ignore "${module}")
  set(inf "${CMAKE_MATCH_1}")
  string(FIND "${module}" "\nLibrary\n" at)
  if(at LESS 0)
    continue()
  endif()
  string(SUBSTRING "${module}" ${at} -1 libraries)
  string(REGEX REPLACE "\n<-+>.*" "" libraries "${libraries}")
  string(REGEX REPLACE "^\nLibrary\n-+\n" "" libraries "${libraries}")
  string(REPLACE "\n" "" libraries "${libraries}")
  string(REPLACE "}" ";" libraries "${libraries}")
  set(ours)
  foreach(class IN LISTS expected_classes)
    set(linked_${class})
  endforeach()
  foreach(entry IN LISTS libraries)
    if(entry MATCHES "^(.*)\\{([A-Za-z0-9]+):")
      set(path "${CMAKE_MATCH_1}")
      set(class "${CMAKE_MATCH_2}")
      set(linked_${class} "${path}")
      if(path MATCHES "/QuarnRuxelPkg/Library/${class}/${class}\\.inf$")
        list(APPEND ours ${class})
      elseif(class STREQUAL "DebugLib")
        math(EXPR own_debuglib "${own_debuglib} + 1")
      endif()
    endif()
  endforeach()
  list(FILTER ours INCLUDE REGEX "^(DebugLib|SerialPortLib|DebugPrintErrorLevelLib)$")
  list(SORT ours)
  if(inf MATCHES "QuarnRuxelInterfaceDxe\\.inf$")
    math(EXPR driver_modules "${driver_modules} + 1")
    foreach(class IN LISTS expected_classes)
      if(NOT linked_${class})
        list(APPEND problems "the driver links no ${class}, where QuarnRuxelPkg.dsc maps ${expected_${class}}")
      elseif(NOT linked_${class} MATCHES "/${expected_${class}}$")
        list(APPEND problems "the driver links ${linked_${class}} as ${class}, not ${expected_${class}} as QuarnRuxelPkg.dsc maps it")
      endif()
    endforeach()
  elseif(ours)
    list(JOIN ours ", " ours)
    list(APPEND problems "${inf} links the package's ${ours}, not the platform's own")
  endif()
endforeach()
if(NOT driver_modules EQUAL 1)
  list(APPEND problems "the report lists the driver ${driver_modules} times, not once")
endif()
if(own_debuglib EQUAL 0)
  list(APPEND problems "no other module of the report links a DebugLib")
endif()
if(problems)
  list(JOIN problems "\n  " problems)
  quarn_fail("EDK II's build report ${report}:\n  ${problems}")
  return()
endif()
message("build report: the package's DebugLib, SerialPortLib and DebugPrintErrorLevelLib in the driver alone; ${own_debuglib} other modules link a DebugLib of the platform's")

if(DEFINED EXPECT)
  message(FATAL_ERROR "OVMF built and its report passed with ${change}; expected a failure matching '${EXPECT}'")
endif()
set(fv ${WORK}/Build/OvmfX64/DEBUG_GCC5/FV)
foreach(fd OVMF_CODE OVMF_VARS)
  if(NOT EXISTS "${fv}/${fd}.fd")
    quarn_fail("EDK II's build made no ${fv}/${fd}.fd")
    return()
  endif()
  file(MAKE_DIRECTORY "${OUT}")
  file(COPY_FILE "${fv}/${fd}.fd" "${OUT}/${fd}.fd")
endforeach()
message("OVMF with the driver built in ${seconds} s (${change}): ${OUT}/OVMF_CODE.fd; report ${report}")
