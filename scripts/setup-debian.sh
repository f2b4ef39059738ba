#!/usr/bin/env bash
# Installs, through apt-get, whatever a fresh Debian 12 machine lacks to
# build and test QuarnRuxelPkg. Installs nothing when every
# package is present already.
#
#   scripts/setup-debian.sh [--boot]
#
# --boot installs only what scripts/run-default-platform.sh needs: the
# configure, the build of the driver, its host image, the QEMU test
# application and runner, and the boot on QEMU with OVMF. Without it, the
# rest too: what only the tests run (tests_only below, and Node.js and npm).
set -euo pipefail
# Copyright (c) 2026, Quarn Firmware. All rights reserved.
# SPDX-License-Identifier: BSD-2-Clause-Patent

scope=tests
while [ $# -gt 0 ]; do
  case $1 in
    --boot) scope=boot; shift ;;
    -h|--help) sed -n '2,11p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "setup-debian: unknown option '$1' (see --help)" >&2; exit 2 ;;
  esac
done

# package:why, in the order they are reported.
packages=(
  "cmake:configures the build (EDK II's build runs inside it)"
  "make:runs the generated build"
  "g++:compiles the host code (model, tests, tools, runner)"
  "clang:compiles the firmware images (driver, QEMU test application) for x86-64 UEFI"
  "lld:links the firmware images as PE32+ (lld-link)"
  "libclang-rt-14-dev:libFuzzer and clang's sanitizer runtimes, for the fuzz target"
  "libgtest-dev:GoogleTest, for the host tests"
  "libgmock-dev:GoogleMock, for the host tests"
  "libbenchmark-dev:Google Benchmark, for the benchmark target"
  "liblzma-dev:liblzma, with which the benchmark target compresses the images as a firmware volume does"
  "uefitool-cli:UEFIExtract, which cross-checks the firmware file the package tool builds"
  "qemu-system-x86:the default platform: an emulated q35 machine"
  "ovmf:UEFI firmware for that machine (OVMF_CODE_4M.fd, OVMF_VARS_4M.fd)"
  "gdb:attaches to QEMU's gdbstub and releases the driver's dead loop in the QEMU dead-loop case"
  "nasm:assembles MdePkg BaseLib's X64 sources in the EDK II builds"
  "acpica-tools:iasl, which compiles OVMF's ACPI tables in the OVMF platform build of the tests"
  "uuid-dev:libuuid, which EDK II's GenFv links"
  "llvm:llvm-ar and llvm-lib, with which EDK II's CLANGDWARF and CLANGPDB builds make their libraries"
  "python3:runs EDK II's build (BaseTools' Python side)"
  "xz-utils:unpacks EDK II from Debian's edk2 source tarball"
  "uncrustify:checks the modules' C against EDK II's formatter configuration"
  "frama-c-base:Frama-C's Eva, which proves the modules free of run-time errors for every input (label proof)"
  "ocaml:compiles the proof's Frama-C script (Test/Proof/Arrangements.ml), which Frama-C loads"
  "ocaml-findlib:ocamlfind, through which Frama-C compiles that script"
  "python3-yaml:loads the package's ci.yaml and EDK II's cspell configuration, as EDK II's CI does"
)

# The packages above that only the tests use: --boot leaves them out.
tests_only=" libclang-rt-14-dev uefitool-cli gdb acpica-tools uncrustify frama-c-base ocaml ocaml-findlib python3-yaml "

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

missing=()
for entry in "${packages[@]}"; do
  name=${entry%%:*}
  [ "$scope" = tests ] || [[ $tests_only != *" $name "* ]] || continue
  if ! installed "$name"; then
    missing+=("$name")
    echo "setup-debian: missing $name (${entry#*:})"
  fi
done

# Node.js and npm, which install and run cspell (scripts/setup-cspell.sh),
# by command rather than by package: another vendor's nodejs package brings
# npm itself and conflicts with Debian's npm.
if [ "$scope" = tests ] && { ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; }; then
  missing+=(nodejs npm)
  echo "setup-debian: missing nodejs npm (Node.js and npm, which install and run cspell, EDK II's spelling check)"
fi

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup-debian: every package is installed; nothing to do"
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  sudo=()
elif command -v sudo >/dev/null 2>&1; then
  sudo=(sudo)
else
  echo "setup-debian: not root and sudo is not available; install as root: ${missing[*]}" >&2
  exit 1
fi

echo "setup-debian: installing ${missing[*]}"
"${sudo[@]}" apt-get update
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
