#!/usr/bin/env bash
# scripts/test-all.sh on a machine whose npm cannot reach its registry: the
# set-up of cspell fails with its message, and test-all.sh goes on to the
# configure, the build and CTest, whose status it returns.
#
#   TestAllWithoutCspellTest.sh ROOT WORK
#
# A copy of scripts/ in WORK/root runs, test-all.sh and setup-cspell.sh as
# they are and every other script a stand-in that notes its call; cmake and
# ctest are stand-ins too (ctest exits 3), and npm one that fails as npm
# does without its registry.
set -uo pipefail
# Copyright (c) 2026, Quarn Firmware. All rights reserved.
# SPDX-License-Identifier: BSD-2-Clause-Patent
root=$1 work=$2
source "$root/Test/Edk2/Check.sh"

rm -rf "$work"
mkdir -p "$work/root"
cp -R "$root/scripts" "$work/root/"
calls=$work/calls
for script in "$work"/root/scripts/*.sh; do
  case ${script##*/} in
    test-all.sh | setup-cspell.sh) ;;
    *) printf '#!/bin/sh\necho "%s $*" >>"%s"\n' "${script##*/}" "$calls" >"$script" ;;
  esac
done
path_without "$work/bin" npm cmake ctest
printf '#!/bin/sh\necho "npm ERR! network request to the registry failed" >&2\nexit 1\n' >"$work/bin/npm"
printf '#!/bin/sh\necho "cmake $*" >>"%s"\n' "$calls" >"$work/bin/cmake"
printf '#!/bin/sh\necho "ctest $*" >>"%s"\nexit 3\n' "$calls" >"$work/bin/ctest"
chmod +x "$work/bin/npm" "$work/bin/cmake" "$work/bin/ctest"

env PATH="$work/bin" QUARN_BUILD_DIR="$work/build" bash "$work/root/scripts/test-all.sh" >"$work/out" 2>"$work/err"
status=$?
check "exit 3, ctest's (got $status)" test "$status" -eq 3
check "says npm's failure" grep -qF 'setup-cspell: npm ci of cspell 8.19.4 failed' "$work/err"
check "says the others run" grep -qF 'test-all: no cspell; the spelling tests fail, the others run' "$work/err"
check "installs the machine's packages first" grep -qx 'setup-debian.sh ' "$calls"
check "configures" grep -qE "^cmake -S $work/root -B $work/build\$" "$calls"
check "builds" grep -qE "^cmake --build $work/build " "$calls"
check "runs CTest" grep -q '^ctest ' "$calls"
echo "--- calls:"
cat "$calls"
echo "--- what test-all.sh said:"
cat "$work/out" "$work/err"
[ $failures -eq 0 ]
