#!/usr/bin/env bash
# Every fenced block of the documents as a user meets it: a ```sh block is
# run as typed, a ```console block's commands are run and their output held
# against the excerpt, and any other block carries a marker that says it is
# not run and why.
#
#   Test/Documents/check-documents.sh [--root DIR] [--build DIR] [--work DIR] DOCUMENT...
#   Test/Documents/check-documents.sh [--root DIR] --find
#
# DOCUMENT is a path below DIR (default: the repository). The blocks run
# from DIR, as a user in the repository root types them, with build/ being
# the build tree --build names (default DIR/build): when that is not
# DIR/build, they run from a folder of --work whose entries are links to
# DIR's, and whose build/ is a link to the tree. QUARN_BUILD_DIR is the
# tree for the scripts they run.
#
# The kinds of block:
#   ```sh       run by bash with -e and pipefail; it passes when it exits 0.
#   ```console  each line "$ COMMAND" (a line ending in \ goes on on the
#               next) is run by bash, and what it prints, standard output
#               and error together, must be the lines below it up to the
#               next command: the same lines in the same order, trailing
#               blanks aside, where a line "..." stands for any number of
#               lines left out.
#   any other   marked on its first or last line by "# not run: WHY" (or
#               "// not run: WHY"); so may be a ```sh or ```console block.
# --find lists the documents: README.md, Docs/*.md and every folder's
# README.md, leaving out build trees (a folder with CMakeFiles/),
# node_modules and .git. Exit status 0 when every block passes, 1 when one
# does not, 2 on a usage error.
set -uo pipefail
# Copyright (c) 2026, Quarn Firmware. All rights reserved.
# SPDX-License-Identifier: BSD-2-Clause-Patent
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=''
work=''
find_only=0
documents=()
while [ $# -gt 0 ]; do
  case $1 in
    --root) root=${2:?--root needs a folder}; shift 2 ;;
    --build) build=${2:?--build needs a folder}; shift 2 ;;
    --work) work=${2:?--work needs a folder}; shift 2 ;;
    --find) find_only=1; shift ;;
    -h|--help) sed -n '2,30p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "check-documents: unknown option '$1' (see --help)" >&2; exit 2 ;;
    *) documents+=("$1"); shift ;;
  esac
done
[ -d "$root" ] || { echo "check-documents: no such folder: $root" >&2; exit 2; }
root=$(cd "$root" && pwd)

if [ $find_only -eq 1 ]; then
  (cd "$root" && find . -type d \( -name .git -o -name node_modules -o -exec test -d '{}/CMakeFiles' \; \) -prune \
    -o -type f \( -path './Docs/*.md' -o -name README.md \) -print) | sed 's|^\./||' | LC_ALL=C sort
  exit 0
fi
[ ${#documents[@]} -gt 0 ] || { echo "check-documents: no document given (see --help)" >&2; exit 2; }
build=${build:-$root/build}
[ -d "$build" ] && build=$(cd "$build" && pwd)
if [ -z "$work" ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi
mkdir -p "$work"
work=$(cd "$work" && pwd)

# The folder the blocks run from: the repository itself when its build/ is
# the tree, else a folder of links.
if [ -d "$build" ] && [ -d "$root/build" ] && [ "$(cd "$build" && pwd -P)" = "$(cd "$root/build" && pwd -P)" ]; then
  from=$root
else
  from=$work/root
  rm -rf "$from"
  mkdir -p "$from"
  for entry in "$root"/* "$root"/.[!.]*; do
    [ -e "$entry" ] && [ "${entry##*/}" != build ] && ln -s "$entry" "$from/${entry##*/}"
  done
  ln -s "$build" "$from/build"
fi

failed=0
fail() {  # fail WHERE TEXT
  echo "FAIL  $1: $2"
  failed=1
}

# The blocks of one document, each as "LINE<TAB>KIND" followed by its lines
# (the fence's indentation taken off) and a line holding only \001; \002
# stands for the end when the document ends inside a block.
blocks() {
  awk '
    !inside && match($0, /^ *```/) {
      indent = RLENGTH - 3; kind = substr($0, RLENGTH + 1); sub(/[ \t].*/, "", kind)
      inside = 1; print NR "\t" kind; next
    }
    inside && $0 ~ /^ *``` *$/ { inside = 0; print "\001"; next }
    inside { line = $0; if (substr(line, 1, indent) ~ /^ *$/) line = substr(line, indent + 1); print line }
    END { if (inside) print "\002" }
  ' "$1"
}

# The marker of a block, from its first or last line that is not blank:
# prints WHY and exits 0; exits 1 when there is none, and 2, naming it, for
# a marker without its reason.
marker() {  # marker LINE...
  local first='' last='' line
  for line in "$@"; do
    [[ $line =~ ^[[:space:]]*$ ]] && continue
    [ -z "$first" ] && first=$line
    last=$line
  done
  for line in "$first" "$last"; do
    if [[ $line =~ ^(#|//)\ not\ run:\ *(.*[^[:space:]].*)$ ]]; then
      printf '%s\n' "${BASH_REMATCH[2]}"
      return 0
    elif [[ $line =~ ^(#|//)\ not\ run ]]; then
      printf "the marker '%s' gives no reason: '# not run: WHY'\n" "$line"
      return 2
    fi
  done
  return 1
}

# Holds OUTPUT against EXCERPT (files): prints nothing and succeeds when
# they agree, else prints where they part and fails.
compare() {  # compare EXCERPT OUTPUT
  awk '
    function strip(s) { sub(/[ \t\r]+$/, "", s); return s }
    # The output around line AT, numbered.
    function context(at,  l) {
      for (l = at - 3; l <= at + 3; l++) if (l >= 1 && l <= gots) printf "      | %4d  %s\n", l, got[l]
    }
    FNR == NR { want[++wants] = strip($0); next }
    { got[++gots] = strip($0) }
    END {
      at = 1; i = 1; free = 0
      while (i <= wants) {
        if (want[i] ~ /^[ \t]*\.\.\.$/) { free = 1; i++; continue }
        # The run of excerpt lines from i up to the next "...".
        for (j = i; j <= wants && want[j] !~ /^[ \t]*\.\.\.$/; j++) ;
        n = j - i; found = 0; best = 0; bestat = at
        # The first place it stands whole; else the place that holds the
        # most of its first lines, to show where they part.
        for (s = at; s <= gots || s == at; s++) {
          for (k = 0; k < n && s + k <= gots && got[s + k] == want[i + k]; k++) ;
          if (k == n) { found = s; break }
          if (s == at || k > best) { best = k; bestat = s }
          if (!free) break
        }
        if (!found) {
          printf "excerpt line %d, \"%s\",", i + best, want[i + best]
          if (bestat + best <= gots) printf " is \"%s\" in the output (line %d)\n", got[bestat + best], bestat + best
          else printf " is past the output'"'"'s end (%d lines)\n", gots
          context(bestat + best)
          exit 1
        }
        at = found + n; i = j; free = 0
      }
      if (!free && at <= gots) {
        printf "the output goes on past the excerpt'"'"'s end, at line %d: \"%s\" (mark left-out lines with ...)\n", at, got[at]
        context(at)
        exit 1
      }
    }
  ' "$1" "$2"
}

# Runs SCRIPT from the run folder into OUTPUT, with the scripts' build tree
# the one build/ names; prints the exit status.
run() {  # run SCRIPT OUTPUT
  local status=0
  (cd "$from" && QUARN_BUILD_DIR=$build timeout 600 bash "$1") >"$2" 2>&1 </dev/null || status=$?
  echo "$status"
}

check_console() {  # check_console WHERE LINE...
  local where=$1 n=0 command='' line status
  shift
  local excerpt=$work/excerpt output=$work/output
  flush() {
    [ -n "$command" ] || return 0
    printf 'set -o pipefail\n%s\n' "$command" >"$work/command.sh"
    status=$(run "$work/command.sh" "$output")
    local why
    if ! why=$(compare "$excerpt" "$output"); then
      fail "$where" "\$ ${command%%$'\n'*} (exit $status): $why"
    fi
    n=$((n + 1))
    command=''
  }
  local continued=0
  for line in "$@"; do
    if [ $continued -eq 1 ]; then
      command+=$'\n'$line
      [[ $line == *\\ ]] || continued=0
    elif [[ $line == '$ '* ]]; then
      flush
      command=${line#\$ }
      : >"$excerpt"
      [[ $line == *\\ ]] && continued=1
    elif [ -z "$command" ]; then
      [[ $line =~ ^[[:space:]]*$ ]] && continue
      fail "$where" "a console block starts with '\$ COMMAND', not '$line'"
      return
    else
      printf '%s\n' "$line" >>"$excerpt"
    fi
  done
  flush
  [ $n -gt 0 ] || fail "$where" "a console block without a command"
}

check_block() {  # check_block WHERE KIND LINE...
  local where=$1 kind=$2 why status=0 before
  shift 2
  why=$(marker "$@") || status=$?
  if [ $status -eq 0 ]; then
    echo "$where: not run: $why"
    counts[2]=$((counts[2] + 1))
    return
  elif [ $status -eq 2 ]; then
    fail "$where" "$why"
    return
  fi
  case $kind in
    sh)
      { echo 'set -eo pipefail'; printf '%s\n' "$@"; } >"$work/block.sh"
      status=$(run "$work/block.sh" "$work/output")
      if [ "$status" != 0 ]; then
        fail "$where" "the block exits $status"
        sed 's/^/      | /' "$work/output" | tail -n 40
      else
        echo "$where: ran"
      fi
      counts[0]=$((counts[0] + 1))
      ;;
    console)
      before=$failed
      failed=0
      check_console "$where" "$@"
      [ $failed -eq 0 ] && echo "$where: compared"
      [ $before -eq 1 ] && failed=1
      counts[1]=$((counts[1] + 1))
      ;;
    *)
      fail "$where" "a \`\`\`${kind:-(plain)} block, neither run (\`\`\`sh) nor compared (\`\`\`console), needs '# not run: WHY' on its first or last line"
      ;;
  esac
}

for document in "${documents[@]}"; do
  path=$root/$document
  [ -f "$path" ] || { fail "$document" "no such document"; continue; }
  counts=(0 0 0)   # run, compared, not run
  inside=0
  while IFS= read -r line; do
    if [ $inside -eq 0 ]; then
      start=${line%%$'\t'*}
      kind=${line#*$'\t'}
      lines=()
      inside=1
    elif [[ $line == $'\002' ]]; then
      fail "$document:$start" "the block does not end"
    elif [[ $line == $'\001' ]]; then
      check_block "$document:$start" "$kind" "${lines[@]}"
      inside=0
    else
      lines+=("$line")
    fi
  done < <(blocks "$path")
  echo "check-documents: $document: ${counts[0]} run, ${counts[1]} compared, ${counts[2]} not run"
done
exit $failed
