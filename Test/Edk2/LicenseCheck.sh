#!/usr/bin/env bash
# EDK II CI's LicenseCheck, as 2025.02's plugin applies it to the files a
# change adds, applied here to every file of the package: each file with
# one of the plugin's extensions must carry an SPDX-License-Identifier line
# naming BSD-2-Clause-Patent. The plugin's list also holds "yml" without
# its dot, which no file name's extension equals, so .yml files are not
# checked, as by the plugin. The build trees that .gitignore leaves out are
# not the package's files.
#
#   LicenseCheck.sh PACKAGE_DIR
#
# Each file without the line is one line "LicenseCheck: Invalid license in:
# FILE"; the exit status is 1 then, 0 when every file carries it.
set -euo pipefail
# Copyright (c) 2026, Quarn Firmware. All rights reserved.
# SPDX-License-Identifier: BSD-2-Clause-Patent
package=${1:?LicenseCheck.sh needs the package folder}
cd "$package"

extensions=(c h inf dsc dec py bat sh uni yaml fdf inc asm asm16 asl vfr s S aslc nasm nasmb idf Vfr H)
names=()
for extension in "${extensions[@]}"; do
  names+=(-o -name "*.$extension")
done

checked=0
invalid=0
while IFS= read -r -d '' file; do
  checked=$((checked + 1))
  if ! grep -q 'SPDX-License-Identifier:.*BSD-2-Clause-Patent' "$file"; then
    echo "LicenseCheck: Invalid license in: ${file#./}"
    invalid=$((invalid + 1))
  fi
done < <(find . \( -path ./build -o -path './build-*' -o -path ./.git \) -prune -o -type f \( -false "${names[@]}" \) -print0 | sort -z)

if [ "$invalid" -ne 0 ]; then
  echo "LicenseCheck: $invalid of $checked files without BSD-2-Clause-Patent" >&2
  exit 1
fi
echo "LicenseCheck: all $checked files carry BSD-2-Clause-Patent"
