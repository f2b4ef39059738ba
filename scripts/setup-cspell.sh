#!/usr/bin/env bash
# Installs cspell, which EDK II's spelling check runs (scripts/check-spelling.sh),
# into the build tree with npm: the version that scripts/cspell/package.json
# pins, with every dependency as scripts/cspell/package-lock.json records it
# (`npm ci`, no global install). A second run installs nothing.
#
#   scripts/setup-cspell.sh [--prefix DIR]
#
# DIR is where cspell goes (DIR/node_modules/.bin/cspell); the default is
# QUARN_CSPELL, else cspell/ in the build tree (QUARN_BUILD_DIR, default
# build/). cspell 8 needs Node.js 18 or later and npm; without them it stops
# with a message naming what is missing and the command that installs it
# (scripts/setup-debian.sh installs both). Exit status 0 when cspell is
# ready, 1 when it cannot be had, 2 on a usage error.
#
# After a change of package.json, `npm install --package-lock-only` in
# scripts/cspell/ writes the lock file anew (its .npmrc keeps registry
# addresses out of it).
set -euo pipefail
# Copyright (c) 2026, Quarn Firmware. All rights reserved.
# SPDX-License-Identifier: BSD-2-Clause-Patent
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source_dir=$root/scripts/cspell
prefix=${QUARN_CSPELL:-${QUARN_BUILD_DIR:-$root/build}/cspell}
node_major_wanted=18
install_hint="apt-get install nodejs npm (Debian 12's), or scripts/setup-debian.sh"

while [ $# -gt 0 ]; do
  case $1 in
    --prefix) prefix=${2:?--prefix needs a folder}; shift 2 ;;
    -h|--help) sed -n '2,18p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "setup-cspell: unknown option '$1' (see --help)" >&2; exit 2 ;;
  esac
done

fail() {
  echo "setup-cspell: $*" >&2
  exit 1
}

wanted=$(sed -n 's/^ *"cspell": *"\([^"]*\)".*/\1/p' "$source_dir/package.json")
[ -n "$wanted" ] || fail "scripts/cspell/package.json pins no cspell version"

command -v node >/dev/null ||
  fail "Node.js is not installed; cspell $wanted needs Node.js $node_major_wanted or later (install: $install_hint)"
node_version=$(node --version 2>/dev/null) || fail "'node --version' failed (install: $install_hint)"
node_major=${node_version#v}
node_major=${node_major%%.*}
case $node_major in
  '' | *[!0-9]*) fail "cannot read Node.js's version from '$node_version' (install: $install_hint)" ;;
esac
[ "$node_major" -ge "$node_major_wanted" ] ||
  fail "Node.js $node_version is too old; cspell $wanted needs Node.js $node_major_wanted or later (install: $install_hint)"
command -v npm >/dev/null || fail "npm is not installed; it installs cspell $wanted (install: $install_hint)"

# Ready when the installed cspell was made from these very files.
stamp=$prefix/.quarn-ready
want="cspell $wanted $(cat "$source_dir/package.json" "$source_dir/package-lock.json" | sha256sum | cut -d' ' -f1)"
cspell=$prefix/node_modules/.bin/cspell
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ] && [ -x "$cspell" ]; then
  echo "setup-cspell: cspell $wanted is ready (cached): $cspell"
  exit 0
fi

echo "setup-cspell: installing cspell $wanted into $prefix (npm ci, Node.js $node_version)"
rm -rf "$prefix/node_modules" "$stamp"
mkdir -p "$prefix"
cp "$source_dir/package.json" "$source_dir/package-lock.json" "$source_dir/.npmrc" "$prefix/"
log=$prefix/npm.log
(cd "$prefix" && npm ci --no-audit --no-fund --ignore-scripts) >"$log" 2>&1 ||
  { tail -n 20 "$log" >&2; fail "npm ci of cspell $wanted failed (log: $log)"; }
version=$("$cspell" --version 2>&1) || fail "the installed cspell does not run: $version"
[ "$version" = "$wanted" ] || fail "npm installed cspell $version, not $wanted"
echo "$want" >"$stamp"
echo "setup-cspell: cspell $wanted is ready: $cspell"
