#!/usr/bin/env bash
# Checks the package's C sources against EDK II's formatter: uncrustify with
# EDK II's configuration (.pytool/Plugin/UncrustifyCheck/uncrustify.cfg of
# the EDK II tree that scripts/fetch-edk2.sh caches).
#
#   scripts/check-format.sh [--config FILE] [PATH...]
#
# PATH is a .c or .h file or a folder searched for them; the default is the
# package's Feature/, Library/ and Include/. The configuration is FILE, else
# the cached EDK II tree's (scripts/fetch-edk2.sh must have run). Debian 12's
# uncrustify 0.72 lacks four options of EDK II's own uncrustify; the check
# runs on a copy of the configuration without those lines. Line endings
# aside: the configuration asks for CRLF, this package keeps LF, so carriage
# returns are ignored in the comparison, and a source with CR line endings
# fails. Every file that differs is shown as a diff against what uncrustify
# makes of it; the exit status is 0 when none differs, 1 when any does, 2 on
# a usage or set-up error.
set -euo pipefail
# Copyright (c) 2026, Quarn Firmware. All rights reserved.
# SPDX-License-Identifier: BSD-2-Clause-Patent
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# The options EDK II's uncrustify adds to upstream's.
edk2_only=(indent_func_call_edk2_style align_edk2_style donot_add_nl_before_cpp_comment
  cmt_align_doxygen_javadoc_tags)
wanted_version=0.72

cache=${QUARN_EDK2_CACHE:-${QUARN_BUILD_DIR:-$root/build}/edk2}
config=$cache/edk2-2022.11/.pytool/Plugin/UncrustifyCheck/uncrustify.cfg
paths=()
while [ $# -gt 0 ]; do
  case $1 in
    --config) config=${2:?--config needs a file}; shift 2 ;;
    -h|--help) sed -n '2,17p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "check-format: unknown option '$1' (see --help)" >&2; exit 2 ;;
    *) paths+=("$1"); shift ;;
  esac
done
if [ ${#paths[@]} -eq 0 ]; then
  paths=("$root/Feature" "$root/Library" "$root/Include")
fi

setup_error() {
  echo "check-format: $*" >&2
  exit 2
}

command -v uncrustify >/dev/null ||
  setup_error "uncrustify is not installed (scripts/setup-debian.sh installs it)"
version=$(uncrustify --version)
case $version in
  Uncrustify-$wanted_version.*) ;;
  *) setup_error "uncrustify $wanted_version (Debian 12) is needed, found '$version'" ;;
esac
[ -f "$config" ] ||
  setup_error "no EDK II uncrustify configuration at $config (run scripts/fetch-edk2.sh, or give --config)"

files=()
for path in "${paths[@]}"; do
  if [ -d "$path" ]; then
    while IFS= read -r file; do
      files+=("$file")
    done < <(find "$path" -type f \( -name '*.c' -o -name '*.h' \) | LC_ALL=C sort)
  elif [ -f "$path" ]; then
    files+=("$path")
  else
    setup_error "no such file or folder: $path"
  fi
done
[ ${#files[@]} -gt 0 ] || setup_error "no .c or .h file in ${paths[*]}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
derived=$work/uncrustify.cfg
pattern=$(IFS='|'; echo "${edk2_only[*]}")
grep -v -E "^[[:space:]]*($pattern)[[:space:]]*=" "$config" >"$derived" || true

# Counts the source lines a normal diff changes or deletes, and the lines it
# adds where it changes none.
count_lines() {
  awk '/^[0-9]+(,[0-9]+)?[acd][0-9]+(,[0-9]+)?$/ {
         match($0, /[acd]/)
         kind = substr($0, RSTART, 1)
         range = kind == "a" ? substr($0, RSTART + 1) : substr($0, 1, RSTART - 1)
         n += split(range, bounds, ",") == 2 ? bounds[2] - bounds[1] + 1 : 1
       }
       END { print n + 0 }'
}

differing=0
lines=0
for file in "${files[@]}"; do
  name=${file#"$root"/}
  if ! uncrustify -q -c "$derived" -f "$file" >"$work/out" 2>"$work/err"; then
    cat "$work/err" >&2
    setup_error "uncrustify failed on $name with the derived configuration $config"
  fi
  if grep -q $'\r' "$file"; then
    echo "check-format: $name has CR line endings; the package keeps LF"
    differing=$((differing + 1))
    continue
  fi
  if ! diff --strip-trailing-cr "$file" "$work/out" >"$work/diff"; then
    count=$(count_lines <"$work/diff")
    echo "check-format: $name: $count line(s) differ from EDK II's formatting"
    diff --strip-trailing-cr -u --label "$name" --label "$name (uncrustify)" "$file" "$work/out" || true
    differing=$((differing + 1))
    lines=$((lines + count))
  fi
done

if [ $differing -ne 0 ]; then
  echo "check-format: $differing of ${#files[@]} files differ, $lines line(s) in all ($version)"
  exit 1
fi
echo "check-format: all ${#files[@]} files match EDK II's formatting ($version)"
