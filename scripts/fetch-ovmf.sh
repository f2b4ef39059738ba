#!/usr/bin/env bash
# Fetches the second firmware the QEMU boots run on: OVMF from Debian 13's
# binary package ovmf at one pinned version, unpacked (not installed) into a
# cache. A second run downloads nothing.
#
#   scripts/fetch-ovmf.sh [--cache DIR]
#
# The cache is DIR, else QUARN_OVMF_CACHE, else ovmf/ in the build tree
# (QUARN_BUILD_DIR, default build/). On success the last line printed is the
# folder that holds OVMF_CODE_4M.fd, OVMF_VARS_4M.fd and
# OVMF_CODE_4M.secboot.strictnx.fd. The download goes through a private apt
# configuration (scripts/debian-apt.sh): the system's apt state is left
# alone, nothing is installed, and apt's own signature and hash checks hold.
# Any failure stops with a message that names the package and the version.
set -euo pipefail
# Copyright (c) 2026, Quarn Firmware. All rights reserved.
# SPDX-License-Identifier: BSD-2-Clause-Patent
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=debian-apt.sh
. "$root/scripts/debian-apt.sh"

package=ovmf
version=2025.02-8+deb13u1
suite=trixie
deb=${package}_${version}_all.deb
# The firmware files the boots use, from the package's usr/share/OVMF.
files=(OVMF_CODE_4M.fd OVMF_VARS_4M.fd OVMF_CODE_4M.secboot.strictnx.fd)

cache=${QUARN_OVMF_CACHE:-${QUARN_BUILD_DIR:-$root/build}/ovmf}
while [ $# -gt 0 ]; do
  case $1 in
    --cache) cache=${2:?--cache needs a folder}; shift 2 ;;
    -h|--help) sed -n '2,14p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "fetch-ovmf: unknown option '$1' (see --help)" >&2; exit 2 ;;
  esac
done
fail() {
  echo "fetch-ovmf: $package $version: $*" >&2
  exit 1
}

mkdir -p "$cache" || fail "cannot make the cache folder $cache"
cache=$(cd "$cache" && pwd)
firmware=$cache/ovmf-$version
stamp=$firmware/.quarn-ready

want="$version ${files[*]}"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ]; then
  echo "fetch-ovmf: $package $version is ready (cached)"
  echo "$firmware"
  exit 0
fi

download=$cache/download
if [ ! -f "$download/$deb" ] || [ ! -f "$download/.complete" ]; then
  for tool in apt-get dpkg-deb; do
    command -v "$tool" >/dev/null || fail "'$tool' is not installed"
  done
  debian_apt_init "$cache/apt" deb "$suite" || fail "no private apt configuration"
  echo "fetch-ovmf: downloading $package $version (binary package, suite $suite) through apt"
  debian_apt_update "$cache/apt/update.log" || case $? in
    1) fail "apt-get update of the $suite lists failed" ;;
    *) fail "apt-get update of the $suite lists did not fetch and verify cleanly" ;;
  esac
  rm -rf "$download"
  mkdir -p "$download"
  (cd "$download" && "${debian_apt[@]}" download "$package=$version") >"$cache/apt/download.log" 2>&1 ||
    { cat "$cache/apt/download.log" >&2; fail "apt-get download could not fetch this version"; }
  [ -f "$download/$deb" ] || fail "apt-get download brought no $deb"
  touch "$download/.complete"
fi

got=$(dpkg-deb -f "$download/$deb" Package Version | tr '\n' ' ')
[ "$got" = "Package: $package Version: $version " ] || fail "$deb holds '$got'"

echo "fetch-ovmf: unpacking ${files[*]}"
rm -rf "$firmware" "$cache/unpacked"
dpkg-deb -x "$download/$deb" "$cache/unpacked" || fail "unpacking $deb failed"
mkdir -p "$firmware"
for file in "${files[@]}"; do
  [ -f "$cache/unpacked/usr/share/OVMF/$file" ] || fail "$deb has no usr/share/OVMF/$file"
  cp "$cache/unpacked/usr/share/OVMF/$file" "$firmware/$file"
done
rm -rf "$cache/unpacked"

echo "$want" > "$stamp"
echo "fetch-ovmf: $package $version is ready"
echo "$firmware"
