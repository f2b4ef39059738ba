#!/usr/bin/env bash
# Boots the driver on the default platform, QEMU q35 with OVMF, and shows
# what it installed: sets up the machine, configures (which fetches EDK II
# into the build tree), builds what the boot needs (the driver image by EDK
# II's build, build/QuarnRuxelInterface.efi, and the test application), and
# runs the runner's load case. Exit status is the runner's.
#
#   scripts/run-default-platform.sh [--firmware NAME] [--machine q35|pc]
#
# NAME is the firmware to boot:
#   ovmf-2022.11             the system's OVMF, /usr/share/OVMF (the default)
#   ovmf-2025.02             Debian 13's OVMF, fetched and cached in the
#                            build tree by scripts/fetch-ovmf.sh
#   ovmf-2025.02-strict-nx   its strict-NX build (SMM on, no keys enrolled)
# --machine is QEMU's machine: q35 (the default) or pc, the i440fx board,
# with no LPC bridge and no Super I/O.
#
# It installs only what the boot needs (scripts/setup-debian.sh --boot).
# Environment: QUARN_BUILD_DIR (default build/ at the repository root).
set -euo pipefail
# Copyright (c) 2026, Quarn Firmware. All rights reserved.
# SPDX-License-Identifier: BSD-2-Clause-Patent
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${QUARN_BUILD_DIR:-$root/build}

firmware=ovmf-2022.11
machine=q35
while [ $# -gt 0 ]; do
  case $1 in
    --firmware) firmware=${2:?--firmware needs a name (see --help)}; shift 2 ;;
    --machine) machine=${2:?--machine needs q35 or pc}; shift 2 ;;
    -h|--help) sed -n '2,19p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "run-default-platform: unknown option '$1' (see --help)" >&2; exit 2 ;;
  esac
done
case $firmware in
  ovmf-2022.11|ovmf-2025.02|ovmf-2025.02-strict-nx) ;;
  *) echo "run-default-platform: unknown firmware '$firmware' (ovmf-2022.11, ovmf-2025.02 or ovmf-2025.02-strict-nx)" >&2
     exit 2 ;;
esac
case $machine in
  q35|pc) ;;
  *) echo "run-default-platform: unknown machine '$machine' (q35 or pc)" >&2; exit 2 ;;
esac

bash "$root/scripts/setup-debian.sh" --boot
firmware_options=()
case $firmware in
  ovmf-2025.02) code=OVMF_CODE_4M.fd ;;
  ovmf-2025.02-strict-nx) code=OVMF_CODE_4M.secboot.strictnx.fd; firmware_options=(--smm --strict-nx) ;;
esac
if [ "$firmware" != ovmf-2022.11 ]; then
  # The last line the fetch prints is the folder of the firmware files.
  fetched=$(bash "$root/scripts/fetch-ovmf.sh" --cache "$build/ovmf")
  printf '%s\n' "$fetched"
  folder=${fetched##*$'\n'}
  firmware_options+=(--ovmf-code "$folder/$code" --ovmf-vars "$folder/OVMF_VARS_4M.fd")
fi
cmake -S "$root" -B "$build"
cmake --build "$build" -j "$(nproc)" --target quarn-qemu-runner QuarnQemuTestApp QuarnRuxelInterfaceImage \
  QuarnRuxelInterface-default

exec "$build/Test/Qemu/Runner/quarn-qemu-runner" \
  --app "$build/Test/Qemu/App/QuarnQemuTestApp.efi" \
  --driver "$build/QuarnRuxelInterface.efi" \
  --model-image "$build/HostImages/QuarnRuxelInterface-default.so" \
  "${firmware_options[@]}" \
  --machine "$machine" --cases load
