#!/usr/bin/env bash
# Every test, host, EDK II and QEMU: sets up the machine, fetches EDK II,
# configures, builds everything and runs CTest in parallel. Exit status is CTest's.
#
# Environment: QUARN_BUILD_DIR (default build/ at the repository root).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${QUARN_BUILD_DIR:-$root/build}

bash "$root/scripts/setup-debian.sh"
# EDK II for the edk2-labelled tests, cached in the build tree.
bash "$root/scripts/fetch-edk2.sh" --cache "$build/edk2"
cmake -S "$root" -B "$build"
cmake --build "$build" -j "$(nproc)"

cd "$build"
exec ctest --output-on-failure -j "$(nproc)"
