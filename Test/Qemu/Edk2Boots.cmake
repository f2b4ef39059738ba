# The QEMU boots of the GCC5 builds of Test/Edk2, beside the build's own
# CLANGPDB images: the GCC5 DEBUG image in the default boots' cases and the
# UEFI Shell, the 0x2F image in the dead-loop case; each on both OVMF
# releases, as qemu.<firmware>.edk2-<image>.<boot>. Included from Runner/CMakeLists.txt,
# after quarn_qemu_boots and the firmwares.
set(QUARN_QEMU_EDK2_FIRMWARES ovmf-2022.11 ovmf-2025.02)

# An EDK II build compiles each source by its absolute path in the
# workspace, and __FILE__ keeps it: the driver's assertion report names
# <workspace>/pkgs/QuarnRuxelPkg/<path in the repository>, at the line of
# its check in the source.
set(QUARN_ASSERTING_SOURCE Feature/QuarnRuxelInterfaceDxe/QuarnRuxelInterfaceDxe.c)
file(READ ${CMAKE_SOURCE_DIR}/${QUARN_ASSERTING_SOURCE} source)
string(FIND "${source}" "  ASSERT_PROTOCOL_ALREADY_INSTALLED (" at)
if(at LESS 0)
  message(FATAL_ERROR "${QUARN_ASSERTING_SOURCE} makes no ASSERT_PROTOCOL_ALREADY_INSTALLED check")
endif()
string(SUBSTRING "${source}" 0 ${at} before)
string(REGEX MATCHALL "\n" newlines "${before}")
list(LENGTH newlines QUARN_ASSERTING_LINE)
math(EXPR QUARN_ASSERTING_LINE "${QUARN_ASSERTING_LINE} + 1")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${QUARN_ASSERTING_SOURCE})

# quarn_qemu_edk2_image(NAME [DEAD_LOOP NAME MASK value]): the boots of the
# EDK II image Test/Edk2/NAME and its UEFI Shell boot; the dead-loop case
# with the image DEAD_LOOP, built with property mask MASK; both are GCC5
# DEBUG builds, whose GNU ld map gives the loop index's offset. The model's
# host images are built from the same sources with the same build-time
# values and name the sources as that EDK II build does, so the assertion
# report's bytes on the UARTs are compared too.
function(quarn_qemu_edk2_image name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "DEAD_LOOP;MASK" "")
  set(boots "load:load" "driver:level-cmos,level-tpl-notify,alive" "baud:baud-04,baud-06,baud-02,baud-f9"
            "failures:install-fails,pool-fails" "double-load:double-load" "dispatch:dispatch")
  set(images ${name})
  if(arg_DEAD_LOOP)
    list(APPEND boots "dead-loop:dead-loop")
    list(APPEND images ${arg_DEAD_LOOP})
  endif()
  foreach(image IN LISTS images)
    set(workspace_${image} ${CMAKE_BINARY_DIR}/Test/Edk2/${image})
    set(model_${image} ${CMAKE_BINARY_DIR}/HostImages/QuarnRuxelInterface-edk2-${image}.so)
    set(site_${image}
      --assertion-file ${workspace_${image}}/pkgs/QuarnRuxelPkg/${QUARN_ASSERTING_SOURCE}
      --assertion-line ${QUARN_ASSERTING_LINE})
    add_dependencies(quarn-qemu-runner QuarnRuxelInterface-edk2-${image})
  endforeach()

  set(driver ${workspace_${name}}/QuarnRuxelInterface.efi)
  foreach(firmware IN LISTS QUARN_QEMU_EDK2_FIRMWARES)
    foreach(boot IN LISTS boots)
      string(REGEX REPLACE ":.*" "" boot_name "${boot}")
      set(args DRIVER ${driver} MODEL_IMAGE ${model_${name}} EXTRA_ARGS ${site_${name}})
      set(fixtures edk2-image-${name})
      if(boot_name STREQUAL "dispatch")
        list(APPEND args FV ${CMAKE_BINARY_DIR}/Test/Edk2/FirmwareFiles/${name}/QuarnRuxelInterface.fv)
        list(APPEND fixtures edk2-fv-${name})
      elseif(boot_name STREQUAL "dead-loop")
        set(image ${arg_DEAD_LOOP})
        set(driver_build QuarnRuxelPkg/Feature/QuarnRuxelInterfaceDxe/QuarnRuxelInterfaceDxe)
        set(args DRIVER ${driver} MODEL_IMAGE ${model_${name}} EXTRA_ARGS ${site_${image}}
          DEAD_LOOP_DRIVER ${workspace_${image}}/QuarnRuxelInterface.efi
          DEAD_LOOP_MAP ${workspace_${image}}/Build/QuarnRuxelPkg/DEBUG_GCC5/X64/${driver_build}/DEBUG/QuarnRuxelInterface.map
          DEAD_LOOP_MODEL_IMAGE ${model_${image}})
        list(APPEND fixtures edk2-image-${image})
      endif()
      quarn_qemu_boots(FIRMWARE ${firmware} PREFIX edk2-${name} BOOTS ${boot} ${args}
        LABELS edk2 FIXTURES_REQUIRED ${fixtures})
    endforeach()
    quarn_qemu_boots(FIRMWARE ${firmware} PREFIX edk2-${name} SHELL shell DRIVER ${driver}
      EXTRA_ARGS ${site_${name}} LABELS edk2 FIXTURES_REQUIRED edk2-image-${name})
  endforeach()
endfunction()

quarn_qemu_edk2_image(GCC5-DEBUG DEAD_LOOP GCC5-DEBUG-props-2F MASK 0x2F)
