# The host flavour of the module: the host instances of the two classes
# whose instances differ from the image's, the boundary header they share
# with the platform model, and the function that builds a host image.
# Included from the top level after Standalone/Cmake/Module.cmake.

set(QUARN_HOST_LIB_BaseLib ${QUARN_BASELIB_COMMON} ${QUARN_ROOT}/Host/Library/BaseLib/Cpu.c)
set(QUARN_HOST_LIB_IoLib ${QUARN_ROOT}/Host/Library/IoLib/IoLib.c)

# HostPlatform.h: the functions the host instances call and the model implements.
set(QUARN_HOST_INCLUDES ${QUARN_ROOT}/Host/Include)

# quarn_host_image(<variant> [OVERRIDES Pcd=Value...] [REPLACE Class=source...]
#                  [SOURCE_PREFIX <folder>/])
# Builds the module and its library instances for the host as the shared
# library QuarnRuxelInterface-<variant> (target of that name), linked
# against the platform model at load time through HostPlatform.h.
# SOURCE_PREFIX puts the folder before each source's path in the reports,
# as an EDK II build of the package in that folder names its sources.
function(quarn_host_image variant)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "SOURCE_PREFIX" "OVERRIDES;REPLACE")
  quarn_autogen(${variant} OVERRIDES ${ARG_OVERRIDES})
  quarn_module_sources(sources HOST ${ARG_REPLACE})
  set(target QuarnRuxelInterface-${variant})
  add_library(${target} SHARED ${sources} ${QUARN_AUTOGEN_SOURCE_${variant}})
  target_include_directories(${target} PRIVATE ${QUARN_INCLUDES} ${QUARN_HOST_INCLUDES})
  # Reports name sources relative to the repository, as the firmware image does.
  # Module C builds as EDK II builds it: interface functions may leave a
  # parameter unused.
  target_compile_options(${target} PRIVATE -include ${QUARN_AUTOGEN_HEADER_${variant}}
                         -ffile-prefix-map=${QUARN_ROOT}/=${ARG_SOURCE_PREFIX} -Wno-unused-parameter)
  set_target_properties(${target} PROPERTIES
    PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/HostImages C_VISIBILITY_PRESET default)
endfunction()
