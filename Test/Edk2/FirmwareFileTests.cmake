# The driver as a firmware file and volume made by EDK II's own GenSec,
# GenFfs and GenFv, with the commands of Tools/FfsTool/README.md
# (FirmwareFile.cmake); included from this folder's CMakeLists.txt. Each
# test sets up the fixture edk2-fv-NAME; its volume is
# Test/Edk2/FirmwareFiles/NAME/QuarnRuxelInterface.fv of the build tree,
# which Test/Qemu/Edk2Boots.cmake dispatches on OVMF.
set(files ${CMAKE_BINARY_DIR}/Test/Edk2/FirmwareFiles)
set(run ${CMAKE_COMMAND} -DREADME=${CMAKE_SOURCE_DIR}/Tools/FfsTool/README.md -DTREE=${QUARN_EDK2_TREE}
    -DBUILD=${CMAKE_BINARY_DIR})

# The standalone build's file: GenSec + GenFfs from the standalone .efi give
# quarn-ffs's .ffs byte for byte, and GenFv, given that .ffs, quarn-ffs's
# volume byte for byte.
add_test(NAME edk2.ffs.standalone
  COMMAND ${run} -DWORK=${files}/standalone -P ${CMAKE_CURRENT_SOURCE_DIR}/FirmwareFile.cmake)
set_tests_properties(edk2.ffs.standalone PROPERTIES
  LABELS edk2 FIXTURES_REQUIRED edk2 FIXTURES_SETUP edk2-fv-standalone TIMEOUT 60)

# EDK II's GCC5 DEBUG image, packaged by the same commands.
add_test(NAME edk2.ffs.GCC5-DEBUG
  COMMAND ${run} -DWORK=${files}/GCC5-DEBUG -DIMAGE=${QUARN_EDK2_IMAGE_GCC5-DEBUG}
    -P ${CMAKE_CURRENT_SOURCE_DIR}/FirmwareFile.cmake)
set_tests_properties(edk2.ffs.GCC5-DEBUG PROPERTIES
  LABELS edk2 FIXTURES_REQUIRED "edk2;edk2-image-GCC5-DEBUG" FIXTURES_SETUP edk2-fv-GCC5-DEBUG TIMEOUT 60)

# 2025.02's GCC DEBUG image, packaged by the same commands (the tools of
# the build's own release, which they name).
add_test(NAME edk2.ffs.2025.02-GCC-DEBUG
  COMMAND ${run} -DWORK=${files}/2025.02-GCC-DEBUG -DIMAGE=${QUARN_EDK2_IMAGE_2025.02-GCC-DEBUG}
    -P ${CMAKE_CURRENT_SOURCE_DIR}/FirmwareFile.cmake)
set_tests_properties(edk2.ffs.2025.02-GCC-DEBUG PROPERTIES
  LABELS "edk2;edk2-2025.02" FIXTURES_REQUIRED "edk2;edk2-image-2025.02-GCC-DEBUG"
  FIXTURES_SETUP edk2-fv-2025.02-GCC-DEBUG TIMEOUT 60)
