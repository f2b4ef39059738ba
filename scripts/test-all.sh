#!/usr/bin/env bash
# Every test, host, EDK II and QEMU: sets up the machine, fetches EDK II,
# configures, builds everything and runs CTest in parallel. Exit status is CTest's.
#
# Environment: QUARN_BUILD_DIR (default build/ at the repository root).
set -euo pipefail
# Copyright (c) 2026, Quarn Firmware. All rights reserved.
# SPDX-License-Identifier: BSD-2-Clause-Patent
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${QUARN_BUILD_DIR:-$root/build}

bash "$root/scripts/setup-debian.sh"
# cspell for EDK II's spelling check, installed into the build tree. When
# it cannot be had (npm's registry out of reach), the build and the other
# tests go on: edk2.format.cspell runs the set-up again and fails with its
# message, and the spelling tests, which need it, do not run.
bash "$root/scripts/setup-cspell.sh" --prefix "$build/cspell" ||
  echo "test-all: no cspell; the spelling tests fail, the others run" >&2
# EDK II for the edk2-labelled tests, cached in the build tree. OVMF's extra
# folders and BaseTools (the platform test's) build beside the package's
# build, since OVMF's build is the suite's longest chain.
bash "$root/scripts/fetch-edk2.sh" --cache "$build/edk2"
mkdir -p "$build"
bash "$root/scripts/fetch-edk2.sh" --cache "$build/edk2" --platform >"$build/fetch-edk2-platform.log" 2>&1 &
platform=$!
cmake -S "$root" -B "$build"
cmake --build "$build" -j "$(nproc)"
if ! wait "$platform"; then
  cat "$build/fetch-edk2-platform.log" >&2
  exit 1
fi
cat "$build/fetch-edk2-platform.log"

cd "$build"
exec ctest --output-on-failure -j "$(nproc)"
