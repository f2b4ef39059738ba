#!/usr/bin/env bash
# Fetches EDK II from Debian's source package edk2 at one pinned version per
# release, unpacks only the folders the package's build needs, and builds the
# BaseTools C tools that EDK II's `build` runs. The result is cached: a
# second run downloads and builds nothing.
#
#   scripts/fetch-edk2.sh [--cache DIR] [--release 2022.11|2025.02] [--platform]
#
# --release picks the EDK II release: 2022.11 (the default; Debian 12's
# 2022.11-6+deb12u2, edk2-stable202211), which every build uses, or 2025.02
# (Debian 13's 2025.02-8+deb13u1, edk2-stable202502), which the edk2-2025.02
# tests build the package on. Each release has its tree edk2-<release>, its
# stamp in that tree and its download below fetch-<release>/ of the cache.
#
# --platform adds what building OVMF (OvmfPkg/OvmfPkgX64.dsc) needs on top
# of 2022.11: the platform's packages and the BaseTools tools its firmware
# volumes need, under a stamp of their own.
#
# The cache is DIR, else QUARN_EDK2_CACHE, else edk2/ in the build tree
# (QUARN_BUILD_DIR, default build/). On success the last line printed is the
# EDK II tree's path. The download goes through a private apt configuration
# (scripts/debian-apt.sh): the system's apt state is left alone, and apt's
# own signature and hash checks hold. Any failure stops with a message that
# names the package and the version.
set -euo pipefail
# Copyright (c) 2026, Quarn Firmware. All rights reserved.
# SPDX-License-Identifier: BSD-2-Clause-Patent
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=debian-apt.sh
. "$root/scripts/debian-apt.sh"

package=edk2
release=2022.11
tools=(GenFw GenSec GenFfs GenFv)
# What OVMF needs on top (--platform). EmbeddedPkg and SourceLevelDebugPkg
# are there for their .dec files alone. LzmaCompress makes FVMAIN_COMPACT's
# compressed section, VfrCompile the setup forms of the boot manager.
platform_parts=(UefiCpuPkg OvmfPkg PcAtChipsetPkg ShellPkg FatPkg CryptoPkg NetworkPkg
  EmbeddedPkg SecurityPkg SourceLevelDebugPkg)
platform_tools=(LzmaCompress GenCrc32 VolInfo VfrCompile EfiRom TianoCompress)
platform=no

cache=${QUARN_EDK2_CACHE:-${QUARN_BUILD_DIR:-$root/build}/edk2}
while [ $# -gt 0 ]; do
  case $1 in
    --cache) cache=${2:?--cache needs a folder}; shift 2 ;;
    --release) release=${2:?--release needs a release (2022.11 or 2025.02)}; shift 2 ;;
    --platform) platform=yes; shift ;;
    -h|--help) sed -n '2,24p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "fetch-edk2: unknown option '$1' (see --help)" >&2; exit 2 ;;
  esac
done
# Each release: the pinned Debian version and its suite, and what leaves
# the tarball: what `build` needs for this package; for 2022.11, whose tree
# the style check also uses, EDK II's formatter configuration; for 2025.02,
# whose CI rules the spelling check applies, its cspell configuration.
case $release in
  2022.11)
    version=2022.11-6+deb12u2 suite=bookworm
    parts=(MdePkg MdeModulePkg BaseTools edksetup.sh .pytool/Plugin/UncrustifyCheck/uncrustify.cfg)
    ;;
  2025.02)
    version=2025.02-8+deb13u1 suite=trixie
    parts=(MdePkg MdeModulePkg BaseTools edksetup.sh .pytool/Plugin/SpellCheck/cspell.base.yaml)
    ;;
  *) echo "fetch-edk2: unknown release '$release' (2022.11 or 2025.02)" >&2; exit 2 ;;
esac
if [ "$platform" = yes ] && [ "$release" != 2022.11 ]; then
  echo "fetch-edk2: --platform adds OVMF's folders to edk2 2022.11 only, not to $release" >&2
  exit 2
fi
upstream=$release
tarball=edk2_${upstream}.orig.tar.xz
mkdir -p "$cache"
cache=$(cd "$cache" && pwd)
tree=$cache/edk2-$upstream
stamp=$tree/.quarn-ready
# The release's apt configuration, download and tool logs, apart from the
# other release's, so that both can be fetched at once.
state=$cache/fetch-$upstream

fail() {
  echo "fetch-edk2: $package $version: $*" >&2
  exit 1
}

# The platform's folders and tools, added to a ready tree; their stamp lives
# in the tree, so unpacking the base parts anew drops it too.
platform_stamp=$tree/.quarn-platform-ready
add_platform() {
  [ "$platform" = yes ] || return 0
  local want="$version ${platform_parts[*]} tools: ${platform_tools[*]}"
  if [ -f "$platform_stamp" ] && [ "$(cat "$platform_stamp")" = "$want" ]; then
    echo "fetch-edk2: the platform's folders and tools are ready (cached)"
    return 0
  fi
  download_tarball
  echo "fetch-edk2: unpacking for the platform: ${platform_parts[*]}"
  local part members=()
  for part in "${platform_parts[@]}"; do
    rm -rf "${tree:?}/$part"
    members+=("edk2-$upstream/$part")
  done
  tar -xJf "$download/$tarball" -C "$cache" "${members[@]}" || fail "unpacking the platform's folders from $tarball failed"
  # One job each: VfrCompile's generated parser sources race under make -j.
  build_tools "${platform_tools[@]}"
  echo "$want" > "$platform_stamp"
}

build_tools() {
  local dir
  mkdir -p "$state"
  for dir in "$@"; do
    make -C "$tree/BaseTools/Source/C/$dir" >"$state/basetools-$dir.log" 2>&1 ||
      { tail -n 30 "$state/basetools-$dir.log" >&2; fail "BaseTools $dir did not build (log: $state/basetools-$dir.log)"; }
  done
}

download=$state/download

# The source package's tarball, downloaded once: the base parts and the
# platform's come from it.
download_tarball() {
  local tool
  [ -f "$download/$tarball" ] && [ -f "$download/.complete" ] && return 0
  for tool in apt-get tar xz; do
    command -v "$tool" >/dev/null || fail "'$tool' is not installed (scripts/setup-debian.sh installs it)"
  done
  debian_apt_init "$state/apt" deb-src "$suite" ||
    fail "no Debian 12 archive in the machine's apt sources to download from"
  echo "fetch-edk2: downloading $package $version (source package) through apt"
  debian_apt_update "$state/apt/update.log" || case $? in
    1) fail "apt-get update of the source lists failed" ;;
    *) fail "apt-get update of the source lists did not fetch and verify cleanly" ;;
  esac
  rm -rf "$download"
  mkdir -p "$download"
  (cd "$download" && "${debian_apt[@]}" source --download-only "$package=$version") >"$state/apt/source.log" 2>&1 ||
    { cat "$state/apt/source.log" >&2; fail "apt-get source could not fetch this version"; }
  [ -f "$download/$tarball" ] || fail "apt-get source brought no $tarball"
  touch "$download/.complete"
}

want="$version ${parts[*]} tools: ${tools[*]}"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ]; then
  echo "fetch-edk2: $package $version is ready (cached)"
  add_platform
  echo "$tree"
  exit 0
fi

download_tarball

echo "fetch-edk2: unpacking ${parts[*]}"
rm -rf "$tree"
members=()
for part in "${parts[@]}"; do
  members+=("edk2-$upstream/$part")
done
tar -xJf "$download/$tarball" -C "$cache" "${members[@]}" || fail "unpacking $tarball failed"

# The tarball's BaseTools brotli submodule is empty, so `make -C BaseTools`
# stops at BrotliCompress; build the common library and the tools `build`
# runs for a DXE driver, one by one.
echo "fetch-edk2: building BaseTools: Common ${tools[*]}"
build_tools Common "${tools[@]}"

echo "$want" > "$stamp"
echo "fetch-edk2: $package $version is ready"
add_platform
echo "$tree"
