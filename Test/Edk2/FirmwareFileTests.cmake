# The driver as a firmware file and volume made by EDK II's own GenSec,
# GenFfs and GenFv (FirmwareFile.cmake), included from this folder's
# CMakeLists.txt. Each test sets up the fixture edk2-fv-NAME; its volume is
# Test/Edk2/FirmwareFiles/NAME/QuarnRuxelInterface.fv of the build tree,
# which Test/Qemu/Edk2Boots.cmake dispatches on OVMF.
set(tools ${QUARN_EDK2_TREE}/BaseTools/Source/C/bin)
set(files ${CMAKE_BINARY_DIR}/Test/Edk2/FirmwareFiles)

# The standalone build's file: GenSec + GenFfs from the standalone .efi give
# quarn-ffs's .ffs byte for byte, and GenFv, given that .ffs, quarn-ffs's
# volume byte for byte.
add_test(NAME edk2.ffs.standalone
  COMMAND ${CMAKE_COMMAND} -DTOOLS=${tools} -DIMAGE=${QUARN_DRIVER_IMAGE} -DINF=${QUARN_MODULE_INF}
    -DWORK=${files}/standalone -DEXPECT_FFS=${CMAKE_BINARY_DIR}/QuarnRuxelInterface.ffs
    -DVOLUME_FFS=${CMAKE_BINARY_DIR}/QuarnRuxelInterface.ffs -DEXPECT_FV=${CMAKE_BINARY_DIR}/QuarnRuxelInterface.fv
    -P ${CMAKE_CURRENT_SOURCE_DIR}/FirmwareFile.cmake)
set_tests_properties(edk2.ffs.standalone PROPERTIES
  LABELS edk2 FIXTURES_REQUIRED edk2 FIXTURES_SETUP edk2-fv-standalone TIMEOUT 60)

# EDK II's GCC5 DEBUG image, packaged the same way.
add_test(NAME edk2.ffs.GCC5-DEBUG
  COMMAND ${CMAKE_COMMAND} -DTOOLS=${tools} -DIMAGE=${QUARN_EDK2_IMAGE_GCC5-DEBUG} -DINF=${QUARN_MODULE_INF}
    -DWORK=${files}/GCC5-DEBUG -P ${CMAKE_CURRENT_SOURCE_DIR}/FirmwareFile.cmake)
set_tests_properties(edk2.ffs.GCC5-DEBUG PROPERTIES
  LABELS edk2 FIXTURES_REQUIRED "edk2;edk2-image-GCC5-DEBUG" FIXTURES_SETUP edk2-fv-GCC5-DEBUG TIMEOUT 60)
