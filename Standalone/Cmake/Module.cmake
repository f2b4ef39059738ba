# The module's sources by library class, and the functions that generate
# its build-time values and pick its sources for a host image
# (Host/Cmake/HostImage.cmake).
# Included from the top level, so every directory can build variants.

set(QUARN_ROOT ${CMAKE_SOURCE_DIR})
set(QUARN_DSC ${QUARN_ROOT}/QuarnRuxelPkg.dsc)
set(QUARN_MODULE_INF ${QUARN_ROOT}/Feature/QuarnRuxelInterfaceDxe/QuarnRuxelInterfaceDxe.inf)
# The packages of the build by folder name, with the base layer's
# descriptions standing in for EDK II's MdePkg and MdeModulePkg.
set(QUARN_PACKAGES
  MdePkg=${QUARN_ROOT}/Standalone/Packages/MdePkg
  MdeModulePkg=${QUARN_ROOT}/Standalone/Packages/MdeModulePkg
  QuarnRuxelPkg=${QUARN_ROOT})
# Every package file quarn-autogen may read.
file(GLOB_RECURSE QUARN_PACKAGE_FILES CONFIGURE_DEPENDS
  ${QUARN_ROOT}/Standalone/Packages/*.dec ${QUARN_ROOT}/Standalone/Packages/*.inf
  ${QUARN_ROOT}/Standalone/Packages/*.inc ${QUARN_ROOT}/Library/*.inf ${QUARN_ROOT}/Feature/*.inf)
list(APPEND QUARN_PACKAGE_FILES ${QUARN_ROOT}/QuarnRuxelPkg.dec ${QUARN_DSC})

set(QUARN_INCLUDES ${QUARN_ROOT}/Standalone/Include ${QUARN_ROOT}/Include)

# Library instances by class. A host image variant may replace any of them.
set(QUARN_LIB_DebugPrintErrorLevelLib ${QUARN_ROOT}/Library/DebugPrintErrorLevelLib/DebugPrintErrorLevelLib.c)
set(QUARN_LIB_SerialPortLib ${QUARN_ROOT}/Library/SerialPortLib/SerialPortLib.c)
set(QUARN_LIB_PlatformHookLib ${QUARN_ROOT}/Library/PlatformHookLib/PlatformHookLib.c)
set(QUARN_LIB_DebugSupportLib ${QUARN_ROOT}/Library/DebugSupportLib/DebugSupportLib.c)
set(QUARN_LIB_DebugLib ${QUARN_ROOT}/Library/DebugLib/DebugLib.c)
set(QUARN_LIB_UefiDriverEntryPoint ${QUARN_ROOT}/Standalone/Library/UefiDriverEntryPoint/DriverEntryPoint.c)
set(QUARN_LIB_UefiBootServicesTableLib ${QUARN_ROOT}/Standalone/Library/UefiBootServicesTableLib/UefiBootServicesTableLib.c)
set(QUARN_LIB_MemoryAllocationLib ${QUARN_ROOT}/Standalone/Library/MemoryAllocationLib/MemoryAllocationLib.c)
set(QUARN_LIB_BaseMemoryLib ${QUARN_ROOT}/Standalone/Library/BaseMemoryLib/MemLib.c)
set(QUARN_LIB_PrintLib ${QUARN_ROOT}/Standalone/Library/PrintLib/PrintLib.c)
set(QUARN_LIB_PciLib ${QUARN_ROOT}/Standalone/Library/PciCf8Lib/PciCf8Lib.c)
set(QUARN_BASELIB_COMMON
  ${QUARN_ROOT}/Standalone/Library/BaseLib/String.c
  ${QUARN_ROOT}/Standalone/Library/BaseLib/Unaligned.c
  ${QUARN_ROOT}/Standalone/Library/BaseLib/Math.c
  ${QUARN_ROOT}/Standalone/Library/BaseLib/Interrupt.c
  ${QUARN_ROOT}/Standalone/Library/BaseLib/CpuDeadLoop.c)
# The host flavour's own instances (QUARN_HOST_LIB_*) are in
# Host/Cmake/HostImage.cmake.

set(QUARN_MODULE_CLASSES
  UefiDriverEntryPoint UefiBootServicesTableLib MemoryAllocationLib BaseMemoryLib PrintLib DebugLib
  DebugPrintErrorLevelLib SerialPortLib PlatformHookLib DebugSupportLib PciLib BaseLib IoLib)
set(QUARN_MODULE_SOURCES
  ${QUARN_ROOT}/Feature/QuarnRuxelInterfaceDxe/QuarnRuxelInterfaceDxe.c
  ${QUARN_ROOT}/Standalone/AutoGen/QuarnRuxelInterfaceDxe/AutoGen.c)

# quarn_autogen(<variant> [OVERRIDES Pcd=Value...])
# Generates AutoGen.h and AutoGenData.c for one build variant of the module
# into ${CMAKE_BINARY_DIR}/AutoGen/<variant>/ and sets, in the caller's
# scope, QUARN_AUTOGEN_HEADER_<variant> and QUARN_AUTOGEN_SOURCE_<variant>.
function(quarn_autogen variant)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "OVERRIDES")
  set(dir ${CMAKE_BINARY_DIR}/AutoGen/${variant})
  file(MAKE_DIRECTORY ${dir})
  set(args --dsc ${QUARN_DSC} --inf ${QUARN_MODULE_INF})
  foreach(package IN LISTS QUARN_PACKAGES)
    list(APPEND args --package ${package})
  endforeach()
  foreach(o IN LISTS ARG_OVERRIDES)
    list(APPEND args --override ${o})
  endforeach()
  add_custom_command(
    OUTPUT ${dir}/AutoGen.h ${dir}/AutoGenData.c
    COMMAND quarn-autogen ${args} --header ${dir}/AutoGen.h --source ${dir}/AutoGenData.c
    DEPENDS quarn-autogen ${QUARN_PACKAGE_FILES}
    COMMENT "Generating build-time values (${variant})"
    VERBATIM)
  set(QUARN_AUTOGEN_HEADER_${variant} ${dir}/AutoGen.h PARENT_SCOPE)
  set(QUARN_AUTOGEN_SOURCE_${variant} ${dir}/AutoGenData.c PARENT_SCOPE)
endfunction()

# The sources of the module with the given class replacements
# (Class=source;...), for one flavour (IMAGE or HOST).
function(quarn_module_sources out flavour)
  set(sources ${QUARN_MODULE_SOURCES})
  foreach(class IN LISTS QUARN_MODULE_CLASSES)
    set(instance "")
    foreach(r IN LISTS ARGN)
      if(r MATCHES "^${class}=(.*)$")
        set(instance ${CMAKE_MATCH_1})
      endif()
    endforeach()
    if(NOT instance)
      if(DEFINED QUARN_${flavour}_LIB_${class})
        set(instance ${QUARN_${flavour}_LIB_${class}})
      else()
        set(instance ${QUARN_LIB_${class}})
      endif()
    endif()
    list(APPEND sources ${instance})
  endforeach()
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

# The shipped variant's build-time values as quarn-autogen writes them, in
# AutoGen/image: PackageFilesTest, the edk2 twin tests and the fuzz target
# read them (target QuarnStandaloneAutoGen).
quarn_autogen(image)
add_custom_target(QuarnStandaloneAutoGen ALL
  DEPENDS ${QUARN_AUTOGEN_HEADER_image} ${QUARN_AUTOGEN_SOURCE_image})
