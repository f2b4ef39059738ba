# The QEMU boots of the GCC5 builds of Test/Edk2, beside the build's own
# CLANGPDB images: the GCC5 DEBUG image in the default boots' cases and the
# UEFI Shell, the 0x2F image in the dead-loop case; each on both OVMF
# releases, as qemu.<firmware>.edk2-<image>.<boot>. The same boots of
# 2025.02's GCC DEBUG and 0x2F images run on OVMF 2025.02. Included from
# Runner/CMakeLists.txt, after quarn_qemu_boots and the firmwares.
set(QUARN_QEMU_EDK2_FIRMWARES ovmf-2022.11 ovmf-2025.02)

# A 2022.11 build compiles each source by its absolute path in the
# workspace, and __FILE__ keeps it: the driver's assertion report names
# <workspace>/pkgs/QuarnRuxelPkg/<path in the repository>, at the line of
# its check in the source.
set(QUARN_ASSERTING_SOURCE Feature/QuarnRuxelInterfaceDxe/QuarnRuxelInterfaceDxe.c)
file(READ ${CMAKE_SOURCE_DIR}/${QUARN_ASSERTING_SOURCE} source)
include(${CMAKE_SOURCE_DIR}/Cmake/LineOf.cmake)
quarn_line_of(QUARN_ASSERTING_LINE "${source}" "  ASSERT_PROTOCOL_ALREADY_INSTALLED (")
if(QUARN_ASSERTING_LINE EQUAL 0)
  message(FATAL_ERROR "${QUARN_ASSERTING_SOURCE} makes no ASSERT_PROTOCOL_ALREADY_INSTALLED check")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${QUARN_ASSERTING_SOURCE})

# quarn_qemu_edk2_image(NAME [DEAD_LOOP NAME MASK value] [RELEASE release]
#                       [FIRMWARES firmware...] [BARE_FILE_NAMES]):
# the boots of the EDK II image Test/Edk2/NAME and its UEFI Shell boot, on
# each of FIRMWARES (both OVMF releases unless given); the dead-loop case
# with the image DEAD_LOOP, built with property mask MASK; both are gcc
# DEBUG builds, whose GNU ld map (from the driver's DEBUG/ folder, copied
# beside the image) gives the loop index's offset. RELEASE, the EDK II
# release they are built on, adds its label edk2-<release>. The model's
# host images are built from the same sources with the same build-time
# values and name the sources as that EDK II build does, so the assertion
# report's bytes on the UARTs are compared too. A build that names each
# source by its absolute path in the workspace (__FILE__, as 2022.11's
# DebugLib.h has it) has host images of its own, edk2-NAME and
# edk2-DEAD_LOOP, and the runner is given that path and the line. One that
# names it by its bare file name (BARE_FILE_NAMES: __FILE_NAME__, from
# edk2-stable202411 on) is compared with the default host image and
# props-<MASK>, which name their sources so too, and the runner requires a
# relative name at any line: parity holds the line's bytes.
function(quarn_qemu_edk2_image name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "BARE_FILE_NAMES" "DEAD_LOOP;MASK;RELEASE" "FIRMWARES")
  if(arg_UNPARSED_ARGUMENTS OR (arg_DEAD_LOOP AND NOT arg_MASK))
    message(FATAL_ERROR "quarn_qemu_edk2_image(${name}): DEAD_LOOP needs MASK, and '${arg_UNPARSED_ARGUMENTS}' is unknown")
  endif()
  set(firmwares ${QUARN_QEMU_EDK2_FIRMWARES})
  if(arg_FIRMWARES)
    set(firmwares ${arg_FIRMWARES})
  endif()
  set(labels edk2)
  if(arg_RELEASE)
    list(APPEND labels edk2-${arg_RELEASE})
  endif()
  set(boots "load:load" "driver:level-cmos,level-tpl-notify,alive" "baud:baud-04,baud-06,baud-02,baud-f9"
            "failures:install-fails,pool-fails" "double-load:double-load" "dispatch:dispatch")
  set(images ${name})
  if(arg_DEAD_LOOP)
    list(APPEND boots "dead-loop:dead-loop")
    list(APPEND images ${arg_DEAD_LOOP})
  endif()
  foreach(image IN LISTS images)
    set(workspace_${image} ${CMAKE_BINARY_DIR}/Test/Edk2/${image})
    if(arg_BARE_FILE_NAMES)
      set(variant default)
      if(image STREQUAL arg_DEAD_LOOP)
        string(REGEX REPLACE "^0[xX]" "props-" variant "${arg_MASK}")
      endif()
      set(site_${image})
    else()
      set(variant edk2-${image})
      set(site_${image}
        --assertion-file ${workspace_${image}}/pkgs/QuarnRuxelPkg/${QUARN_ASSERTING_SOURCE}
        --assertion-line ${QUARN_ASSERTING_LINE})
    endif()
    if(NOT TARGET QuarnRuxelInterface-${variant})
      message(FATAL_ERROR "quarn_qemu_edk2_image(${name}): no host image ${variant} to compare ${image} with")
    endif()
    set(model_${image} ${CMAKE_BINARY_DIR}/HostImages/QuarnRuxelInterface-${variant}.so)
  endforeach()

  set(driver ${workspace_${name}}/QuarnRuxelInterface.efi)
  foreach(firmware IN LISTS firmwares)
    foreach(boot IN LISTS boots)
      string(REGEX REPLACE ":.*" "" boot_name "${boot}")
      set(args DRIVER ${driver} MODEL_IMAGE ${model_${name}} EXTRA_ARGS ${site_${name}})
      set(fixtures edk2-image-${name})
      if(boot_name STREQUAL "dispatch")
        list(APPEND args FV ${CMAKE_BINARY_DIR}/Test/Edk2/FirmwareFiles/${name}/QuarnRuxelInterface.fv)
        list(APPEND fixtures edk2-fv-${name})
      elseif(boot_name STREQUAL "dead-loop")
        set(image ${arg_DEAD_LOOP})
        set(args DRIVER ${driver} MODEL_IMAGE ${model_${name}} EXTRA_ARGS ${site_${image}}
          DEAD_LOOP_DRIVER ${workspace_${image}}/QuarnRuxelInterface.efi
          DEAD_LOOP_MAP ${workspace_${image}}/QuarnRuxelInterface.map
          DEAD_LOOP_MODEL_IMAGE ${model_${image}})
        list(APPEND fixtures edk2-image-${image})
      endif()
      quarn_qemu_boots(FIRMWARE ${firmware} PREFIX edk2-${name} BOOTS ${boot} ${args}
        LABELS ${labels} FIXTURES_REQUIRED ${fixtures})
    endforeach()
    quarn_qemu_boots(FIRMWARE ${firmware} PREFIX edk2-${name} SHELL shell DRIVER ${driver}
      EXTRA_ARGS ${site_${name}} LABELS ${labels} FIXTURES_REQUIRED edk2-image-${name})
  endforeach()
endfunction()

quarn_qemu_edk2_image(GCC5-DEBUG DEAD_LOOP GCC5-DEBUG-props-2F MASK 0x2F)
# 2025.02's GCC DEBUG image on the OVMF of the same release.
quarn_qemu_edk2_image(2025.02-GCC-DEBUG DEAD_LOOP 2025.02-GCC-DEBUG-props-2F MASK 0x2F RELEASE 2025.02
  FIRMWARES ovmf-2025.02 BARE_FILE_NAMES)
