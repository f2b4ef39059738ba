# EDK II's GCC5 DEBUG image (Test/Edk2) as a firmware file and volume, by
# the commands of Docs/FirmwareFile.md that the build runs on its own image
# (Cmake/FirmwareFile.cmake); included from this folder's CMakeLists.txt.
# The test sets up the fixture edk2-fv-GCC5-DEBUG; its volume is
# Test/Edk2/FirmwareFiles/GCC5-DEBUG/QuarnRuxelInterface.fv of the build
# tree, which Test/Qemu/Edk2Boots.cmake dispatches on OVMF.
add_test(NAME edk2.ffs.GCC5-DEBUG
  COMMAND ${CMAKE_COMMAND} -DDOC=${CMAKE_SOURCE_DIR}/Docs/FirmwareFile.md -DTREE=${QUARN_EDK2_TREE}
    -DIMAGE=${QUARN_EDK2_IMAGE_GCC5-DEBUG} -DWORK=${CMAKE_BINARY_DIR}/Test/Edk2/FirmwareFiles/GCC5-DEBUG
    -P ${CMAKE_SOURCE_DIR}/Cmake/FirmwareFile.cmake)
set_tests_properties(edk2.ffs.GCC5-DEBUG PROPERTIES
  LABELS edk2 FIXTURES_REQUIRED "edk2;edk2-image-GCC5-DEBUG" FIXTURES_SETUP edk2-fv-GCC5-DEBUG TIMEOUT 60)

# 2025.02's GCC DEBUG image, packaged by the same commands (the tools of
# the build's own release, which they name).
add_test(NAME edk2.ffs.2025.02-GCC-DEBUG
  COMMAND ${CMAKE_COMMAND} -DDOC=${CMAKE_SOURCE_DIR}/Docs/FirmwareFile.md -DTREE=${QUARN_EDK2_TREE}
    -DIMAGE=${QUARN_EDK2_IMAGE_2025.02-GCC-DEBUG} -DWORK=${CMAKE_BINARY_DIR}/Test/Edk2/FirmwareFiles/2025.02-GCC-DEBUG
    -P ${CMAKE_SOURCE_DIR}/Cmake/FirmwareFile.cmake)
set_tests_properties(edk2.ffs.2025.02-GCC-DEBUG PROPERTIES
  LABELS "edk2;edk2-2025.02" FIXTURES_REQUIRED "edk2;edk2-image-2025.02-GCC-DEBUG"
  FIXTURES_SETUP edk2-fv-2025.02-GCC-DEBUG TIMEOUT 60)
