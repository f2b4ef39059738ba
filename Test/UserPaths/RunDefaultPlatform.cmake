# Runs scripts/run-default-platform.sh as README.md tells a user to: from the
# repository root, on a build tree of its own that starts out empty, so the
# script sets up the machine, configures, builds and boots by itself. Passes
# when the script exits 0 and its output shows the boot's verdict and the
# record the driver installed.
#
#   cmake -DROOT=<repository> -DBUILD_DIR=<fresh tree> -DJOBS=<n> [-DFIRMWARE=<name>]
#         -P RunDefaultPlatform.cmake
#
# With FIRMWARE the script runs with --firmware <name> on the tree a run
# without it left (the build is then a no-op, the firmware's fetch is not),
# and the output must show that firmware booted.
#
# The script builds with -j "$(nproc)"; GNU nproc answers OMP_NUM_THREADS
# when it is set, which keeps this build from taking every processor from
# the tests that run beside it.
foreach(var ROOT BUILD_DIR JOBS)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "RunDefaultPlatform.cmake needs -D${var}=...")
  endif()
endforeach()

set(options)
set(firmware_check)
# What the runner's summary names as the firmware.
set(firmware_line "  firmware /usr/share/OVMF/OVMF_CODE_4M.fd, QEMU ")
if(DEFINED FIRMWARE)
  set(options --firmware ${FIRMWARE})
  # The folder fetch-ovmf.sh unpacks into, as a regular expression.
  string(REGEX REPLACE "([][+.*()^$?|\\])" "\\\\\\1" fetched "${BUILD_DIR}/ovmf/ovmf-2025.02-8+deb13u1")
  if(FIRMWARE STREQUAL "ovmf-2025.02")
    set(firmware_line "  firmware ${fetched}/OVMF_CODE_4M.fd, QEMU ")
  elseif(FIRMWARE STREQUAL "ovmf-2025.02-strict-nx")
    set(firmware_line "  firmware ${fetched}/OVMF_CODE_4M.secboot.strictnx.fd \\(SMM on\\), QEMU ")
    set(firmware_check "ok +the firmware has the memory attribute protocol, as a strict-NX build does\n")
  else()
    message(FATAL_ERROR "RunDefaultPlatform.cmake knows no firmware '${FIRMWARE}'")
  endif()
  if(NOT EXISTS "${BUILD_DIR}/CMakeCache.txt")
    message(FATAL_ERROR "-DFIRMWARE needs the tree a run without it left in ${BUILD_DIR}")
  endif()
else()
  file(REMOVE_RECURSE "${BUILD_DIR}")
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env QUARN_BUILD_DIR=${BUILD_DIR} OMP_NUM_THREADS=${JOBS}
          scripts/run-default-platform.sh ${options}
  WORKING_DIRECTORY "${ROOT}"
  RESULT_VARIABLE status
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
message("${output}")

if(NOT status STREQUAL "0")
  message(FATAL_ERROR "scripts/run-default-platform.sh exited with ${status}")
endif()
# What the user is told to look for: the machine set up, the firmware, the
# status, the handle, the record and the 16 bytes before it, and the
# verdict.
set(hex "[0-9A-F][0-9A-F]")
string(REPEAT " ${hex}" 39 more39)
string(REPEAT " ${hex}" 15 more15)
set(expected
  "setup-debian: "
  "${firmware_line}"
  "\\[PASS\\] load\n"
  "start status: Success \\(0x0\\)\n"
  "handle: 0x[0-9A-F]+\n"
  "record: ${hex}${more39}\n"
  "16 bytes before: ${hex}${more15}\n"
  "ok +the 40 record bytes are the published values\n"
  "ok +the application's verdict is PASS\n"
  ${firmware_check}
  "Result: PASS, 1 of 1 case\\(s\\) passed")
foreach(line IN LISTS expected)
  if(NOT output MATCHES "${line}")
    message(FATAL_ERROR "the output does not show '${line}'")
  endif()
endforeach()
if(NOT EXISTS "${BUILD_DIR}/QuarnRuxelInterface.efi")
  message(FATAL_ERROR "the driver image was not built in ${BUILD_DIR}")
endif()
