# The host flavour of the module: the module's C and the C of every library
# instance it links, EDK II's own and the package's, compiled for Linux
# x86-64 against EDK II's headers, with the AutoGen.c and AutoGen.h that
# EDK II's `build ... genc` generates for each variant. What is ours is the
# platform: an IoLib instance and BaseLib's processor functions that forward
# to the C++ model (Host/Include/HostPlatform.h).
#
#   quarn_host_variant(<name> [OVERRIDES <Pcd>=<value>...] [REPLACE <Class>=<inf>...]
#                      [SOURCE_PREFIX <folder>/ AUTOGEN_AS <folder>/])
#     declares a variant: the driver's component block of QuarnRuxelPkg.dsc
#     with those PCD values (a PCD the block does not set is named with its
#     token space) and library instances (an .inf below the workspace's
#     package folders). SOURCE_PREFIX names the package's sources in the
#     variant's reports as an EDK II build of the package in that folder
#     does (__FILE__: the absolute path), EDK II's by their paths in the
#     tree, and AutoGen.c as the file in AUTOGEN_AS; without it, every source
#     is named by its bare file name, as the CLANGPDB image names them.
#   quarn_host_images()
#     after every declaration: writes the platform description with one
#     component a variant, generates the AutoGen of all of them in one
#     build step, and builds build/HostImages/QuarnRuxelInterface-<name>.so
#     (target QuarnRuxelInterface-<name>) for each.

# EDK II's headers as its build gives them to an X64 module of these packages.
set(QUARN_EDK2_INCLUDES
  ${QUARN_EDK2_TREE}/MdePkg/Include ${QUARN_EDK2_TREE}/MdePkg/Include/X64
  ${QUARN_EDK2_TREE}/MdeModulePkg/Include ${CMAKE_SOURCE_DIR}/Include)
# HostPlatform.h: the functions the host instances call and the model implements.
set(QUARN_HOST_INCLUDES ${CMAKE_SOURCE_DIR}/Host/Include)

# Every host translation unit that includes EDK II's headers, C or C++, sees
# them as EDK II's X64 gcc build does: EFIAPI is the firmware calling
# convention (without it ProcessorBind.h leaves EFIAPI empty and the
# variadic functions of PrintLib and DebugLib do not compile), and CHAR16 is
# two bytes (Base.h asserts it). ProcessorBind.h hides every declaration of
# a position-independent build that is not link-time optimized; host images
# are shared objects whose entry points the model looks up and whose
# constructors the dry run interposes, and the model exports the boundary
# functions they call, so nothing is hidden: USING_LTO tells ProcessorBind.h so.
add_compile_definitions("EFIAPI=__attribute__((ms_abi))" USING_LTO)
add_compile_options(-fshort-wchar)

# EDK II's own C keeps EDK II's warnings (its GCC5 set), not ours. Three of
# UBSan's checks stay off for EDK II's sources alone, where its code relies
# on what x86 and its compilers do: alignment (its X64 unaligned-read
# routines read through a cast pointer), shift-base (BaseMemoryLib's SetMem
# shifts a byte promoted to int into the sign bit) and
# signed-integer-overflow (BasePrintLib negates INT64_MIN for %ld).
set(QUARN_EDK2_WARNINGS -Wall -Werror -Wno-array-bounds -Wno-unused-but-set-variable
  -Wno-unused-const-variable -fno-strict-aliasing -fno-common)
set(QUARN_EDK2_UBSAN_EXCEPTIONS -fno-sanitize=alignment,shift-base,signed-integer-overflow)
set(QUARN_EDK2_HOST_CFLAGS ${QUARN_EDK2_WARNINGS})
if(QUARN_SANITIZE)
  list(APPEND QUARN_EDK2_HOST_CFLAGS ${QUARN_EDK2_UBSAN_EXCEPTIONS})
endif()

set(QUARN_HOST_WORK ${CMAKE_BINARY_DIR}/Edk2/host-images)
set(QUARN_HOST_DSC_DIR ${CMAKE_BINARY_DIR}/HostImages/Platform)
set(QUARN_HOST_BUILD
  ${QUARN_HOST_WORK}/Build/QuarnHostImages/${QUARN_EDK2_TARGET}_${QUARN_EDK2_TOOLCHAIN}/X64)
set(QUARN_MODULE_INF QuarnRuxelPkg/Feature/QuarnRuxelInterfaceDxe/QuarnRuxelInterfaceDxe.inf)

# The library instances a host image links, by class: EDK II's (in the
# tree) and the package's. BaseLib and IoLib are EDK II's portable C with
# the model's processor instructions and port and MMIO accesses in place of
# the sources that execute them. BaseLib is BaseLib.inf's own source list,
# not UnitTestHostBaseLib: that instance hooks the interrupt flag but keeps
# GccInline.c's CpuBreakpoint, a real int3 that would stop the host process,
# and it brings NASM sources written for the Microsoft calling convention;
# here the model answers the breakpoint as an attached debugger would, and
# the generated AutoGen.h is that of the BaseLib the image links.
set(QUARN_HOST_INSTANCES
  UefiDriverEntryPoint=MdePkg/Library/UefiDriverEntryPoint/UefiDriverEntryPoint.inf
  UefiBootServicesTableLib=MdePkg/Library/UefiBootServicesTableLib/UefiBootServicesTableLib.inf
  MemoryAllocationLib=MdePkg/Library/UefiMemoryAllocationLib/UefiMemoryAllocationLib.inf
  BaseMemoryLib=MdePkg/Library/BaseMemoryLib/BaseMemoryLib.inf
  PrintLib=MdePkg/Library/BasePrintLib/BasePrintLib.inf
  PciLib=MdePkg/Library/BasePciLibCf8/BasePciLibCf8.inf
  PciCf8Lib=MdePkg/Library/BasePciCf8Lib/BasePciCf8Lib.inf
  PcdLib=MdePkg/Library/BasePcdLibNull/BasePcdLibNull.inf
  BaseLib=MdePkg/Library/BaseLib/BaseLib.inf
  RegisterFilterLib=MdePkg/Library/RegisterFilterLibNull/RegisterFilterLibNull.inf
  IoLib=MdePkg/Library/BaseIoLibIntrinsic/BaseIoLibIntrinsic.inf
  DebugLib=QuarnRuxelPkg/Library/DebugLib/DebugLib.inf
  DebugPrintErrorLevelLib=QuarnRuxelPkg/Library/DebugPrintErrorLevelLib/DebugPrintErrorLevelLib.inf
  SerialPortLib=QuarnRuxelPkg/Library/SerialPortLib/SerialPortLib.inf
  PlatformHookLib=QuarnRuxelPkg/Library/PlatformHookLib/PlatformHookLib.inf
  DebugSupportLib=QuarnRuxelPkg/Library/DebugSupportLib/DebugSupportLib.inf)
set(QUARN_HOST_REPLACED_BaseLib GccInline.c GccInlinePriv.c)
set(QUARN_HOST_MODEL_BaseLib ${CMAKE_SOURCE_DIR}/Host/Library/BaseLib/Cpu.c)
set(QUARN_HOST_REPLACED_BaseIoLibIntrinsic IoLib.c IoLibGcc.c)
set(QUARN_HOST_MODEL_BaseIoLibIntrinsic ${CMAKE_SOURCE_DIR}/Host/Library/IoLib/IoLib.c)

# The folder on disk of a package-relative path.
function(quarn_host_package_path out path)
  if(path MATCHES "^(MdePkg|MdeModulePkg)/")
    set(${out} ${QUARN_EDK2_TREE}/${path} PARENT_SCOPE)
  elseif(path MATCHES "^QuarnRuxelPkg/(.*)$")
    set(${out} ${CMAKE_SOURCE_DIR}/${CMAKE_MATCH_1} PARENT_SCOPE)
  elseif(path MATCHES "^QuarnRuxelHostPkg/(.*)$")
    set(${out} ${CMAKE_SOURCE_DIR}/Host/${CMAKE_MATCH_1} PARENT_SCOPE)
  else()
    message(FATAL_ERROR "no package folder for '${path}'")
  endif()
endfunction()

# The C sources an .inf lists for X64 with a gcc-family toolchain: its
# [Sources], [Sources.common] and [Sources.X64] entries, less those for
# another tool family and less assembly.
function(quarn_inf_sources out inf)
  file(STRINGS ${inf} lines)
  get_filename_component(dir ${inf} DIRECTORY)
  set(section "")
  set(sources)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "#.*$" "" line "${line}")
    string(STRIP "${line}" line)
    if(line MATCHES "^\\[(.*)\\]$")
      string(TOLOWER "${CMAKE_MATCH_1}" section)
      continue()
    endif()
    if(NOT section MATCHES "^sources(\\.common|\\.x64)?$" OR line STREQUAL "")
      continue()
    endif()
    if(line MATCHES "^([^|]+)\\|[ \t]*([A-Za-z]+)")
      string(STRIP "${CMAKE_MATCH_1}" line)
      if(NOT CMAKE_MATCH_2 STREQUAL "GCC")
        continue()
      endif()
    endif()
    if(line MATCHES "\\.c$")
      list(APPEND sources ${dir}/${line})
    endif()
  endforeach()
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

# The -fmacro-prefix-map options that name each of the sources by its bare
# file name in __FILE__: the longest folder last, so that it wins.
function(quarn_bare_names out)
  set(dirs)
  foreach(src IN LISTS ARGN)
    get_filename_component(dir ${src} DIRECTORY)
    list(APPEND dirs ${dir})
  endforeach()
  list(REMOVE_DUPLICATES dirs)
  list(SORT dirs)
  set(options)
  foreach(dir IN LISTS dirs)
    list(APPEND options -fmacro-prefix-map=${dir}/=)
  endforeach()
  set(${out} ${options} PARENT_SCOPE)
endfunction()

function(quarn_host_variant name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "SOURCE_PREFIX;AUTOGEN_AS" "OVERRIDES;REPLACE")
  if(arg_UNPARSED_ARGUMENTS OR (arg_SOURCE_PREFIX AND NOT arg_AUTOGEN_AS))
    message(FATAL_ERROR "quarn_host_variant(${name}): SOURCE_PREFIX needs AUTOGEN_AS, "
                        "and '${arg_UNPARSED_ARGUMENTS}' is not known")
  endif()
  set_property(GLOBAL APPEND PROPERTY QUARN_HOST_VARIANT_NAMES ${name})
  set_property(GLOBAL PROPERTY QUARN_HOST_VARIANT_${name}_OVERRIDES ${arg_OVERRIDES})
  set_property(GLOBAL PROPERTY QUARN_HOST_VARIANT_${name}_REPLACE ${arg_REPLACE})
  set_property(GLOBAL PROPERTY QUARN_HOST_VARIANT_${name}_SOURCE_PREFIX "${arg_SOURCE_PREFIX}")
  set_property(GLOBAL PROPERTY QUARN_HOST_VARIANT_${name}_AUTOGEN_AS "${arg_AUTOGEN_AS}")
endfunction()

# The driver's component block of QuarnRuxelPkg.dsc for one variant.
function(quarn_host_component out block name guid)
  get_property(overrides GLOBAL PROPERTY QUARN_HOST_VARIANT_${name}_OVERRIDES)
  get_property(replace GLOBAL PROPERTY QUARN_HOST_VARIANT_${name}_REPLACE)
  if(guid)
    string(REGEX REPLACE "\\.inf[ \t]*{" ".inf {\n    <Defines>\n      FILE_GUID = ${guid}\n" block "${block}")
  endif()
  foreach(entry IN LISTS overrides)
    if(NOT entry MATCHES "^([A-Za-z0-9_.]+)=(.+)$")
      message(FATAL_ERROR "host variant ${name}: '${entry}' is not <Pcd>=<value>")
    endif()
    set(pcd ${CMAKE_MATCH_1})
    set(value ${CMAKE_MATCH_2})
    string(REGEX REPLACE ".*\\." "" short ${pcd})
    if(block MATCHES "\\.${short}\\|[^\n]*")
      string(REGEX REPLACE "(\\.${short}\\|)[^\n]*" "\\1${value}" block "${block}")
    elseif(pcd MATCHES "\\.")
      string(REGEX REPLACE "\n[ \t]*}[ \t]*$" "\n      ${pcd}|${value}\n  }" block "${block}")
    else()
      message(FATAL_ERROR "host variant ${name}: the block sets no ${pcd}; name it with its token space")
    endif()
  endforeach()
  foreach(entry IN LISTS replace)
    if(NOT entry MATCHES "^([A-Za-z0-9]+)=(.+)$")
      message(FATAL_ERROR "host variant ${name}: '${entry}' is not <Class>=<inf>")
    endif()
    set(class ${CMAKE_MATCH_1})
    set(inf ${CMAKE_MATCH_2})
    if(NOT block MATCHES "\n[ \t]*${class}\\|")
      message(FATAL_ERROR "host variant ${name}: the block maps no ${class}")
    endif()
    string(REGEX REPLACE "(\n[ \t]*${class}\\|)[^\n]*" "\\1${inf}" block "${block}")
  endforeach()
  set(${out} "${block}" PARENT_SCOPE)
endfunction()

function(quarn_host_images)
  get_property(names GLOBAL PROPERTY QUARN_HOST_VARIANT_NAMES)
  file(READ ${CMAKE_SOURCE_DIR}/QuarnRuxelPkg.dsc dsc)
  string(FIND "${dsc}" "[Components]" at)
  if(at LESS 0)
    message(FATAL_ERROR "QuarnRuxelPkg.dsc has no [Components] section")
  endif()
  string(SUBSTRING "${dsc}" 0 ${at} head)
  # The driver's block alone, from its line to its first closing brace:
  # [Components] lists the package's library instances too, which each
  # variant takes through its block.
  set(driver "  QuarnRuxelPkg/Feature/QuarnRuxelInterfaceDxe/QuarnRuxelInterfaceDxe\\.inf {\n")
  string(SUBSTRING "${dsc}" ${at} -1 block)
  string(REGEX REPLACE ".*\n(${driver})" "\\1" block "${block}")
  string(FIND "${block}" "\n  }" end)
  if(NOT block MATCHES "^${driver}" OR end LESS 0)
    message(FATAL_ERROR "QuarnRuxelPkg.dsc's [Components] has no driver's block, from its line to a closing brace")
  endif()
  math(EXPR end "${end} + 4")
  string(SUBSTRING "${block}" 0 ${end} block)
  # The C BaseMemoryLib on the host: RepStr is assembly in the Microsoft
  # calling convention.
  foreach(edit
      "BaseMemoryLib|MdePkg/Library/BaseMemoryLib/BaseMemoryLib.inf"
      "PLATFORM_NAME                  = QuarnHostImages"
      "OUTPUT_DIRECTORY               = Build/QuarnHostImages")
    string(REGEX MATCH "^[A-Za-z_]+" key "${edit}")
    if(NOT head MATCHES "\n[ \t]*${key}[ \t]*[|=]")
      message(FATAL_ERROR "QuarnRuxelPkg.dsc has no '${key}' line to edit for the host images")
    endif()
    string(REGEX REPLACE "(\n[ \t]*)${key}[ \t]*[|=][^\n]*" "\\1${edit}" head "${head}")
  endforeach()

  set(components)
  set(outputs)
  foreach(name IN LISTS names)
    set(guid)
    set(folder QuarnRuxelInterfaceDxe)
    if(NOT name STREQUAL "default")
      string(UUID guid NAMESPACE C47A2A9C-D5DF-4CBC-BD07-A82557A4E03E NAME ${name} TYPE SHA1 UPPER)
      set(folder ${guid})
    endif()
    set_property(GLOBAL PROPERTY QUARN_HOST_VARIANT_${name}_FOLDER ${folder})
    quarn_host_component(component "${block}" ${name} "${guid}")
    string(APPEND components "\n  # ${name}\n${component}\n")
    set(autogen_${name} ${QUARN_HOST_BUILD}/QuarnRuxelPkg/Feature/QuarnRuxelInterfaceDxe/${folder}/DEBUG)
    list(APPEND outputs ${autogen_${name}}/AutoGen.c ${autogen_${name}}/AutoGen.h)
  endforeach()
  if(NOT "default" IN_LIST names)
    message(FATAL_ERROR "no host variant 'default': its component keeps the module's own FILE_GUID")
  endif()
  file(CONFIGURE OUTPUT ${QUARN_HOST_DSC_DIR}/HostImages.dsc
    CONTENT "${head}[Components]\n${components}" @ONLY)

  # The instances' own AutoGen.h, one an instance, and the variants' replacements.
  set(instances ${QUARN_HOST_INSTANCES})
  foreach(name IN LISTS names)
    get_property(replace GLOBAL PROPERTY QUARN_HOST_VARIANT_${name}_REPLACE)
    list(APPEND instances ${replace})
  endforeach()
  list(REMOVE_DUPLICATES instances)
  foreach(entry IN LISTS instances)
    string(REGEX REPLACE "^[A-Za-z0-9]+=" "" inf ${entry})
    string(REGEX REPLACE "\\.inf$" "" stem ${inf})
    list(APPEND outputs ${QUARN_HOST_BUILD}/${stem}/DEBUG/AutoGen.h)
  endforeach()

  quarn_edk2_build(host-images ARGS genc OUTPUTS ${outputs}
    DSC QuarnHostImages/HostImages.dsc
    PACKAGES ${QUARN_HOST_DSC_DIR}=QuarnHostImages ${CMAKE_SOURCE_DIR}/Host=QuarnRuxelHostPkg
    DEPENDS ${QUARN_HOST_DSC_DIR}/HostImages.dsc)
  add_custom_target(QuarnHostAutoGen DEPENDS ${outputs})

  foreach(name IN LISTS names)
    quarn_host_image_target(${name} "${autogen_${name}}")
  endforeach()
endfunction()

# One library instance compiled for the host, as the static library <target>,
# for one way of naming sources.
function(quarn_host_instance target inf naming)
  quarn_host_package_path(file ${inf})
  quarn_inf_sources(sources ${file})
  string(REGEX REPLACE "\\.inf$" "" stem ${inf})
  get_filename_component(base ${stem} NAME)
  get_filename_component(dir ${file} DIRECTORY)
  foreach(replaced IN LISTS QUARN_HOST_REPLACED_${base})
    string(REPLACE "." "\\." replaced ${replaced})
    list(FILTER sources EXCLUDE REGEX "/${replaced}$")
  endforeach()
  list(APPEND sources ${QUARN_HOST_MODEL_${base}})
  set(autogen ${QUARN_HOST_BUILD}/${stem}/DEBUG)
  add_library(${target} STATIC ${sources})
  add_dependencies(${target} QuarnHostAutoGen)
  # What another build of the same instance needs (the fuzz target's).
  list(JOIN sources "," listed)
  set_property(GLOBAL PROPERTY QUARN_HOST_INSTANCE_${target} "${listed}|${autogen}|${dir}|${inf}")
  target_include_directories(${target} PRIVATE ${autogen} ${dir} ${QUARN_EDK2_INCLUDES} ${QUARN_HOST_INCLUDES})
  target_compile_options(${target} PRIVATE -include ${autogen}/AutoGen.h)
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  if(inf MATCHES "^(MdePkg|MdeModulePkg)/")
    # EDK II's flags in place of the project's.
    get_target_property(inherited ${target} COMPILE_OPTIONS)
    list(REMOVE_ITEM inherited -Wextra)
    set_target_properties(${target} PROPERTIES COMPILE_OPTIONS "${inherited}" C_EXTENSIONS ON)
    target_compile_options(${target} PRIVATE ${QUARN_EDK2_HOST_CFLAGS})
  else()
    # Module C builds as EDK II builds it: interface functions may leave a
    # parameter unused.
    target_compile_options(${target} PRIVATE -Wno-unused-parameter)
  endif()
  if(naming STREQUAL "bare")
    quarn_bare_names(names ${sources})
    target_compile_options(${target} PRIVATE ${names})
  else()
    target_compile_options(${target} PRIVATE -fmacro-prefix-map=${CMAKE_SOURCE_DIR}/=${naming})
  endif()
endfunction()

function(quarn_host_image_target name autogen)
  get_property(replace GLOBAL PROPERTY QUARN_HOST_VARIANT_${name}_REPLACE)
  get_property(prefix GLOBAL PROPERTY QUARN_HOST_VARIANT_${name}_SOURCE_PREFIX)
  get_property(autogen_as GLOBAL PROPERTY QUARN_HOST_VARIANT_${name}_AUTOGEN_AS)
  set(naming bare)
  set(set bare)
  if(prefix)
    set(naming ${prefix})
    set(set ${name})
  endif()
  set(libraries)
  foreach(entry IN LISTS QUARN_HOST_INSTANCES)
    string(REGEX MATCH "^[A-Za-z0-9]+" class ${entry})
    foreach(r IN LISTS replace)
      if(r MATCHES "^${class}=")
        set(entry ${r})
      endif()
    endforeach()
    string(REGEX REPLACE "^[A-Za-z0-9]+=" "" inf ${entry})
    string(REGEX REPLACE "\\.inf$" "" stem ${inf})
    get_filename_component(base ${stem} NAME)
    # EDK II's instances name their sources by the tree's paths in every
    # set but the bare one, as an EDK II build of that tree does.
    set(instance_set ${set})
    set(instance_naming ${naming})
    if(NOT naming STREQUAL "bare" AND inf MATCHES "^(MdePkg|MdeModulePkg)/")
      set(instance_set tree)
      set(instance_naming "${QUARN_EDK2_TREE}/")
    endif()
    set(target QuarnHostLib-${instance_set}-${base})
    if(NOT TARGET ${target})
      quarn_host_instance(${target} ${inf} ${instance_naming})
    endif()
    list(APPEND libraries ${target})
  endforeach()
  list(JOIN libraries "," group)

  set(module ${CMAKE_SOURCE_DIR}/Feature/QuarnRuxelInterfaceDxe/QuarnRuxelInterfaceDxe.c)
  set_source_files_properties(${autogen}/AutoGen.c ${autogen}/AutoGen.h PROPERTIES GENERATED TRUE)
  set(target QuarnRuxelInterface-${name})
  add_library(${target} SHARED ${module} ${autogen}/AutoGen.c)
  add_dependencies(${target} QuarnHostAutoGen)
  target_include_directories(${target} PRIVATE ${autogen} ${CMAKE_SOURCE_DIR}/Feature/QuarnRuxelInterfaceDxe
    ${QUARN_EDK2_INCLUDES})
  target_compile_options(${target} PRIVATE -include ${autogen}/AutoGen.h -Wno-unused-parameter)
  if(prefix)
    target_compile_options(${target} PRIVATE -fmacro-prefix-map=${CMAKE_SOURCE_DIR}/=${prefix}
      -fmacro-prefix-map=${autogen}/=${autogen_as})
  else()
    quarn_bare_names(names ${module} ${autogen}/AutoGen.c)
    target_compile_options(${target} PRIVATE ${names})
  endif()
  # The instances are archives, linked as far as the image needs them; the
  # entry point is the root, as the image's entry is for EDK II's link.
  set_property(GLOBAL PROPERTY QUARN_HOST_IMAGE_${name}_INSTANCES ${libraries})
  set_property(GLOBAL PROPERTY QUARN_HOST_IMAGE_${name}_AUTOGEN ${autogen})
  target_link_libraries(${target} PRIVATE "$<LINK_GROUP:RESCAN,${group}>")
  target_link_options(${target} PRIVATE LINKER:--undefined=_ModuleEntryPoint)
  set_target_properties(${target} PROPERTIES
    PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/HostImages C_VISIBILITY_PRESET default)
endfunction()
