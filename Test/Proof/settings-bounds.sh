#!/usr/bin/env bash
# Holds the driver's build and the proof's inputs to one list of accepted
# settings (QuarnRuxelSettings.h). The settings are listed as the proof
# reads them, from the same macro that Settings.c expands; then the
# driver's source is compiled, as EDK II's build compiles it, with the
# shipped block's AutoGen.h and one setting changed at a time:
#   - at each bound the proof takes (Low, High; 0 and the type's largest
#     value for a setting of any value), the compile must pass;
#   - just outside each (Low - 1, High + 1, where the type has room), it
#     must fail with the static assertion's message, which names the
#     setting.
#
#   settings-bounds.sh EDK2_TREE SOURCE_ROOT DRIVER_AUTOGEN_DIR WORK
set -euo pipefail
# Copyright (c) 2026, Quarn Firmware. All rights reserved.
# SPDX-License-Identifier: BSD-2-Clause-Patent
edk2=$1 root=$2 autogen=$3 work=$4
rm -rf "$work"
mkdir -p "$work"

includes=(
  -I"$edk2/MdePkg/Include" -I"$edk2/MdePkg/Include/X64" -I"$edk2/MdeModulePkg/Include"
  -I"$root/Include" -I"$root/Feature/QuarnRuxelInterfaceDxe"
)

# The list as the proof reads it: one line per setting, its kind, name,
# bounds and the build's message.
# printf is declared before Base.h, which hides what it declares after.
cat >"$work/list.c" <<'EOF'
int
printf (
  const char  *Format,
  ...
  );

#include <Base.h>
#include "QuarnRuxelSettings.h"

#define LIST_ANY(Name)  printf ("any %s\n", #Name);
#define LIST_RANGE(Name, Low, High, Why) \
  printf ("range %s %llu %llu %s\n", #Name, (unsigned long long)(Low), (unsigned long long)(High), Why);
#define LIST_ZERO_OR_RANGE(Name, Low, High, Why) \
  printf ("zero-or-range %s %llu %llu %s\n", #Name, (unsigned long long)(Low), (unsigned long long)(High), Why);

int
main (
  void
  )
{
  QUARN_RUXEL_SETTINGS (LIST_ANY, LIST_RANGE, LIST_ZERO_OR_RANGE)
  return 0;
}
EOF
gcc -fshort-wchar -Wall -Werror "${includes[@]}" -o "$work/list" "$work/list.c"
"$work/list" >"$work/list.txt"

failures=0
fail() {
  echo "settings-bounds: $*" >&2
  failures=$((failures + 1))
}

# compile NAME VALUE: the driver's source with NAME at VALUE; its messages
# in $work/compile.log.
compile() {
  sed "s/^#define _PCD_VALUE_$1 .*/#define _PCD_VALUE_$1  $2ULL/" "$autogen/AutoGen.h" >"$work/AutoGen.h"
  grep -q "^#define _PCD_VALUE_$1  $2ULL\$" "$work/AutoGen.h" || {
    fail "the driver's AutoGen.h defines no _PCD_VALUE_$1"
    return 2
  }
  gcc -fsyntax-only -fshort-wchar -include "$work/AutoGen.h" "${includes[@]}" -I"$autogen" \
    "$root/Feature/QuarnRuxelInterfaceDxe/QuarnRuxelInterfaceDxe.c" >"$work/compile.log" 2>&1
}

accepts() {
  local status=0
  compile "$1" "$2" || status=$?
  case $status in
    0) echo "settings-bounds: $1 = $2: builds" ;;
    1) fail "$1 = $2: refused, but the proof takes it: $(grep -m1 error "$work/compile.log")" ;;
  esac
}

refuses() {
  local name=$1 value=$2 why=$3 status=0
  compile "$name" "$value" || status=$?
  case $status in
    0) fail "$name = $value: builds, but the proof does not take it" ;;
    1)
      if grep -q -F "error: static assertion failed: \"$why\"" "$work/compile.log"; then
        echo "settings-bounds: $name = $value: refused: \"$why\""
      else
        fail "$name = $value: refused without its message \"$why\": $(grep -m1 error "$work/compile.log")"
      fi
      ;;
  esac
}

count=0
while read -r kind name low high why; do
  count=$((count + 1))
  size=$(sed -n "s/^#define _PCD_SIZE_$name \([0-9]*\).*/\1/p" "$autogen/AutoGen.h")
  [ -n "$size" ] || { fail "the driver's AutoGen.h has no size for $name"; continue; }
  largest=$(( size == 8 ? -1 : (1 << (8 * size)) - 1 ))
  largest=$(printf '%u' "$largest")
  if [ "$kind" = any ]; then
    accepts "$name" 0
    accepts "$name" "$largest"
    continue
  fi
  case $why in
    "$name "*) ;;
    *) fail "$name: the build's message \"$why\" does not name it" ;;
  esac
  accepts "$name" "$low"
  accepts "$name" "$high"
  [ "$kind" = zero-or-range ] && accepts "$name" 0
  below=$((low - 1))
  if [ "$low" -gt 0 ] && { [ "$kind" = range ] || [ "$below" -gt 0 ]; }; then
    refuses "$name" "$below" "$why"
  fi
  if [ "$high" != "$largest" ]; then
    refuses "$name" "$(printf '%u' $((high + 1)))" "$why"
  fi
done <"$work/list.txt"

[ "$count" -gt 0 ] || fail "the list names no setting"
if [ "$failures" -ne 0 ]; then
  echo "settings-bounds: $failures failure(s) over $count settings" >&2
  exit 1
fi
echo "settings-bounds: $count settings: the build accepts exactly the values the proof takes"
