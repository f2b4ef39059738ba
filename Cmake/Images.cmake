# The package's firmware images, made by EDK II's build from
# QuarnRuxelPkg.dsc as an integrator makes them (Cmake/Edk2.cmake), and the
# driver's firmware file and volume, made by BaseTools' GenSec, GenFfs and
# GenFv with the commands of Docs/FirmwareFile.md as they stand. Included
# from the top level, after Cmake/Edk2.cmake. Everything lands at the top of
# the build tree:
#
#   QuarnRuxelInterface.efi, .map          DEBUG, the .dsc as it stands
#   QuarnRuxelInterface-RELEASE.efi        RELEASE
#   QuarnRuxelInterface-props-2F.efi, .map DEBUG, the block's property mask
#                                          edited to 0x2F (the dead loop)
#   QuarnRuxelInterface.ffs, .fv           the DEBUG image as a firmware file
#                                          and a volume holding it
#
# Each image has a target: QuarnRuxelInterfaceImage (with the file and the
# volume; QuarnRuxelInterfaceFv names them too), -RELEASE and -props-2F.
# A step's outputs belong to one target, so that no two targets run the same
# EDK II build at once.

set(QUARN_DRIVER_IMAGE ${CMAKE_BINARY_DIR}/QuarnRuxelInterface.efi)
set(QUARN_DRIVER_MAP ${CMAKE_BINARY_DIR}/QuarnRuxelInterface.map)
set(QUARN_DRIVER_RELEASE_IMAGE ${CMAKE_BINARY_DIR}/QuarnRuxelInterface-RELEASE.efi)
set(QUARN_DEAD_LOOP_DRIVER ${CMAKE_BINARY_DIR}/QuarnRuxelInterface-props-2F.efi)
set(QUARN_DEAD_LOOP_DRIVER_MAP ${CMAKE_BINARY_DIR}/QuarnRuxelInterface-props-2F.map)
set(QUARN_DRIVER_FFS ${CMAKE_BINARY_DIR}/QuarnRuxelInterface.ffs)
set(QUARN_DRIVER_FV ${CMAKE_BINARY_DIR}/QuarnRuxelInterface.fv)

# quarn_package_image(<target> <workspace name> [TARGET t] [MASK m]
#                     EFI <file> [MAP <file>] [ALSO <file>...])
# One EDK II build of QuarnRuxelPkg.dsc in its own kept workspace, its image
# (and map) copied to EFI (and MAP). ALSO are further outputs the target
# makes, of custom commands of this folder.
function(quarn_package_image target name)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "TARGET;MASK;EFI;MAP" "ALSO")
  set(work ${CMAKE_BINARY_DIR}/Edk2/${name})
  set(built ${work}/QuarnRuxelInterface.efi ${work}/QuarnRuxelInterface.map)
  set(options)
  foreach(option TARGET MASK)
    if(arg_${option})
      list(APPEND options ${option} ${arg_${option}})
    endif()
  endforeach()
  quarn_edk2_build(${name} OUTPUTS ${built} ${options})
  set(outputs ${arg_EFI})
  set(copies COMMAND ${CMAKE_COMMAND} -E copy ${work}/QuarnRuxelInterface.efi ${arg_EFI})
  if(arg_MAP)
    list(APPEND outputs ${arg_MAP})
    list(APPEND copies COMMAND ${CMAKE_COMMAND} -E copy ${work}/QuarnRuxelInterface.map ${arg_MAP})
  endif()
  add_custom_command(OUTPUT ${outputs} ${copies} DEPENDS ${built} VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${outputs} ${arg_ALSO})
endfunction()

# For the benchmark's image sizes: name, file, and the target that makes it.
set_property(GLOBAL APPEND PROPERTY QUARN_BENCHMARK_IMAGES
  "${QUARN_EDK2_RELEASE}/build-${QUARN_EDK2_TOOLCHAIN}-DEBUG|${QUARN_DRIVER_IMAGE}|the target QuarnRuxelInterfaceImage"
  "${QUARN_EDK2_RELEASE}/build-${QUARN_EDK2_TOOLCHAIN}-RELEASE|${QUARN_DRIVER_RELEASE_IMAGE}|the target QuarnRuxelInterfaceImage-RELEASE"
  "${QUARN_EDK2_RELEASE}/build-${QUARN_EDK2_TOOLCHAIN}-DEBUG-props-2F|${QUARN_DEAD_LOOP_DRIVER}|the target QuarnRuxelInterfaceImage-props-2F")

quarn_package_image(QuarnRuxelInterfaceImage debug
  EFI ${QUARN_DRIVER_IMAGE} MAP ${QUARN_DRIVER_MAP} ALSO ${QUARN_DRIVER_FFS} ${QUARN_DRIVER_FV})
quarn_package_image(QuarnRuxelInterfaceImage-RELEASE release TARGET RELEASE
  EFI ${QUARN_DRIVER_RELEASE_IMAGE})
quarn_package_image(QuarnRuxelInterfaceImage-props-2F props-2F MASK 0x2F
  EFI ${QUARN_DEAD_LOOP_DRIVER} MAP ${QUARN_DEAD_LOOP_DRIVER_MAP})

# The firmware file and volume, by the document's own commands.
set(QUARN_FIRMWARE_FILE_DOC ${CMAKE_SOURCE_DIR}/Docs/FirmwareFile.md)
add_custom_command(
  OUTPUT ${QUARN_DRIVER_FFS} ${QUARN_DRIVER_FV}
  COMMAND ${CMAKE_COMMAND} -DDOC=${QUARN_FIRMWARE_FILE_DOC} -DTREE=${QUARN_EDK2_TREE}
    -DIMAGE=${QUARN_DRIVER_IMAGE} -DWORK=${CMAKE_BINARY_DIR}/FirmwareFile -DOUT=${CMAKE_BINARY_DIR}
    -P ${CMAKE_SOURCE_DIR}/Cmake/FirmwareFile.cmake
  DEPENDS ${QUARN_DRIVER_IMAGE} ${QUARN_FIRMWARE_FILE_DOC} ${CMAKE_SOURCE_DIR}/Cmake/FirmwareFile.cmake
  COMMENT "GenSec, GenFfs and GenFv: QuarnRuxelInterface.ffs and .fv"
  VERBATIM)
add_custom_target(QuarnRuxelInterfaceFv)
add_dependencies(QuarnRuxelInterfaceFv QuarnRuxelInterfaceImage)
