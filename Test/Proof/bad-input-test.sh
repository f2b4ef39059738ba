#!/usr/bin/env bash
# The proof's tools on bad input: each case must fail, and its message
# must name what is wrong.
#
#   bad-input-test.sh PROOF_DIR WORK
set -euo pipefail
# Copyright (c) 2026, Quarn Firmware. All rights reserved.
# SPDX-License-Identifier: BSD-2-Clause-Patent
proof=$1 work=$2
rm -rf "$work"
mkdir -p "$work/proof" "$work/autogen"
failures=0

# expect NAME STATUS TEXT COMMAND...: COMMAND exits with STATUS and its
# standard error holds TEXT.
expect() {
  local name=$1 want=$2 text=$3
  shift 3
  local status=0
  "$@" >"$work/$name.out" 2>"$work/$name.err" || status=$?
  if [ "$status" -ne "$want" ] || ! grep -q -F -e "$text" "$work/$name.err"; then
    echo "FAIL $name: exit $status (want $want), stderr:" >&2
    sed 's/^/  /' "$work/$name.err" >&2
    failures=$((failures + 1))
  else
    echo "ok   $name: $(head -1 "$work/$name.err")"
  fi
}

cp "$proof/explained.txt" "$work/proof/"
expect missing-inputs 2 "run-proof: missing AutoGen.h in $work/autogen" \
  bash "$proof/run-proof.sh" "$work/run" ProofPlatformHook /nonexistent "$work/proof" \
  "$work/autogen" "$work/no-such-source.c"
# The same run names the missing source too: every missing input at once.
if ! grep -q -x -F "run-proof: missing source $work/no-such-source.c" "$work/missing-inputs.err"; then
  echo "FAIL missing-inputs: the missing source is not named" >&2
  failures=$((failures + 1))
fi

printf '# a comment\n\nSetMem.c:48 signed overflow | no colon after the line\n' >"$work/proof/explained.txt"
expect explained-malformed 2 "$work/proof/explained.txt:3: not FILE:LINE: KIND | why" \
  bash "$proof/run-proof.sh" "$work/run" ProofPlatformHook /nonexistent "$work/proof"

cp "$proof/explained.txt" "$work/proof/"
printf '# a comment\n\nLibrary/X/X.c:12 why without a bar\n' >"$work/proof/unreachable.txt"
mkdir -p "$work/run-a"
: >"$work/run-a/coverage.tsv"
expect unreachable-malformed 1 "$work/proof/unreachable.txt:3: not FILE:LINE | why" \
  bash "$proof/proof-coverage.sh" "$work" "$work/proof" "$work/out" "$work/run-a"

mkdir -p "$work/run-b"
expect run-missing 1 "$work/run-b has no coverage.tsv: it did not run" \
  bash "$proof/proof-coverage.sh" "$work" "$work/proof" "$work/out" "$work/run-a" "$work/run-b"

# A fault whose text is no longer in the module.
mkdir -p "$work/root/Feature/QuarnRuxelInterfaceDxe"
echo '  Protocol->Word4 = 0;' >"$work/root/Feature/QuarnRuxelInterfaceDxe/QuarnRuxelInterfaceDxe.c"
expect mutant-gone 1 "proof-mutant: record-overrun: Feature/QuarnRuxelInterfaceDxe/QuarnRuxelInterfaceDxe.c has no" \
  bash "$proof/proof-mutant.sh" record-overrun "$work/root" "$work/mutant"

if [ $failures -ne 0 ]; then
  echo "bad-input-test: $failures case(s) failed" >&2
  exit 1
fi
echo "bad-input-test: every bad input failed with a message that names it"
