#!/usr/bin/env bash
# Runs scripts/setup-cspell.sh as a user does on a machine that lacks what
# cspell needs, and checks that it stops with a message naming what is
# missing and the command that installs it, having installed nothing:
#
#   SetupCspellTest.sh ROOT WORK no-node    no node on PATH
#   SetupCspellTest.sh ROOT WORK old-node   node says v16.20.2
#   SetupCspellTest.sh ROOT WORK no-npm     node but no npm on PATH
#
# PATH is a folder of links to every command of the machine's PATH but node,
# npm and npx, with a stand-in node where the case has one.
set -uo pipefail
root=$1 work=$2 case=$3

rm -rf "$work"
mkdir -p "$work/bin"
IFS=: read -ra dirs <<<"$PATH"
for dir in "${dirs[@]}"; do
  for tool in "$dir"/*; do
    name=${tool##*/}
    case $name in node | npm | npx) continue ;; esac
    [ -x "$tool" ] && [ ! -e "$work/bin/$name" ] && ln -s "$tool" "$work/bin/$name"
  done
done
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
  *) echo "SetupCspellTest.sh: unknown case '$case'" >&2; exit 2 ;;
esac

env PATH="$work/bin" bash "$root/scripts/setup-cspell.sh" --prefix "$work/cspell" >"$work/out" 2>"$work/err"
status=$?
source "$(dirname "${BASH_SOURCE[0]}")/Check.sh"
check "exit 1 (got $status)" test "$status" -eq 1
check "says '$says'" grep -qF "$says" "$work/err"
check "names '$install'" grep -qF "$install" "$work/err"
check "installs nothing" test ! -e "$work/cspell/node_modules"
echo "--- what setup-cspell said:"
cat "$work/out" "$work/err"
[ $failures -eq 0 ]
