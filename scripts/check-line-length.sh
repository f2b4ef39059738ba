#!/usr/bin/env bash
# Checks that no line of the package's module files is longer than EDK II's
# limit of 120 columns, which its formatter configuration leaves unchecked
# (code_width is commented out there), so scripts/check-format.sh passes a
# line of any length.
#
#   scripts/check-line-length.sh [--limit N] [PATH...]
#
# PATH is a file or a folder searched for files; the default is the
# package's Feature/, Library/ and Include/, every file in them (.c, .h and
# .inf). A column is a character; a carriage return ending the line is not
# counted (scripts/check-format.sh fails CR line endings on its own). Each
# line over the limit (120 unless --limit says otherwise) is shown as
# FILE:LINE: N columns, then the line; the exit status is 0 when there is
# none, 1 when there is any, 2 on a usage or set-up error.
set -euo pipefail
# Copyright (c) 2026, Quarn Firmware. All rights reserved.
# SPDX-License-Identifier: BSD-2-Clause-Patent
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

limit=120
paths=()
while [ $# -gt 0 ]; do
  case $1 in
    --limit) limit=${2:?--limit needs a number}; shift 2 ;;
    -h|--help) sed -n '2,15p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "check-line-length: unknown option '$1' (see --help)" >&2; exit 2 ;;
    *) paths+=("$1"); shift ;;
  esac
done
case $limit in
  ''|*[!0-9]*) echo "check-line-length: --limit needs a number, not '$limit'" >&2; exit 2 ;;
esac
if [ ${#paths[@]} -eq 0 ]; then
  paths=("$root/Feature" "$root/Library" "$root/Include")
fi

files=()
for path in "${paths[@]}"; do
  if [ -d "$path" ]; then
    while IFS= read -r file; do
      files+=("$file")
    done < <(find "$path" -type f | LC_ALL=C sort)
  elif [ -f "$path" ]; then
    files+=("$path")
  else
    echo "check-line-length: no such file or folder: $path" >&2
    exit 2
  fi
done
if [ ${#files[@]} -eq 0 ]; then
  echo "check-line-length: no file in ${paths[*]}" >&2
  exit 2
fi

# Characters, not bytes, in every locale the machine may run this in.
export LC_ALL=C.UTF-8

long=0
offending=0
for file in "${files[@]}"; do
  name=${file#"$root"/}
  number=0
  found=0
  while IFS= read -r line || [ -n "$line" ]; do
    number=$((number + 1))
    line=${line%$'\r'}
    if [ ${#line} -gt "$limit" ]; then
      echo "check-line-length: $name:$number: ${#line} columns (limit $limit)"
      printf '  %s\n' "$line"
      found=$((found + 1))
    fi
  done <"$file"
  if [ $found -ne 0 ]; then
    long=$((long + found))
    offending=$((offending + 1))
  fi
done

if [ $long -ne 0 ]; then
  echo "check-line-length: $long line(s) over $limit columns in $offending of ${#files[@]} files"
  exit 1
fi
echo "check-line-length: all ${#files[@]} files keep to $limit columns"
