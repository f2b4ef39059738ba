# The QEMU boots of EDK II's own builds (Test/Edk2): the GCC5 DEBUG image in
# the standalone boots' cases, the 0x2F image in the dead-loop case, and
# the volume EDK II's GenFv makes from the standalone .ffs, dispatched.
# Included from Runner/CMakeLists.txt, whose loop adds each boot of
# QUARN_QEMU_EDK2_BOOTS ("<name>:<cases>") as the test qemu.<name>, with the
# standalone boots' runner arguments followed by QUARN_QEMU_BOOT_ARGS_<name>
# (a later option wins), labels qemu and edk2, and the fixtures
# QUARN_QEMU_BOOT_FIXTURES_<name>.

# An EDK II build compiles each source by its absolute path in the
# workspace, and __FILE__ keeps it: the driver's assertion report names
# <workspace>/pkgs/QuarnRuxelPkg/<path in the repository>, at the line of
# its check in the source.
set(QUARN_ASSERTING_SOURCE Feature/QuarnRuxelInterfaceDxe/QuarnRuxelInterfaceDxe.c)
file(READ ${QUARN_ROOT}/${QUARN_ASSERTING_SOURCE} source)
string(FIND "${source}" "  ASSERT_PROTOCOL_ALREADY_INSTALLED (" at)
if(at LESS 0)
  message(FATAL_ERROR "${QUARN_ASSERTING_SOURCE} makes no ASSERT_PROTOCOL_ALREADY_INSTALLED check")
endif()
string(SUBSTRING "${source}" 0 ${at} before)
string(REGEX MATCHALL "\n" newlines "${before}")
list(LENGTH newlines QUARN_ASSERTING_LINE)
math(EXPR QUARN_ASSERTING_LINE "${QUARN_ASSERTING_LINE} + 1")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QUARN_ROOT}/${QUARN_ASSERTING_SOURCE})

set(QUARN_QEMU_EDK2_BOOTS)

# quarn_qemu_edk2_image(NAME [DEAD_LOOP NAME MASK value]): the boots of the
# EDK II image Test/Edk2/NAME and its UEFI Shell boot, qemu.edk2-NAME.shell;
# the dead-loop case with the image DEAD_LOOP, built with property mask
# MASK; both are GCC5 DEBUG builds, whose GNU ld map gives the loop
# index's offset. The model's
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
    set(overrides)
    if(image STREQUAL arg_DEAD_LOOP)
      set(overrides OVERRIDES PcdDebugPropertyMask=${arg_MASK})
    endif()
    quarn_host_image(edk2-${image} ${overrides} SOURCE_PREFIX ${workspace_${image}}/pkgs/QuarnRuxelPkg/)
    add_dependencies(quarn-qemu-runner QuarnRuxelInterface-edk2-${image})
  endforeach()

  foreach(boot IN LISTS boots)
    string(REPLACE ":" ";" parts "${boot}")
    list(GET parts 0 boot_name)
    list(GET parts 1 cases)
    set(test edk2-${name}.${boot_name})
    set(image ${name})
    if(boot_name STREQUAL "dead-loop")
      set(image ${arg_DEAD_LOOP})
    endif()
    set(args
      --driver ${workspace_${name}}/QuarnRuxelInterface.efi
      --model-image ${model_${name}}
      --assertion-file ${workspace_${image}}/pkgs/QuarnRuxelPkg/${QUARN_ASSERTING_SOURCE}
      --assertion-line ${QUARN_ASSERTING_LINE})
    set(fixtures edk2-image-${name})
    if(boot_name STREQUAL "dispatch")
      list(APPEND args --fv ${CMAKE_BINARY_DIR}/Test/Edk2/FirmwareFiles/${name}/QuarnRuxelInterface.fv)
      list(APPEND fixtures edk2-fv-${name})
    elseif(boot_name STREQUAL "dead-loop")
      set(driver_build QuarnRuxelPkg/Feature/QuarnRuxelInterfaceDxe/QuarnRuxelInterfaceDxe)
      list(APPEND args
        --dead-loop-driver ${workspace_${image}}/QuarnRuxelInterface.efi
        --dead-loop-map ${workspace_${image}}/Build/QuarnRuxelPkg/DEBUG_GCC5/X64/${driver_build}/DEBUG/QuarnRuxelInterface.map
        --dead-loop-model-image ${model_${image}})
      list(APPEND fixtures edk2-image-${image})
    endif()
    list(APPEND QUARN_QEMU_EDK2_BOOTS "${test}:${cases}")
    set(QUARN_QEMU_BOOT_ARGS_${test} ${args} PARENT_SCOPE)
    set(QUARN_QEMU_BOOT_FIXTURES_${test} ${fixtures} PARENT_SCOPE)
  endforeach()
  set(QUARN_QEMU_EDK2_BOOTS ${QUARN_QEMU_EDK2_BOOTS} PARENT_SCOPE)

  set(test qemu.edk2-${name}.shell)
  add_test(NAME ${test}
    COMMAND quarn-qemu-runner --shell --driver ${workspace_${name}}/QuarnRuxelInterface.efi
      --assertion-file ${workspace_${name}}/pkgs/QuarnRuxelPkg/${QUARN_ASSERTING_SOURCE}
      --assertion-line ${QUARN_ASSERTING_LINE} --timeout ${QUARN_QEMU_TIMEOUT}
      --work-root ${CMAKE_CURRENT_BINARY_DIR}/Failed/edk2-${name}.shell)
  math(EXPR backstop "${QUARN_QEMU_TIMEOUT} + 30")
  set_tests_properties(${test} PROPERTIES
    LABELS "qemu;edk2" FIXTURES_REQUIRED edk2-image-${name} TIMEOUT ${backstop})
endfunction()

quarn_qemu_edk2_image(GCC5-DEBUG DEAD_LOOP GCC5-DEBUG-props-2F MASK 0x2F)

# The standalone .ffs in a volume that EDK II's GenFv made
# (Test/Edk2/FirmwareFileTests.cmake), handed to the DXE dispatcher.
list(APPEND QUARN_QEMU_EDK2_BOOTS "edk2-GenFv.dispatch:dispatch")
set(QUARN_QEMU_BOOT_ARGS_edk2-GenFv.dispatch
  --fv ${CMAKE_BINARY_DIR}/Test/Edk2/FirmwareFiles/standalone/QuarnRuxelInterface.fv)
set(QUARN_QEMU_BOOT_FIXTURES_edk2-GenFv.dispatch edk2-fv-standalone)
