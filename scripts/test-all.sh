#!/usr/bin/env bash
# Every test, host and QEMU: sets up the machine, configures, builds
# everything and runs CTest in parallel. Exit status is CTest's.
#
# Environment: QUARN_BUILD_DIR (default build/ at the repository root).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${QUARN_BUILD_DIR:-$root/build}

bash "$root/scripts/setup-debian.sh"
cmake -S "$root" -B "$build"
cmake --build "$build" -j "$(nproc)"

cd "$build"
exec ctest --output-on-failure -j "$(nproc)"
