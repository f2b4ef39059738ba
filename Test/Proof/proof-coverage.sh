#!/usr/bin/env bash
# Adds up the statements that Eva reached over every proof run, and fails
# on every hole:
#   - a statement of the modules (Feature/, Library/) that no run reached
#     and unreachable.txt does not list;
#   - a line that unreachable.txt lists and a run reached, or that holds
#     no statement, or a malformed line there;
#   - an alarm that explained.txt lists and no run raised;
#   - a run that left no coverage;
#   - a coverage table in Docs/Proof.md other than the one the runs give.
# It writes the table and the unreached statements into OUT.
#
#   proof-coverage.sh SOURCE_ROOT PROOF_DIR OUT RUN_FOLDER...
#
# With PROOF_WRITE_DOC=1 it first replaces the table in Docs/Proof.md by
# the runs' one.
set -euo pipefail
# Copyright (c) 2026, Quarn Firmware. All rights reserved.
# SPDX-License-Identifier: BSD-2-Clause-Patent

root=$1 proof=$2 out=$3
shift 3
mkdir -p "$out"

# Every statement of every run, with the run: function, file, line, place
# on the line, reached (0 or 1).
all=$out/statements.tsv
: >"$all"
for run in "$@"; do
  if [ ! -f "$run/coverage.tsv" ]; then
    echo "proof-coverage: $run has no coverage.tsv: it did not run" >&2
    exit 1
  fi
  cat "$run/coverage.tsv" >>"$all"
done

unreachable=$proof/unreachable.txt
# FILE:LINE | why, FILE relative to SOURCE_ROOT.
if bad=$(grep -n -v -E '^(#.*|(Feature|Library)/[A-Za-z0-9_/.-]+\.c:[0-9]+ \| .+|)$' "$unreachable"); then
  echo "proof-coverage: $unreachable:${bad%%:*}: not FILE:LINE | why" >&2
  exit 1
fi

# Per statement (function, file, line, place): reached by any run. Module
# files are named relative to the source root.
awk -F'\t' -v root="$root/" '
  { file = $2; if (index(file, root) == 1) file = substr(file, length(root) + 1)
    key = $1 "\t" file "\t" $3 "\t" $4
    if (!(key in reached)) reached[key] = 0
    if ($5 == 1) reached[key] = 1 }
  END { for (k in reached) print k "\t" reached[k] }' "$all" | sort -t$'\t' -k2,2 -k3,3n -k4,4n >"$out/union.tsv"

status=0
# Lines of the modules with a statement no run reached.
awk -F'\t' '$2 ~ /^(Feature|Library)\// && $5 == 0 { print $2 ":" $3 }' "$out/union.tsv" | sort -u >"$out/unreached.txt"
awk -F'\t' '$2 ~ /^(Feature|Library)\// { print $2 ":" $3 }' "$out/union.tsv" | sort -u >"$out/statement-lines.txt"
sed -n 's/^\([^#][^ ]*\) |.*/\1/p' "$unreachable" | sort >"$out/listed.txt"
while IFS= read -r where; do
  echo "proof-coverage: no run reached $where, and unreachable.txt does not list it" >&2
  status=1
done < <(comm -23 "$out/unreached.txt" "$out/listed.txt")
while IFS= read -r where; do
  if grep -q -x -F "$where" "$out/statement-lines.txt"; then
    if ! grep -q -x -F "$where" "$out/unreached.txt"; then
      echo "proof-coverage: unreachable.txt lists $where, which a run reached" >&2
      status=1
    fi
  else
    echo "proof-coverage: unreachable.txt lists $where, where no analysed statement stands" >&2
    status=1
  fi
done <"$out/listed.txt"

# Each explained alarm raised by some run.
alarm_files=()
for run in "$@"; do
  [ ! -f "$run/alarms.txt" ] || alarm_files+=("$run/alarms.txt")
done
cat "${alarm_files[@]}" /dev/null | sort -u >"$out/alarms.txt"
while IFS= read -r alarm; do
  if ! grep -q -x -F "$alarm" "$out/alarms.txt"; then
    echo "proof-coverage: explained.txt lists '$alarm', which no run raised" >&2
    status=1
  fi
done < <(sed -n 's/^\([^#][^|]*\)|.*/\1/p' "$proof/explained.txt" | sed 's/ *$//')

# The coverage table: per function of the modules and of EDK II's code,
# the statements some run reached; the harnesses' own are left out.
grep -v -P '^[^\t]*\tTest/Proof/' "$out/union.tsv" >"$out/analysed.tsv" || true
functions=$(awk -F'\t' '$5 == 1 { print $1 }' "$out/analysed.tsv" | sort -u | wc -l)
{
  echo '| function | file | reached |'
  echo '|---|---|---|'
  awk -F'\t' '{ n = split($2, p, "/"); key = "`" $1 "` | " p[n]; total[key]++; reached[key] += $5 }
    END { for (k in total) printf "| %s | %d/%d |\n", k, reached[k], total[k] }' "$out/analysed.tsv" |
    grep -v ' | 0/[0-9]* |$' | sort
  awk -F'\t' -v functions="$functions" '{ total++; reached += $5; if ($2 ~ /^(Feature|Library)\//) { mt++; mr += $5 } }
    END { printf "\n%d functions reached; %d of %d statements reached in all, %d of %d in the modules.\n", functions, reached, total, mr, mt }' "$out/analysed.tsv"
} >"$out/table.md"
cat "$out/table.md"

doc=$root/Docs/Proof.md
begin='<!-- coverage table: made by Test/Proof/proof-coverage.sh from the runs -->'
end='<!-- end of coverage table -->'
if [ "${PROOF_WRITE_DOC:-0}" = 1 ]; then
  awk -v begin="$begin" -v end="$end" -v table="$out/table.md" '
    $0 == begin { print; while ((getline line < table) > 0) print line; skip = 1; next }
    $0 == end { skip = 0 }
    !skip { print }' "$doc" >"$out/Proof.md"
  cp "$out/Proof.md" "$doc"
fi
awk -v begin="$begin" -v end="$end" '$0 == end { inside = 0 } inside { print } $0 == begin { inside = 1 }' "$doc" >"$out/doc-table.md"
if ! diff -u "$out/doc-table.md" "$out/table.md" >"$out/table.diff"; then
  head -40 "$out/table.diff" >&2
  echo "proof-coverage: Docs/Proof.md's coverage table is not the runs' one; to write it: PROOF_WRITE_DOC=1 ctest -R '^proof\\.coverage\$'" >&2
  status=1
fi
[ $status -eq 0 ] && echo "proof-coverage: every statement of the modules reached by some run but the $(wc -l <"$out/listed.txt") listed unreachable lines"
exit $status
