#!/usr/bin/env bash
# Boots the driver on the default platform, QEMU q35 with OVMF, and shows
# what it installed: sets up the machine, configures and builds what the
# boot needs, and runs the runner's load case. Exit status is the runner's.
#
# Environment: QUARN_BUILD_DIR (default build/ at the repository root).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${QUARN_BUILD_DIR:-$root/build}

bash "$root/scripts/setup-debian.sh"
cmake -S "$root" -B "$build"
cmake --build "$build" -j "$(nproc)" --target quarn-qemu-runner QuarnQemuTestApp QuarnRuxelInterfaceImage \
  QuarnRuxelInterface-default

exec "$build/Test/Qemu/Runner/quarn-qemu-runner" \
  --app "$build/Test/Qemu/App/QuarnQemuTestApp.efi" \
  --driver "$build/QuarnRuxelInterface.efi" \
  --model-image "$build/HostImages/QuarnRuxelInterface-default.so" \
  --cases load
