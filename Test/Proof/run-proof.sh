#!/usr/bin/env bash
# Runs Frama-C's Eva from one harness entry over the modules, EDK II's
# library code and the harnesses, and fails on every hole it finds:
#   - an alarm that explained.txt does not list;
#   - a property Eva could not prove, or found false;
#   - any warning of Eva or of the kernel, an ensures that Eva found false
#     (a contract behaviour it drops) among them;
#   - a function that Eva found never to return (NON TERMINATING);
#   - a reached function without code or contract, or without a
#     declaration;
#   - a build-time setting that a reached statement reads and that is not
#     an input (QuarnRuxelSettings.h does not list it).
# Each finding is one line "run-proof: FINDING". The run writes, into
# WORK, Eva's log, the alarms raised (alarms.txt) and every statement's
# coverage (coverage.tsv), which proof-coverage.sh adds up over all runs.
#
#   run-proof.sh [--expect-failure REGEX] WORK MAIN EDK2_TREE PROOF_DIR \
#     AUTOGEN_DIR FILE.c... [AUTOGEN_DIR FILE.c...]...
#
# Each AUTOGEN_DIR (a folder holding EDK II's generated AutoGen.h) is the
# one its module's files after it are compiled with, as EDK II's build
# does with -include. The driver's folder also holds the AutoGen.c that is
# analysed with it. --expect-failure inverts the verdict: the run passes
# only when it fails with a finding that matches the extended regular
# expression REGEX (the check that a fault put into a copy of the code is
# found, and found for its reason). Such a run stops at its first alarm:
# the fault's must be that one, since the unchanged code raises none before
# it, and the rest of the analysis would not change the verdict. (A fault
# found by a warning, not an alarm, runs to the end.) An alarm here is
# every message of Eva's alarm category: a generated assertion, and a
# precondition or assertion that fails. PROOF_SLEVEL
# (default 200) and
# PROOF_EVA_OPTIONS (added as they stand, -eva-print-callstacks say) are
# for looking into a finding by hand.
set -euo pipefail
# Copyright (c) 2026, Quarn Firmware. All rights reserved.
# SPDX-License-Identifier: BSD-2-Clause-Patent

expect_failure=
while [ $# -gt 0 ]; do
  case $1 in
    --expect-failure) expect_failure=$2; shift 2 ;;
    *) break ;;
  esac
done
work=$1 main=$2 edk2=$3 proof=$4
shift 4
mkdir -p "$work"
rm -f "$work/coverage.tsv" "$work/fixed-settings.txt" "$work/findings.txt"

explained_list=$proof/explained.txt
# FILE:LINE: KIND | why: a malformed line would discount nothing, or the
# wrong alarm.
if bad=$(grep -n -v -E '^(#.*|[A-Za-z0-9_.-]+\.c:[0-9]+: [a-z][a-z ,-]* \| .+|)$' "$explained_list"); then
  printf 'run-proof: %s:%s: not FILE:LINE: KIND | why\n' "$explained_list" "${bad%%:*}" >&2
  exit 2
fi

includes=(
  -I"$edk2/MdePkg/Include" -I"$edk2/MdePkg/Include/X64" -I"$edk2/MdeModulePkg/Include"
  -I"$proof/../../Include" -I"$proof"
)
files=()
per_file=()
missing_inputs=()
autogen=
for item in "$@"; do
  if [ -d "$item" ]; then
    autogen=$item
    [ -f "$autogen/AutoGen.h" ] || missing_inputs+=("AutoGen.h in $autogen")
    continue
  fi
  if [ ! -f "$item" ]; then
    missing_inputs+=("source $item")
    continue
  fi
  item=$(realpath "$item")
  files+=("$item")
  # The first source, the driver's, stands beside the list of settings that
  # the driver's build accepts and Settings.c reads (QuarnRuxelSettings.h):
  # a copy of the driver's folder brings its own list.
  [ ${#files[@]} -ne 1 ] || includes+=(-I"$(dirname "$item")")
  if [ -n "$autogen" ]; then
    # After the prelude, which must come first.
    per_file+=("$item:-include $proof/Prelude.h -include $autogen/AutoGen.h -I$autogen")
  fi
done
if [ ${#missing_inputs[@]} -ne 0 ]; then
  printf 'run-proof: missing %s\n' "${missing_inputs[@]}" >&2
  echo "run-proof: build the host images' AutoGen first: cmake --build <build dir>" >&2
  exit 2
fi
per_file_joined=$(IFS=,; echo "${per_file[*]}")

# The functions that hold one state per HOB list the harness builds, down
# to the walk that reads it: there the states stay apart. Everywhere else
# states are kept apart up to the global level.
hob_path="ProofHobList ProofSystemTable ProofStatus ProofDebugLevel ProofDebugLib"
hob_path+=" DebugLevelConstructor LevelFromConfigurationTable LevelFromHobList"
slevel_functions=$(for f in $hob_path; do printf '%s:1000000,' "$f"; done)
# The byte loops, which run once per byte of a buffer of up to 300 bytes:
# unrolled, each byte's place in the buffer is known, and the count left
# bounds it. SerialPortWrite's states are kept apart by the count written
# instead (Arrangements.ml), and the states of each count merge.
slevel_functions+="SerialPortWrite:1,SerialPortRead:1000,"
# The formatter's loops over a string argument of up to 300 characters.
slevel_functions+="BasePrintLibSPrintMarker:1000,"
# The fill loops of DebugClearMemory over a buffer of up to 64 bytes.
slevel_functions+="InternalMemSetMem:1000,"

# A negative run stops at its first alarm.
stop=()
if [ -n "$expect_failure" ]; then
  stop=(-eva-warn-key alarm=abort)
fi

log=$work/eva.log
# Frama-C compiles the script beside the file it loads: each run compiles
# its own copy, so that parallel runs do not share the objects.
cp "$proof/Arrangements.ml" "$work/Arrangements.ml"
status=0
PROOF_OUTPUT=$work frama-c -c11 -machdep x86_64 \
  -cpp-extra-args="-include $proof/Prelude.h -DNO_MSABI_VA_FUNCS ${includes[*]}" \
  -cpp-extra-args-per-file="$per_file_joined" \
  "${files[@]}" \
  -load-script "$work/Arrangements.ml" \
  -eva -main "$main" -eva-precision 3 -eva-domains cvalue,equality,symbolic-locations -eva-split-limit 1000 -eva-unroll-recursive-calls 3 -eva-slevel ${PROOF_SLEVEL:-200} -eva-no-show-progress \
  -eva-alloc-builtin by_stack -eva-no-alloc-returns-null -eva-warn-key malloc:weak=active \
  -eva-slevel-function "${slevel_functions%,}" "${stop[@]}" ${PROOF_EVA_OPTIONS:-} \
  -eva-split-return-function ProofBuildSettings:full,ProofHobList:full,ProofSystemTable:full,ProofStatus:full,ProofAsciiString:full,ProofLineNumber:full,ProofAssertArguments:full,DebugLevelConstructor:full,ProofAllocatePool:full,ProofFreePool:full,ProofInstallProtocolInterface:full,ProofLocateProtocol:full,ProofInstallMultipleProtocolInterfaces:full,ProofUninstallMultipleProtocolInterfaces:full \
  -eva-warn-key builtins=error -eva-warn-key libc=error \
  -then -report -report-no-proven -report-csv "$work/properties.csv" \
  >"$log" 2>&1 || status=$?
stopped=
if [ $status -ne 0 ] && [ ${#stop[@]} -ne 0 ] && grep -q '^\[eva\] User Error: warning alarm treated as fatal error\.$' "$log"; then
  stopped=yes
  echo "run-proof: $main: stopped at its first alarm"
elif [ $status -ne 0 ]; then
  tail -30 "$log"
  echo "run-proof: Frama-C failed ($status); log: $log" >&2
  exit 1
fi
[ -n "$stopped" ] || [ -s "$work/coverage.tsv" ] || { echo "run-proof: Eva wrote no coverage; log: $log" >&2; exit 1; }

findings=$work/findings.txt
: >"$findings"
finding() {
  printf '%s\n' "$@" >>"$findings"
}

# Each alarm as one line: FILE:LINE: KIND. An alarm listed in explained.txt
# is one whose cause Docs/Proof.md explains and that no module can remove;
# every other counts.
awk '/^\[eva:alarm\]/ { file = $2; sub(/:$/, "", file); n = split(file, p, "/"); where = p[n]; getline; sub(/^ */, ""); sub(/\..*/, ""); print where ": " $0 }' "$log" >"$work/alarms.txt"
explained_patterns=$(sed -n 's/^\([^#][^|]*\)|.*/\1/p' "$explained_list" | sed 's/ *$//')
grep -v -F -x -e "${explained_patterns:-no pattern}" "$work/alarms.txt" | sed 's/^/unexplained alarm: /' >>"$findings" || true
# Properties Eva could not prove or found false: an assertion, a
# precondition, a contract's ensures.
grep 'got status \(unknown\|invalid\)' "$log" | sed 's/^ *//; s/^/unproven: /' >>"$findings" || true
# Every warning but the alarms themselves: an ensures found false (a
# dropped behaviour), a path assumed dead, an escaping local, a weak or
# imprecise allocation, a function used without a contract, and whatever
# else Eva or the kernel warns of.
{ grep -n '^\[[a-z:-]*\] .*Warning' "$log" || true; } | { grep -v '^[0-9]*:\[eva:alarm\]' || true; } |
  while IFS= read -r line; do
    text=$(sed -n "$(( ${line%%:*} + 1 ))p" "$log" | sed 's/^ *//')
    finding "warning: ${line#*:} $text"
  done
# A function that should return and does not. Eva reports one when every
# path through it was cut.
awk '/Values at end of function/ { name = $NF; sub(/:$/, "", name); getline; if ($0 ~ /NON TERMINATING FUNCTION/) print "non-terminating: " name }' "$log" >>"$findings"
# A build-time setting read at the shipped block's value: it is not an input
# (Settings.c sets every one that QuarnRuxelSettings.h lists).
if [ -z "$stopped" ]; then
  sed 's/^_gPcd_FixedAtBuild_\(.*\)/build setting not an input: \1 (QuarnRuxelSettings.h does not list it)/' \
    "$work/fixed-settings.txt" >>"$findings"
fi
grep -A1 'Neither code nor\|generating default assigns\|implicit-function-declaration' "$log" | grep -v '^--$' |
  sed 's/^ *//; s/^/no code or contract: /' >>"$findings" || true

sed -n '/ANALYSIS SUMMARY/,/^\[/p' "$log" | sed '$d'
# Statements reached per function in this run.
if [ -z "$stopped" ]; then
  awk -F'\t' '{ total[$1]++; reached[$1] += $5 } END { for (f in total) printf "%s %d/%d\n", f, reached[f], total[f] }' \
    "$work/coverage.tsv" | sort
fi
explained=$(( $(wc -l <"$work/alarms.txt") - $(grep -c '^unexplained alarm:' "$findings" || true) ))
count=$(wc -l <"$findings")
sed 's/^/run-proof: /' "$findings"

if [ -n "$expect_failure" ]; then
  if grep -q -E -e "$expect_failure" "$findings"; then
    echo "run-proof: $main: failed as expected: $(grep -E -e "$expect_failure" "$findings" | head -1)"
    exit 0
  fi
  echo "run-proof: $main: expected a finding matching '$expect_failure'; $count other finding(s); log: $log" >&2
  exit 1
fi
if [ "$count" -ne 0 ]; then
  echo "run-proof: $main: $count finding(s); log: $log" >&2
  exit 1
fi
echo "run-proof: $main: no finding ($explained explained alarm(s))"
