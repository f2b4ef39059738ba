# Generates EDK II's AutoGen.h and AutoGen.c for the driver and its
# libraries, once for each variant, with one `build ... genc` (nothing is
# compiled). The platform is QuarnRuxelPkg.dsc with the driver's component
# block listed again for every variant but the first: that copy carries a
# FILE_GUID of its own in <Defines> and the variant's PCD values in its
# <PcdsFixedAtBuild>.
#
#   cmake -DTREE=<edk2 tree> -DSOURCE=<repository> -DWORK=<folder>
#         -DVARIANTS=<name>;<name:FILE_GUID:Pcd=value[,Pcd=value]>;...
#         -P ProofAutoGen.cmake
#
# The first variant is the block as shipped: its AutoGen is in the
# driver's usual folder. Every other variant's is in the folder named
# after its FILE_GUID.
foreach(var TREE SOURCE WORK VARIANTS)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "ProofAutoGen.cmake needs -D${var}=...")
  endif()
endforeach()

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

# The driver's component block: from its .inf line to the closing brace.
file(READ "${SOURCE}/QuarnRuxelPkg.dsc" dsc)
set(inf "QuarnRuxelPkg/Feature/QuarnRuxelInterfaceDxe/QuarnRuxelInterfaceDxe.inf")
string(FIND "${dsc}" "  ${inf} {\n" start)
if(start EQUAL -1)
  message(FATAL_ERROR "QuarnRuxelPkg.dsc has no component block for ${inf}")
endif()
string(SUBSTRING "${dsc}" ${start} -1 block)
string(FIND "${block}" "\n  }" end)
math(EXPR end "${end} + 4")
string(SUBSTRING "${block}" 0 ${end} block)

set(platform "${dsc}\n")
set(first ON)
foreach(variant IN LISTS VARIANTS)
  string(REPLACE ":" ";" parts "${variant}")
  list(GET parts 0 name)
  list(LENGTH parts count)
  if(first)
    if(NOT count EQUAL 1)
      message(FATAL_ERROR "the first variant is the shipped block and sets no value: ${variant}")
    endif()
    set(first OFF)
    continue()
  endif()
  if(NOT count EQUAL 3)
    message(FATAL_ERROR "variant ${variant} is not name:FILE_GUID:Pcd=value,...")
  endif()
  list(GET parts 1 guid)
  string(REPLACE "${inf} {\n" "${inf} {\n    <Defines>\n      FILE_GUID = ${guid}\n" copy "${block}")
  list(GET parts 2 values)
  string(REPLACE "," ";" values "${values}")
  foreach(setting IN LISTS values)
    string(REGEX MATCH "^([A-Za-z0-9]+)=(.+)$" ok "${setting}")
    if(NOT ok)
      message(FATAL_ERROR "variant ${name}: '${setting}' is not Pcd=value")
    endif()
    set(pcd ${CMAKE_MATCH_1})
    set(value ${CMAKE_MATCH_2})
    if(copy MATCHES "([A-Za-z0-9]+TokenSpaceGuid\\.${pcd})\\|[^\n]*")
      string(REGEX REPLACE "([A-Za-z0-9]+TokenSpaceGuid\\.${pcd})\\|[^\n]*" "\\1|${value}" copy "${copy}")
    else()
      # Not in the block (it keeps MdePkg's default there): set it here.
      string(REPLACE "<PcdsFixedAtBuild>\n"
        "<PcdsFixedAtBuild>\n      gEfiMdePkgTokenSpaceGuid.${pcd}|${value}\n" copy "${copy}")
    endif()
  endforeach()
  list(APPEND guids ${guid})
  string(APPEND platform "\n[Components]\n${copy}\n")
endforeach()
file(WRITE "${package}/QuarnRuxelPkg.dsc" "${platform}")

set(command
  "export WORKSPACE='${WORK}' PACKAGES_PATH='${TREE}:${pkgs}' EDK_TOOLS_PATH='${TREE}/BaseTools' CONF_PATH='${WORK}/Conf' CLANG_BIN=/usr/lib/llvm-14/bin/ && cd '${TREE}' && . ./edksetup.sh >/dev/null && cd '${WORK}' && build -p QuarnRuxelPkg/QuarnRuxelPkg.dsc -a X64 -t CLANGDWARF -b DEBUG -n 4 genc")
execute_process(COMMAND bash -c "${command}"
  RESULT_VARIABLE status OUTPUT_FILE "${WORK}/build.log" ERROR_FILE "${WORK}/build.log")
if(NOT status STREQUAL "0")
  file(STRINGS "${WORK}/build.log" errors REGEX "error [0-9A-F]+:|[Ee]rror")
  list(JOIN errors "\n" errors)
  message(FATAL_ERROR "EDK II's build ... genc failed (${status}); log: ${WORK}/build.log\n${errors}")
endif()
set(driver "${WORK}/Build/QuarnRuxelPkg/DEBUG_CLANGDWARF/X64/QuarnRuxelPkg/Feature/QuarnRuxelInterfaceDxe")
foreach(folder QuarnRuxelInterfaceDxe ${guids})
  if(NOT EXISTS "${driver}/${folder}/DEBUG/AutoGen.c")
    message(FATAL_ERROR "EDK II's build ... genc made no ${driver}/${folder}/DEBUG/AutoGen.c")
  endif()
endforeach()
