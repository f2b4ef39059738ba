#!/usr/bin/env bash
# scripts/check-spelling.sh where git is not on PATH, on a sample package
# in a temporary folder that is not a checkout: a misspelt word in each file
# of a table, and IgnoreFiles patterns of each gitignore form (a bare name
# at any depth, an anchored path, a folder, **, a negation, ?, a class, an
# escaped #). The check must name the word in exactly the files that git
# check-ignore does not match (the table's last column, as git 2.39 reads
# the patterns), count the others as left out, and not read the files that
# the sample's .gitignore ignores.
#
#   SpellingWithoutGitTest.sh CHECK CONFIG CSPELL
set -uo pipefail
# Copyright (c) 2026, Quarn Firmware. All rights reserved.
# SPDX-License-Identifier: BSD-2-Clause-Patent
check_spelling=$1 config=$2 cspell=$3
source "$(dirname "${BASH_SOURCE[0]}")/Check.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/quarn-spelling-XXXXXX")
trap 'rm -rf "$work"' EXIT
for folder in "$work" "$work"/..; do
  [ ! -e "$folder/.git" ] || { echo "FAILED: $work is in a checkout"; exit 1; }
done
path_without "$work/bin" git
package=$work/SamplePkg
mkdir -p "$package"

cat >"$package/SamplePkg.ci.yaml" <<'YAML'
{
    "SpellCheck": {
        "AuditOnly": False,
        "IgnoreFiles": [
            "CMakeLists.txt",
            "# a comment",
            "/Top.md",
            "docs/",
            "Test/**/*.txt",
            "!Test/keep/*.txt",
            "a?c.md",
            "[Bb]uild*.inf",
            "**/deep/x.c",
            "out/**",
            "\\#hash.md",
            "lib/*.h"
        ],
        "ExtendWords": [],
        "IgnoreStandardPaths": [],
        "AdditionalIncludePaths": []
    }
}
YAML
# path: ignored (1) or checked (0).
table='CMakeLists.txt 1
Test/Edk2/CMakeLists.txt 1
Top.md 1
Sub/Top.md 0
docs/a.md 1
x/docs/b.md 1
docs.md 0
Test/a.txt 1
Test/x/y/b.txt 1
Test/keep/c.txt 0
abc.md 1
a/c.md 0
Build1.inf 1
x/build2.inf 1
a/b/deep/x.c 1
deep/x.c 1
out/a/b.c 1
out.c 0
#hash.md 1
lib/a.h 1
lib/b/a.h 0
x/lib/a.h 0'
ignored=0
while read -r path flag; do
  mkdir -p "$(dirname "$package/$path")"
  echo "Recieve one byte." >"$package/$path"
  ignored=$((ignored + flag))
done <<<"$table"
# What the package's .gitignore leaves out is not read at all.
printf '/build/\n' >"$package/.gitignore"
mkdir -p "$package/build"
echo "Recieve one byte." >"$package/build/Notes.md"

env PATH="$work/bin" bash "$check_spelling" --package "$package" --config "$config" --cspell "$cspell" \
  >"$work/out" 2>"$work/err"
status=$?
check "exit 1 (got $status)" test "$status" -eq 1
named() {  # named PATH: the check names the word at PATH:1:1
  awk -F: -v path="$1" '$1 == path && $2 == 1 && $3 ~ /^1 - Unknown word \(Recieve\)/ { found = 1 }
    END { exit !found }' "$work/out"
}
while read -r path flag; do
  if [ "$flag" = 1 ]; then
    check "$path: left out" eval '! named "$path"'
  else
    check "$path: named" named "$path"
  fi
done <<<"$table"
check "build/Notes.md: not read" eval '! grep -q "build/Notes.md" "$work/out"'
checked=$(wc -l <<<"$table")
named=$((checked - ignored))
check "counts $ignored left out" grep -qF "check-spelling: $named unknown word(s), 1 distinct, in $named of $checked files" \
  "$work/out"
echo "--- what check-spelling said:"
cat "$work/out" "$work/err"
[ $failures -eq 0 ]
