#!/usr/bin/env bash
# scripts/setup-debian.sh on a machine that has none of its packages: with
# --boot (scripts/run-default-platform.sh) it installs what the boot needs
# and none of what only the tests use; without it (scripts/test-all.sh),
# both.
#
#   SetupDebianTest.sh ROOT WORK
#
# dpkg-query, id and apt-get are stand-ins: no package installed, root, and
# an apt-get that notes its arguments; node and npm are not on PATH.
set -uo pipefail
# Copyright (c) 2026, Quarn Firmware. All rights reserved.
# SPDX-License-Identifier: BSD-2-Clause-Patent
root=$1 work=$2
source "$root/Test/Edk2/Check.sh"

rm -rf "$work"
path_without "$work/bin" dpkg-query id apt-get sudo node npm
printf '#!/bin/sh\nexit 1\n' >"$work/bin/dpkg-query"
printf '#!/bin/sh\necho 0\n' >"$work/bin/id"
printf '#!/bin/sh\necho "$*" >>"%s"\n' "$work/apt-get" >"$work/bin/apt-get"
chmod +x "$work/bin/dpkg-query" "$work/bin/id" "$work/bin/apt-get"

boot=(cmake make g++ clang lld llvm nasm uuid-dev python3 xz-utils libgtest-dev libgmock-dev libbenchmark-dev
  liblzma-dev qemu-system-x86 ovmf)
tests_only=(frama-c-base ocaml ocaml-findlib nodejs npm uncrustify gdb acpica-tools uefitool-cli libclang-rt-14-dev
  python3-yaml)
installs() {  # installs LOG PACKAGE: LOG's apt-get install line names PACKAGE
  grep -E '^install ' "$1" | tr ' ' '\n' | grep -qxF -- "$2"
}
for scope in --boot all; do
  log=$work/apt-get
  rm -f "$log"
  options=()
  [ "$scope" = all ] || options=("$scope")
  env PATH="$work/bin" bash "$root/scripts/setup-debian.sh" "${options[@]}" >"$work/out-$scope" 2>&1
  status=$?
  check "$scope: exit 0 (got $status)" test "$status" -eq 0
  check "$scope: updates apt's lists first" test "$(head -n 1 "$log" 2>/dev/null)" = update
  for package in "${boot[@]}"; do
    check "$scope: installs $package" installs "$log" "$package"
  done
  for package in "${tests_only[@]}"; do
    if [ "$scope" = --boot ]; then
      check "$scope: leaves $package to the tests" eval '! installs "$log" "$package"'
    else
      check "$scope: installs $package" installs "$log" "$package"
    fi
  done
  mv "$log" "$work/apt-get-$scope" 2>/dev/null
done
echo "--- apt-get's calls, --boot:"
cat "$work/apt-get---boot"
[ $failures -eq 0 ]
