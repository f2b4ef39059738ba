#!/usr/bin/env bash
# LicenseCheck.sh on a sample package: it must name exactly the files of
# the plugin's extensions that lack BSD-2-Clause-Patent, and pass once each
# carries it.
#
#   LicenseCheckTest.sh CHECK WORK
set -euo pipefail
# Copyright (c) 2026, Quarn Firmware. All rights reserved.
# SPDX-License-Identifier: BSD-2-Clause-Patent
check=$1 work=$2
rm -rf "$work"
mkdir -p "$work/Pkg/Library" "$work/Pkg/build/X64"
spdx='SPDX-License-Identifier: BSD-2-Clause-Patent'
printf '// %s\n' "$spdx" >"$work/Pkg/Library/Good.c"
printf '#!/bin/sh\necho none\n' >"$work/Pkg/Missing.sh"
printf '// SPDX-License-Identifier: MIT\n' >"$work/Pkg/Library/Other.h"
printf 'no: license\n' >"$work/Pkg/Config.yml"
printf 'no license\n' >"$work/Pkg/Notes.txt"
printf 'no license\n' >"$work/Pkg/build/X64/AutoGen.c"

failures=0
status=0
bash "$check" "$work/Pkg" >"$work/out.txt" 2>&1 || status=$?
expected=$'LicenseCheck: Invalid license in: Library/Other.h\nLicenseCheck: Invalid license in: Missing.sh'
found=$(grep '^LicenseCheck: Invalid' "$work/out.txt" || true)
if [ "$status" -ne 1 ] || [ "$found" != "$expected" ]; then
  echo "FAILED: the check named '$found' (exit $status), not the file without a license and the one with another" >&2
  cat "$work/out.txt" >&2
  failures=$((failures + 1))
else
  echo "ok: the file without a license and the one with another are named; .yml, .txt and build/ are not checked"
fi

printf '# %s\n' "$spdx" >>"$work/Pkg/Missing.sh"
printf '// %s\n' "$spdx" >"$work/Pkg/Library/Other.h"
if bash "$check" "$work/Pkg" >"$work/out.txt" 2>&1; then
  echo "ok: it passes once each file carries the line"
else
  echo "FAILED: it fails with every file licensed" >&2
  cat "$work/out.txt" >&2
  failures=$((failures + 1))
fi
[ "$failures" -eq 0 ]
