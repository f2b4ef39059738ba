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
# rest too: what the tests run (Frama-C and OCaml, Node.js and npm for
# cspell, uncrustify, gdb, iasl, UEFITool, clang's fuzzer runtime, PyYAML).
set -euo pipefail

scope=tests
while [ $# -gt 0 ]; do
  case $1 in
    --boot) scope=boot; shift ;;
    -h|--help) sed -n '2,12p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "setup-debian: unknown option '$1' (see --help)" >&2; exit 2 ;;
  esac
done

# scope package:why, in the order they are reported; scope boot is what the
# boot needs, tests what only the tests do.
packages=(
  "boot cmake:configures the build (EDK II's build runs inside it)"
  "boot make:runs the generated build"
  "boot g++:compiles the host code (model, tests, tools, runner)"
  "boot clang:compiles the firmware images (driver, QEMU test application) for x86-64 UEFI"
  "boot lld:links the firmware images as PE32+ (lld-link)"
  "tests libclang-rt-14-dev:libFuzzer and clang's sanitizer runtimes, for the fuzz target"
  "boot libgtest-dev:GoogleTest, for the host tests (the configure asks for it)"
  "boot libgmock-dev:GoogleMock, for the host tests"
  "boot libbenchmark-dev:Google Benchmark, for the benchmark target (the configure asks for it)"
  "boot liblzma-dev:liblzma, with which the benchmark target compresses the images as a firmware volume does"
  "tests uefitool-cli:UEFIExtract, which cross-checks the firmware file the package tool builds"
  "boot qemu-system-x86:the default platform: an emulated q35 machine"
  "boot ovmf:UEFI firmware for that machine (OVMF_CODE_4M.fd, OVMF_VARS_4M.fd)"
  "tests gdb:attaches to QEMU's gdbstub and releases the driver's dead loop in the QEMU dead-loop case"
  "boot nasm:assembles MdePkg BaseLib's X64 sources in the EDK II builds"
  "tests acpica-tools:iasl, which compiles OVMF's ACPI tables in the OVMF platform build of the tests"
  "boot uuid-dev:libuuid, which EDK II's GenFv links"
  "boot llvm:llvm-ar and llvm-lib, with which EDK II's CLANGDWARF and CLANGPDB builds make their libraries"
  "boot python3:runs EDK II's build (BaseTools' Python side)"
  "boot xz-utils:unpacks EDK II from Debian's edk2 source tarball"
  "tests uncrustify:checks the modules' C against EDK II's formatter configuration"
  "tests frama-c-base:Frama-C's Eva, which proves the modules free of run-time errors for every input (label proof)"
  "tests ocaml:compiles the proof's Frama-C script (Test/Proof/Arrangements.ml), which Frama-C loads"
  "tests ocaml-findlib:ocamlfind, through which Frama-C compiles that script"
  "tests python3-yaml:loads the package's ci.yaml and EDK II's cspell configuration, as EDK II's CI does"
)

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

missing=()
for entry in "${packages[@]}"; do
  [ "$scope" = tests ] || [ "${entry%% *}" = boot ] || continue
  entry=${entry#* }
  name=${entry%%:*}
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
