#!/usr/bin/env bash
# Runs scripts/setup-cspell.sh as a user does on a machine that lacks what
# cspell needs, or whose npm cannot reach its registry, and checks that it
# stops with a message naming what is missing and the command that installs
# it, or npm's failure, having installed nothing:
#
#   SetupCspellTest.sh ROOT WORK no-node       no node on PATH
#   SetupCspellTest.sh ROOT WORK old-node      node says v16.20.2
#   SetupCspellTest.sh ROOT WORK no-npm        node but no npm on PATH
#   SetupCspellTest.sh ROOT WORK failing-npm   an npm that fails as one
#                                              without its registry does
#
# PATH is a folder of links to every command of the machine's PATH but node,
# npm and npx, with a stand-in node or npm where the case has one.
set -uo pipefail
# Copyright (c) 2026, Quarn Firmware. All rights reserved.
# SPDX-License-Identifier: BSD-2-Clause-Patent
root=$1 work=$2 case=$3

rm -rf "$work"
source "$(dirname "${BASH_SOURCE[0]}")/Check.sh"
path_without "$work/bin" node npm npx
install='apt-get install nodejs npm'
case $case in
  no-node) says='Node.js is not installed; cspell 8.19.4 needs Node.js 18 or later' ;;
  old-node)
    printf '#!/bin/sh\necho v16.20.2\n' >"$work/bin/node"
    chmod +x "$work/bin/node"
    says='Node.js v16.20.2 is too old; cspell 8.19.4 needs Node.js 18 or later'
    ;;
  no-npm)
    ln -s "$(command -v node)" "$work/bin/node"
    says='npm is not installed'
    ;;
  failing-npm)
    ln -s "$(command -v node)" "$work/bin/node"
    printf '#!/bin/sh\necho "npm ERR! network request to the registry failed" >&2\nexit 1\n' >"$work/bin/npm"
    chmod +x "$work/bin/npm"
    says='npm ci of cspell 8.19.4 failed'
    install='npm ERR! network request to the registry failed'
    ;;
  *) echo "SetupCspellTest.sh: unknown case '$case'" >&2; exit 2 ;;
esac

env PATH="$work/bin" bash "$root/scripts/setup-cspell.sh" --prefix "$work/cspell" >"$work/out" 2>"$work/err"
status=$?
check "exit 1 (got $status)" test "$status" -eq 1
check "says '$says'" grep -qF "$says" "$work/err"
check "names '$install'" grep -qF "$install" "$work/err"
check "installs nothing" test ! -e "$work/cspell/node_modules"
echo "--- what setup-cspell said:"
cat "$work/out" "$work/err"
[ $failures -eq 0 ]
