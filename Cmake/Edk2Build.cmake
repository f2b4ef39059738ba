# Builds QuarnRuxelPkg with EDK II's `build`, as an integrator does: the
# package copied into a folder of its own on PACKAGES_PATH beside the EDK II
# tree, a workspace with its own Conf/, edksetup.sh sourced, then
# `build -p QuarnRuxelPkg/QuarnRuxelPkg.dsc`. The image is copied to
# WORK/QuarnRuxelInterface.efi. A failed build fails with EDK II's error lines.
#
#   cmake -DTREE=<edk2 tree> -DSOURCE=<repository> -DWORK=<folder>
#         -DTOOLCHAIN=GCC5|GCC|CLANGPDB|CLANGDWARF -DTARGET=DEBUG|RELEASE
#         [-DMASK=0x2F] [-DEDIT=<file>|<from>|<to>[|<file>|<from>|<to>]...] [-DEXPECT_ERROR=<regex>[;<regex>]...]
#         [-DEXPECT_WARNING=<regex>]
#         [-DPLATFORM=<folder>] [-DDSC=<dsc> -DPACKAGES=<folder>=<name>|...]
#         [-DIMAGES=<base name>|...] [-DFRESH=OFF]
#         [-DEXTRA=<build options>] [-DJOBS=n] -P Edk2Build.cmake
#
# EXTRA is added to `build`'s command line as it stands (`genc` generates
# the AutoGen files and compiles nothing).
#
# DSC builds that platform description instead (a path below one of the
# package folders), with the folders of PACKAGES copied beside the package
# under the names given. IMAGES names the images copied to WORK as
# <name>.efi, with the linker's map beside as <name>.map (default:
# QuarnRuxelInterface, none with DSC). With FRESH=OFF the workspace of an
# earlier run stays, and EDK II rebuilds only what changed.
#
# PLATFORM builds, in place of QuarnRuxelPkg.dsc, the platform of
# <folder>/PlatformPkg (copied beside the package): its Platform.dsc is
# Platform.dsc.in with the driver's component block from README.md, taken
# as a user copies it (the one fenced block that starts with [Components]),
# appended to its [Components]. EDK II's build report goes to
# WORK/report.txt.
#
# MASK edits PcdDebugPropertyMask in the driver's component block of the
# copied .dsc, since a value set there wins over `build --pcd`. EDIT
# replaces the text <from> by <to> in the copied package file <file> (a
# path inside the package; "\n" stands for a line break); the text must be
# there. Several such edits follow one another. EXPECT_ERROR turns the
# build into one that must fail: it passes when `build` fails with a line
# matching each regular expression of the list, and prints those lines.
#
# A linker warning fails a build that `build` itself finished, and the
# warning lines are shown; only the warnings that EDK II's own objects and
# link settings give every module of a release pass (the list below, each
# with its cause). EXPECT_WARNING turns the build into one that must fail so:
# it passes when a linker warning matching the regular expression is what
# fails it, and prints that line (a semicolon of the line is <semicolon> to
# the expression).
cmake_policy(VERSION 3.25)
foreach(var TREE SOURCE WORK TOOLCHAIN TARGET)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "Edk2Build.cmake needs -D${var}=...")
  endif()
endforeach()
if(NOT DEFINED JOBS)
  set(JOBS 4)
endif()
if(NOT EXISTS "${TREE}/edksetup.sh")
  message(FATAL_ERROR "no EDK II tree at ${TREE}: run scripts/fetch-edk2.sh")
endif()

if(NOT DEFINED FRESH)
  set(FRESH ON)
endif()
set(pkgs ${WORK}/pkgs)
set(package ${pkgs}/QuarnRuxelPkg)
if(FRESH)
  file(REMOVE_RECURSE "${WORK}")
endif()
file(MAKE_DIRECTORY "${package}" "${WORK}/Conf")
file(COPY "${SOURCE}/QuarnRuxelPkg.dec" "${SOURCE}/QuarnRuxelPkg.dsc"
          "${SOURCE}/Include" "${SOURCE}/Feature" "${SOURCE}/Library"
     DESTINATION "${package}")
foreach(conf tools_def target build_rule)
  configure_file("${TREE}/BaseTools/Conf/${conf}.template" "${WORK}/Conf/${conf}.txt" COPYONLY)
endforeach()

set(build_dsc QuarnRuxelPkg/QuarnRuxelPkg.dsc)
set(output Build/QuarnRuxelPkg)
set(report)
if(NOT DEFINED IMAGES)
  set(IMAGES QuarnRuxelInterface)
  if(DEFINED DSC)
    set(IMAGES)
  endif()
endif()
string(REPLACE "|" ";" IMAGES "${IMAGES}")
if(DEFINED DSC)
  string(REPLACE "|" ";" folders "${PACKAGES}")
  foreach(entry IN LISTS folders)
    if(NOT entry MATCHES "^(.+)=([A-Za-z0-9_]+)$")
      message(FATAL_ERROR "PACKAGES needs <folder>=<name>, not '${entry}'")
    endif()
    file(MAKE_DIRECTORY "${pkgs}/${CMAKE_MATCH_2}")
    file(COPY "${CMAKE_MATCH_1}/" DESTINATION "${pkgs}/${CMAKE_MATCH_2}")
  endforeach()
  set(build_dsc ${DSC})
  file(STRINGS "${pkgs}/${DSC}" line REGEX "^[ \t]*OUTPUT_DIRECTORY[ \t]*=")
  if(NOT line MATCHES "=[ \t]*([^ \t]+)")
    message(FATAL_ERROR "${DSC} sets no OUTPUT_DIRECTORY")
  endif()
  set(output ${CMAKE_MATCH_1})
endif()
if(DEFINED PLATFORM)
  file(COPY "${PLATFORM}/PlatformPkg" DESTINATION "${pkgs}")
  # One list element a line; the characters CMake's lists treat specially
  # are held as placeholders until a line is kept.
  file(READ "${SOURCE}/README.md" readme)
  string(REPLACE ";" "<semicolon>" readme "${readme}")
  string(REPLACE "[" "<open>" readme "${readme}")
  string(REPLACE "]" "<close>" readme "${readme}")
  string(REPLACE "\n" ";" readme "${readme}")
  set(blocks 0)
  set(fence OFF)
  set(first OFF)
  set(wanted OFF)
  set(block)
  foreach(line IN LISTS readme)
    string(STRIP "${line}" stripped)
    if(stripped MATCHES "^```")
      if(fence AND wanted)
        math(EXPR blocks "${blocks} + 1")
        set(components "${block}")
      endif()
      if(fence)
        set(fence OFF)
      else()
        set(fence ON)
      endif()
      set(first ON)
      set(wanted OFF)
      set(block)
    elseif(fence AND first)
      set(first OFF)
      if(stripped STREQUAL "<open>Components<close>")
        set(wanted ON)
      endif()
    elseif(fence)
      string(APPEND block "${line}\n")
    endif()
  endforeach()
  string(REPLACE "<semicolon>" ";" components "${components}")
  string(REPLACE "<open>" "[" components "${components}")
  string(REPLACE "<close>" "]" components "${components}")
  if(NOT blocks EQUAL 1)
    message(FATAL_ERROR "README.md has ${blocks} fenced blocks starting with [Components], not 1")
  endif()
  file(READ "${pkgs}/PlatformPkg/Platform.dsc.in" platform)
  file(WRITE "${pkgs}/PlatformPkg/Platform.dsc" "${platform}${components}")
  set(build_dsc PlatformPkg/Platform.dsc)
  set(output Build/Platform)
  set(report "-y '${WORK}/report.txt'")
endif()

if(DEFINED MASK)
  file(READ "${package}/QuarnRuxelPkg.dsc" dsc)
  set(pattern "(gEfiMdePkgTokenSpaceGuid\\.PcdDebugPropertyMask\\|)0x[0-9A-Fa-f]+")
  if(NOT dsc MATCHES "${pattern}")
    message(FATAL_ERROR "QuarnRuxelPkg.dsc sets no PcdDebugPropertyMask to edit")
  endif()
  string(REGEX REPLACE "${pattern}" "\\1${MASK}" dsc "${dsc}")
  file(WRITE "${package}/QuarnRuxelPkg.dsc" "${dsc}")
endif()

if(DEFINED EDIT)
  string(REPLACE "\\n" "\n" edit "${EDIT}")
  string(REPLACE "|" ";" edit "${edit}")
  list(LENGTH edit parts)
  math(EXPR odd "${parts} % 3")
  if(parts EQUAL 0 OR NOT odd EQUAL 0)
    message(FATAL_ERROR "EDIT needs <file>|<from>|<to>, one or more, not '${EDIT}'")
  endif()
  while(edit)
    list(POP_FRONT edit edited from to)
    file(READ "${package}/${edited}" text)
    string(FIND "${text}" "${from}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "EDIT: ${edited} has no '${from}' to replace")
    endif()
    string(REPLACE "${from}" "${to}" text "${text}")
    file(WRITE "${package}/${edited}" "${text}")
  endwhile()
endif()

set(command
  "export WORKSPACE='${WORK}' PACKAGES_PATH='${TREE}:${pkgs}' EDK_TOOLS_PATH='${TREE}/BaseTools' CONF_PATH='${WORK}/Conf' CLANG_BIN=/usr/lib/llvm-14/bin/ && cd '${TREE}' && . ./edksetup.sh >/dev/null && cd '${WORK}' && build -p ${build_dsc} -a X64 -t ${TOOLCHAIN} -b ${TARGET} -n ${JOBS} ${report} ${EXTRA}")
execute_process(COMMAND bash -c "${command}"
  RESULT_VARIABLE status
  OUTPUT_FILE "${WORK}/build.log"
  ERROR_FILE "${WORK}/build.log")
# EDK II's own error lines: its "error NNNN:" reports and the compiler's and
# linker's; the end of the log when there is none.
file(STRINGS "${WORK}/build.log" errors
  REGEX "error [0-9A-F]+:|[Ee]rror:|[Ee]rror [0-9]+$|multiple definition|undefined reference|not found|No such file")
if(NOT errors)
  file(STRINGS "${WORK}/build.log" errors)
  list(LENGTH errors count)
  if(count GREATER 20)
    math(EXPR first "${count} - 20")
    list(SUBLIST errors ${first} 20 errors)
  endif()
endif()
list(JOIN errors "\n" errors)
if(DEFINED EXPECT_ERROR)
  if(status STREQUAL "0")
    message(FATAL_ERROR "EDK II's build succeeded; expected it to fail with '${EXPECT_ERROR}'")
  endif()
  set(expected)
  foreach(regex IN LISTS EXPECT_ERROR)
    file(STRINGS "${WORK}/build.log" lines REGEX "${regex}")
    if(NOT lines)
      message(FATAL_ERROR "EDK II's build failed (${status}), but with no line matching '${regex}'; "
        "log: ${WORK}/build.log\n${errors}")
    endif()
    list(APPEND expected ${lines})
  endforeach()
  list(JOIN expected "\n" expected)
  message("EDK II's build failed as expected:\n${expected}")
  return()
endif()
if(NOT status STREQUAL "0")
  message(FATAL_ERROR "EDK II's build failed (${status}); log: ${WORK}/build.log\n${errors}")
endif()

# The linker warnings of the build: GNU ld's, ld.lld's and lld-link's. What
# EDK II gives every module of a release, whatever the platform's options,
# is known by the tree's name (edk2-<release>):
# - 2022.11, GCC5: BaseIoLibIntrinsic's X64/IoFifo.nasm object carries no
#   .note.GNU-stack section, and EDK II's GCC link (its GccBase.lds) puts
#   code and data into one RWX segment of the ELF .dll that GenFw converts
#   (the platform test's OtherDxe, which has no build options, shows it
#   too). The platform test's VmgExit.obj is an EDK II NASM object as well.
# - 2025.02, GCC: BaseMemoryLibRepStr's X64/IsZeroBuffer.nasm object, the
#   same note.
get_filename_component(tree_name "${TREE}" NAME)
set(known_warnings)
if(tree_name STREQUAL "edk2-2022.11")
  set(known_warnings
    "/ld: warning: (IoFifo|VmgExit)\\.obj: missing \\.note\\.GNU-stack section implies executable stack$"
    "/ld: warning: [^ ]+\\.dll has a LOAD segment with RWX permissions$")
elseif(tree_name STREQUAL "edk2-2025.02")
  set(known_warnings "/ld: warning: IsZeroBuffer\\.obj: missing \\.note\\.GNU-stack section implies executable stack$")
endif()
# One list element a line; a semicolon of a line is held as a placeholder
# until the line is shown.
file(READ "${WORK}/build.log" log)
string(REPLACE ";" "<semicolon>" log "${log}")
string(REPLACE "\n" ";" warnings "${log}")
list(FILTER warnings INCLUDE REGEX "(^|[ /])(ld|ld\\.bfd|ld\\.lld|lld-link): warning: ")
set(unexpected)
foreach(warning IN LISTS warnings)
  set(known OFF)
  foreach(pattern IN LISTS known_warnings)
    if(warning MATCHES "${pattern}")
      set(known ON)
    endif()
  endforeach()
  if(NOT known)
    list(APPEND unexpected "${warning}")
  endif()
endforeach()
if(DEFINED EXPECT_WARNING)
  set(expected "${unexpected}")
  list(FILTER expected INCLUDE REGEX "${EXPECT_WARNING}")
  if(NOT expected)
    list(JOIN unexpected "\n" unexpected)
    string(REPLACE "<semicolon>" ";" unexpected "${unexpected}")
    message(FATAL_ERROR "EDK II's build linked without a linker warning matching '${EXPECT_WARNING}'; "
      "log: ${WORK}/build.log\n${unexpected}")
  endif()
  list(JOIN expected "\n" expected)
  string(REPLACE "<semicolon>" ";" expected "${expected}")
  message("EDK II's build failed on a linker warning as expected:\n${expected}")
  return()
endif()
if(unexpected)
  list(LENGTH unexpected count)
  list(JOIN unexpected "\n" unexpected)
  string(REPLACE "<semicolon>" ";" unexpected "${unexpected}")
  message(FATAL_ERROR "EDK II's build linked with ${count} linker warning(s); log: ${WORK}/build.log\n${unexpected}")
endif()
set(built "${WORK}/${output}/${TARGET}_${TOOLCHAIN}/X64")
foreach(name IN LISTS IMAGES)
  set(image "${built}/${name}.efi")
  if(NOT EXISTS "${image}")
    message(FATAL_ERROR "EDK II's build made no ${image}")
  endif()
  file(GLOB_RECURSE maps "${built}/*.map")
  list(FILTER maps INCLUDE REGEX "/DEBUG/${name}\\.map$")
  list(LENGTH maps count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "EDK II's build made ${count} maps ${name}.map below ${built}, not 1")
  endif()
  configure_file("${image}" "${WORK}/${name}.efi" COPYONLY)
  configure_file("${maps}" "${WORK}/${name}.map" COPYONLY)
  file(SIZE "${image}" size)
  message("EDK II ${TOOLCHAIN} ${TARGET}${MASK}: ${WORK}/${name}.efi, ${size} bytes")
endforeach()
