#!/usr/bin/env bash
# check-documents.sh on sample documents: each fault it must catch, with the
# message that names it, and the blocks it must pass. The last cases take
# the already-installed excerpt out of Tools/DryRun/README.md and hold it,
# as it stands and with its line number or byte count changed, against the
# dry run of this build tree.
#
#   CheckDocumentsTest.sh CHECK WORK ROOT BUILD
set -uo pipefail
# Copyright (c) 2026, Quarn Firmware. All rights reserved.
# SPDX-License-Identifier: BSD-2-Clause-Patent
check=$1 work=$2 root=$3 build=$4
rm -rf "$work"
mkdir -p "$work"
fence='```'
failures=0

# expect NAME STATUS PATTERN [--build DIR] < DOCUMENT: the check on DOCUMENT,
# as README.md of a root of its own, exits STATUS and prints a line that
# matches PATTERN (grep -E).
expect() {
  local name=$1 want=$2 pattern=$3 status=0
  shift 3
  local case_root=$work/${name// /-}
  mkdir -p "$case_root"
  cat >"$case_root/README.md"
  bash "$check" --root "$case_root" --work "$case_root.work" "$@" README.md >"$case_root.log" 2>&1 || status=$?
  if [ "$status" != "$want" ] || ! grep -qE -- "$pattern" "$case_root.log"; then
    echo "FAIL  $name: exit $status (want $want), output (want a line matching '$pattern'):"
    sed 's/^/      | /' "$case_root.log"
    failures=$((failures + 1))
  else
    echo "ok    $name: $(grep -E -m1 -- "$pattern" "$case_root.log")"
  fi
}

expect "plain block without a marker" 1 'README.md:2: a ```\(plain\) block, neither run' <<EOF
Text.
$fence
some output
$fence
EOF
expect "block of another language without a marker" 1 'README.md:1: a ```cpp block' <<EOF
${fence}cpp
int x;
$fence
EOF
expect "marker without its reason" 1 "README.md:1: the marker '# not run' gives no reason" <<EOF
$fence
# not run
text
$fence
EOF
expect "marker on the first line" 0 'README.md:1: not run: needs a board' <<EOF
$fence
# not run: needs a board
text
$fence
EOF
expect "marker on the last line, in C++" 0 'README.md:1: not run: a sample' <<EOF
${fence}cpp
int x;
// not run: a sample
$fence
EOF
expect "shell block that fails" 1 'README.md:1: the block exits 3' <<EOF
${fence}sh
true
(exit 3)
echo never
$fence
EOF
expect "shell block that fails inside a pipe" 1 'README.md:1: the block exits 1' <<EOF
${fence}sh
false | cat
$fence
EOF
expect "shell block run from the root" 0 'README.md:1: ran' <<EOF
${fence}sh
test -f README.md
$fence
EOF
mkdir -p "$work/tree" && touch "$work/tree/built"
expect "build/ is the build tree given" 0 'README.md:1: ran' --build "$work/tree" <<EOF
${fence}sh
test -f build/built && test -f README.md
$fence
EOF
expect "shell block in a list item" 0 'README.md:3: ran' <<EOF
- A step:

  ${fence}sh
  test -f README.md
  $fence
EOF
expect "excerpt the same" 0 'README.md:1: compared' <<EOF
${fence}console
\$ printf 'one\ntwo  \n'
one
two
\$ echo three \\
  four
three four
$fence
EOF
expect "excerpt with marked elisions" 0 'README.md:1: compared' <<EOF
${fence}console
\$ seq 1 10
1
...
4
5
...
$fence
EOF
expect "excerpt with a number changed" 1 'excerpt line 3, "4", is "3" in the output \(line 3\)' <<EOF
${fence}console
\$ seq 1 3
1
2
4
$fence
EOF
expect "excerpt with a line changed after an elision" 1 'excerpt line 3, "9", is "8" in the output \(line 8\)' <<EOF
${fence}console
\$ seq 1 10
...
7
9
...
$fence
EOF
expect "excerpt shorter than the output, unmarked" 1 'the output goes on past the excerpt.s end, at line 3: "3"' <<EOF
${fence}console
\$ seq 1 3
1
2
$fence
EOF
expect "excerpt longer than the output" 1 'excerpt line 3, "3", is past the output.s end' <<EOF
${fence}console
\$ seq 1 2
1
2
3
$fence
EOF
expect "excerpt of a command not found" 1 'no-such-quarn-tool --format json \(exit 127\)' <<EOF
${fence}console
\$ no-such-quarn-tool --format json
{}
$fence
EOF
expect "console block without a command first" 1 "a console block starts with '\\\$ COMMAND', not 'output'" <<EOF
${fence}console
output
$fence
EOF
expect "block that does not end" 1 'README.md:1: the block does not end' <<EOF
${fence}sh
true
EOF

# The already-installed excerpt of the dry-run tool's README, by itself.
excerpt=$(awk -v fence="$fence" '
  index($0, fence) == 1 { if (inside) { if (block ~ /already installed/) { print block fence; exit } inside = 0; next }
                          inside = 1; block = $0 "\n"; next }
  inside { block = block $0 "\n" }
' "$root/Tools/DryRun/README.md")
if [ -z "$excerpt" ]; then
  echo "FAIL  Tools/DryRun/README.md has no block with the already-installed assertion"
  failures=$((failures + 1))
else
  expect "the dry-run README's assertion excerpt" 0 'README.md:1: compared' --build "$build" <<<"$excerpt"
  moved=$(perl -pe 's/(QuarnRuxelInterfaceDxe\.c\()(\d+)\)/$1 . ($2 + 1) . ")"/e' <<<"$excerpt")
  [ "$moved" != "$excerpt" ] || { echo "FAIL  no assertion line in the excerpt to move"; failures=$((failures + 1)); }
  expect "the same with the assertion line moved" 1 'QuarnRuxelInterfaceDxe\.c\([0-9]+\)' --build "$build" <<<"$moved"
  recounted=$(perl -pe 's/^( *UART 0x3F8: )(\d+)( bytes)$/$1 . ($2 + 1) . $3/e' <<<"$excerpt")
  [ "$recounted" != "$excerpt" ] || { echo "FAIL  no byte count in the excerpt to change"; failures=$((failures + 1)); }
  expect "the same with the byte count changed" 1 'UART 0x3F8: [0-9]+ bytes' --build "$build" <<<"$recounted"
fi

echo "$failures case(s) failed"
[ "$failures" -eq 0 ]
