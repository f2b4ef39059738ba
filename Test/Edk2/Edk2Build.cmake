# Builds QuarnRuxelPkg with EDK II's `build`, as an integrator does: the
# package copied into a folder of its own on PACKAGES_PATH beside the EDK II
# tree, a workspace with its own Conf/, edksetup.sh sourced, then
# `build -p QuarnRuxelPkg/QuarnRuxelPkg.dsc`. The image is copied to
# WORK/QuarnRuxelInterface.efi. A failed build fails with EDK II's error lines.
#
#   cmake -DTREE=<edk2 tree> -DSOURCE=<repository> -DWORK=<folder>
#         -DTOOLCHAIN=GCC5|CLANGPDB|CLANGDWARF -DTARGET=DEBUG|RELEASE
#         [-DMASK=0x2F] [-DJOBS=n] -P Edk2Build.cmake
#
# MASK edits PcdDebugPropertyMask in the driver's component block of the
# copied .dsc, since a value set there wins over `build --pcd`.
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

set(pkgs ${WORK}/pkgs)
set(package ${pkgs}/QuarnRuxelPkg)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${package}" "${WORK}/Conf")
file(COPY "${SOURCE}/QuarnRuxelPkg.dec" "${SOURCE}/QuarnRuxelPkg.dsc"
          "${SOURCE}/Include" "${SOURCE}/Feature" "${SOURCE}/Library"
     DESTINATION "${package}")
foreach(conf tools_def target build_rule)
  configure_file("${TREE}/BaseTools/Conf/${conf}.template" "${WORK}/Conf/${conf}.txt" COPYONLY)
endforeach()

if(DEFINED MASK)
  file(READ "${package}/QuarnRuxelPkg.dsc" dsc)
  set(pattern "(gEfiMdePkgTokenSpaceGuid\\.PcdDebugPropertyMask\\|)0x[0-9A-Fa-f]+")
  if(NOT dsc MATCHES "${pattern}")
    message(FATAL_ERROR "QuarnRuxelPkg.dsc sets no PcdDebugPropertyMask to edit")
  endif()
  string(REGEX REPLACE "${pattern}" "\\1${MASK}" dsc "${dsc}")
  file(WRITE "${package}/QuarnRuxelPkg.dsc" "${dsc}")
endif()

set(command
  "export WORKSPACE='${WORK}' PACKAGES_PATH='${TREE}:${pkgs}' EDK_TOOLS_PATH='${TREE}/BaseTools' CONF_PATH='${WORK}/Conf' CLANG_BIN=/usr/lib/llvm-14/bin/ && cd '${TREE}' && . ./edksetup.sh >/dev/null && cd '${WORK}' && build -p QuarnRuxelPkg/QuarnRuxelPkg.dsc -a X64 -t ${TOOLCHAIN} -b ${TARGET} -n ${JOBS}")
execute_process(COMMAND bash -c "${command}"
  RESULT_VARIABLE status
  OUTPUT_FILE "${WORK}/build.log"
  ERROR_FILE "${WORK}/build.log")
if(NOT status STREQUAL "0")
  file(STRINGS "${WORK}/build.log" errors REGEX "[Ee]rror|multiple definition|undefined reference")
  list(JOIN errors "\n" errors)
  message(FATAL_ERROR "EDK II's build failed (${status}); log: ${WORK}/build.log\n${errors}")
endif()
set(image "${WORK}/Build/QuarnRuxelPkg/${TARGET}_${TOOLCHAIN}/X64/QuarnRuxelInterface.efi")
if(NOT EXISTS "${image}")
  message(FATAL_ERROR "EDK II's build made no ${image}")
endif()
configure_file("${image}" "${WORK}/QuarnRuxelInterface.efi" COPYONLY)
file(SIZE "${image}" size)
message("EDK II ${TOOLCHAIN} ${TARGET}${MASK}: ${WORK}/QuarnRuxelInterface.efi, ${size} bytes")
