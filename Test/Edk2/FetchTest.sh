#!/usr/bin/env bash
# Runs one of the fetch scripts as a user does, in one of these cases, and
# checks what it does and says. FETCH is edk2 (scripts/fetch-edk2.sh, Debian
# 12's edk2 source, the default release), edk2-2025.02 (the same script with
# --release 2025.02, Debian 13's edk2 source) or ovmf (scripts/fetch-ovmf.sh,
# Debian 13's ovmf):
#
#   FetchTest.sh ROOT WORK FETCH update-fails        apt-get cannot reach the archive
#   FetchTest.sh ROOT WORK FETCH update-unverified   a list fails apt's signature check
#   FetchTest.sh ROOT WORK FETCH version-missing     the archive lacks the pinned version
#   FetchTest.sh ROOT WORK FETCH no-archive          the machine's apt sources name no Debian 12 archive (edk2 fetches)
#   FetchTest.sh ROOT WORK FETCH cached CACHE        a second run on the ready cache CACHE
#   FetchTest.sh ROOT WORK edk2  sources-forms       the archive found in each form of apt sources
#   FetchTest.sh ROOT WORK edk2  release-options     a release it does not know, --platform on 2025.02
#
# The failing cases must stop with a non-zero status and a message naming
# the package and its version. The cached run must download, unpack and
# build nothing: the tools that would are replaced by commands that fail and
# leave a mark. Stand-ins go first on PATH; everything else is the machine's.
set -uo pipefail
# Copyright (c) 2026, Quarn Firmware. All rights reserved.
# SPDX-License-Identifier: BSD-2-Clause-Patent
root=$1 work=$2 which=$3 case=$4
# The script and its options, the package and version it must name,
# apt-get's verb and the request it must make, the lists it updates, the
# folder a finished fetch leaves, and the tools a fetch runs.
options=()
case $which in
  edk2 | edk2-2025.02)
    fetch=$root/scripts/fetch-edk2.sh
    if [ "$which" = edk2 ]; then
      release=2022.11 version=2022.11-6+deb12u2
    else
      release=2025.02 version=2025.02-8+deb13u1 options=(--release 2025.02)
    fi
    pinned="edk2 $version"
    verb=source request="source --download-only edk2=$version"
    missing="E: Can not find version '$version' of package 'edk2'"
    lists='source lists' result=edk2-$release tools=(apt-get tar xz make)
    ;;
  ovmf)
    fetch=$root/scripts/fetch-ovmf.sh
    pinned='ovmf 2025.02-8+deb13u1'
    verb=download request='download ovmf=2025.02-8+deb13u1'
    missing="E: Version '2025.02-8+deb13u1' for 'ovmf' was not found"
    lists='trixie lists' result=ovmf-2025.02-8+deb13u1 tools=(apt-get dpkg-deb)
    ;;
  *)
    echo "FetchTest.sh: unknown fetch '$which' (edk2, edk2-2025.02 or ovmf)" >&2
    exit 2
    ;;
esac
name=fetch-${which%%-[0-9]*}

rm -rf "$work"
mkdir -p "$work/bin" "$work/cache"
source "$(dirname "${BASH_SOURCE[0]}")/Check.sh"

# A stand-in for TOOL that prints TEXT on stderr and exits STATUS for the
# subcommand SUB ('*' for any), and does nothing otherwise.
stand_in() {  # stand_in TOOL SUB STATUS TEXT
  cat >"$work/bin/$1" <<EOF
#!/usr/bin/env bash
echo "\$(basename "\$0") \$*" >>"$work/called"
for arg in "\$@"; do
  if [ "$2" = '*' ] || [ "\$arg" = "$2" ]; then echo "$4" >&2; exit $3; fi
done
exit 0
EOF
  chmod +x "$work/bin/$1"
}

run_fetch() {  # run_fetch [ENV=VALUE...]: status in $status, output in $work/out, $work/err
  env PATH="$work/bin:$PATH" "$@" bash "$fetch" "${options[@]}" --cache "$work/cache" >"$work/out" 2>"$work/err"
  status=$?
  sed 's/^/  stdout: /' "$work/out"
  sed 's/^/  stderr: /' "$work/err"
}

stops_naming_the_version() {  # stops_naming_the_version REASON
  check "exits non-zero" test "$status" -ne 0
  check "names '$pinned' and says '$1'" grep -q "$name: $pinned: .*$1" "$work/err"
  check "leaves no $result" test ! -e "$work/cache/$result"
}

case $case in
  update-fails)
    stand_in apt-get update 100 "E: Failed to fetch the source lists: Temporary failure resolving the archive"
    run_fetch
    stops_naming_the_version "apt-get update of the $lists failed"
    check "passes apt's own error on" grep -q "^E: Failed to fetch" "$work/err"
    ;;
  update-unverified)
    # apt-get update exits 0 when a list fails its signature check, with a
    # warning, and goes on without that list.
    stand_in apt-get update 0 "W: GPG error: the Release file is not signed by a trusted key"
    run_fetch
    stops_naming_the_version "apt-get update of the $lists did not fetch and verify cleanly"
    check "never asks apt-get $verb" bash -c "! grep -q ' $verb ' '$work/called'"
    ;;
  version-missing)
    stand_in apt-get "$verb" 100 "$missing"
    run_fetch
    stops_naming_the_version "apt-get $verb could not fetch this version"
    check "asked apt-get for exactly '$request'" grep -q -- "$request$" "$work/called"
    check "passes apt's own error on" grep -qF "$missing" "$work/err"
    ;;
  no-archive)
    # apt's configuration as apt-config reads it, with sources that name no
    # Debian 12 archive: the real path, nothing stood in.
    mkdir -p "$work/apt/parts"
    printf 'deb file:///srv/mirror/debian trixie main\n' >"$work/apt/sources.list"
    printf 'Dir::Etc::sourcelist "%s";\nDir::Etc::sourceparts "%s";\n' \
      "$work/apt/sources.list" "$work/apt/parts" >"$work/apt/apt.conf"
    run_fetch APT_CONFIG="$work/apt/apt.conf"
    stops_naming_the_version "no Debian 12 archive in the machine's apt sources to download from"
    check "says why" grep -q "no entry for suite bookworm in the system's apt sources ($work/apt/sources.list)" "$work/err"
    ;;
  cached)
    cache=${5:?cached needs the ready cache}
    for tool in "${tools[@]}"; do
      stand_in "$tool" '*' 1 "$tool must not run on a ready cache"
    done
    touch "$work/before"
    env PATH="$work/bin:$PATH" bash "$fetch" "${options[@]}" --cache "$cache" >"$work/out" 2>"$work/err"
    status=$?
    sed 's/^/  stdout: /' "$work/out"
    sed 's/^/  stderr: /' "$work/err"
    check "exits 0" test "$status" -eq 0
    check "says the cache is ready" grep -q "^$name: $pinned is ready (cached)$" "$work/out"
    check "prints $result last" test "$(tail -n 1 "$work/out")" = "$cache/$result"
    check "runs none of ${tools[*]}" test ! -e "$work/called"
    check "changes no file of the cache" test -z "$(find "$cache" -newer "$work/before" -print -quit)"
    ;;
  sources-forms)
    # Each form apt reads, as apt-config finds it: the deb822 parts of
    # Debian 12's images and the one-line list of its installer, with and
    # without a keyring; the first bookworm entry wins, others are passed by.
    mkdir -p "$work/apt/parts"
    printf 'Dir::Etc::sourcelist "%s";\nDir::Etc::sourceparts "%s";\n' \
      "$work/apt/sources.list" "$work/apt/parts" >"$work/apt/apt.conf"
    archive() {
      env APT_CONFIG="$work/apt/apt.conf" bash -c '. "$1/scripts/debian-apt.sh" && debian_apt_archive' _ "$root" 2>&1
    }
    printf '%s\n' '# the installer' \
      'deb file:///srv/security bookworm-security main' \
      'deb [arch=amd64 signed-by=/srv/keys/one-line.gpg] file:///srv/debian bookworm main' >"$work/apt/sources.list"
    check "one-line entry with its keyring" test "$(archive)" = "file:///srv/debian /srv/keys/one-line.gpg"
    printf '%s\n' 'deb file:///srv/plain bookworm main contrib' >"$work/apt/sources.list"
    check "one-line entry without a keyring" test "$(archive)" = "file:///srv/plain "
    printf '%s\n' 'Types: deb' 'URIs: file:///srv/security' 'Suites: bookworm-security' '' \
      'Types: deb' 'Enabled: no' 'URIs: file:///srv/disabled' 'Suites: bookworm' '' \
      'Types: deb deb-src' '# a comment' 'URIs: file:///srv/deb822' 'Suites: bookworm bookworm-updates' \
      'Components: main' 'Signed-By: /srv/keys/deb822.gpg' >"$work/apt/parts/debian.sources"
    check "deb822 stanza first, disabled ones passed by" \
      test "$(archive)" = "file:///srv/deb822 /srv/keys/deb822.gpg"
    ;;
  release-options)
    # Refused before anything is fetched: apt-get would fail and leave a mark.
    stand_in apt-get '*' 1 "apt-get must not run for a refused option"
    options=(--release 2024.05)
    run_fetch
    check "an unknown release exits 2" test "$status" -eq 2
    check "names the releases it knows" grep -q "^$name: unknown release '2024.05' (2022.11 or 2025.02)$" "$work/err"
    options=(--release 2025.02 --platform)
    run_fetch
    check "--platform on 2025.02 exits 2" test "$status" -eq 2
    check "says --platform is for 2022.11" grep -q "^$name: --platform adds OVMF's folders to edk2 2022.11 only, not to 2025.02$" "$work/err"
    check "runs no apt-get" test ! -e "$work/called"
    check "leaves the cache empty" test -z "$(ls -A "$work/cache")"
    ;;
  *)
    echo "FetchTest.sh: unknown case '$case'" >&2
    exit 2
    ;;
esac

[ "$failures" -eq 0 ]
