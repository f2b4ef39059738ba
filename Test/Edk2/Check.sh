# Sourced by the test scripts here: check DESCRIPTION COMMAND... runs
# COMMAND, prints "ok: DESCRIPTION" or "FAILED: DESCRIPTION", and counts
# the failures in $failures.
failures=0
check() {
  if "${@:2}"; then
    echo "ok: $1"
  else
    echo "FAILED: $1"
    failures=$((failures + 1))
  fi
}

# path_without DIR NAME...: fills DIR with links to every command of PATH
# but the NAMEs, each the one PATH finds first: a PATH on which those
# commands are missing and all else is as it was.
path_without() {
  local dir=$1 folder tool name skip
  local -A seen=()
  local -a folders tools=()
  shift
  for skip in "$@"; do
    seen[$skip]=1
  done
  mkdir -p "$dir"
  IFS=: read -ra folders <<<"$PATH"
  for folder in "${folders[@]}"; do
    for tool in "$folder"/*; do
      name=${tool##*/}
      if [ -z "${seen[$name]:-}" ] && [ -x "$tool" ] && [ -f "$tool" ]; then
        seen[$name]=1
        tools+=("$tool")
      fi
    done
  done
  [ ${#tools[@]} -gt 0 ] || { echo "path_without: no command on PATH ($PATH)" >&2; return 1; }
  ln -s "${tools[@]}" "$dir/"
}

# Copyright (c) 2026, Quarn Firmware. All rights reserved.
# SPDX-License-Identifier: BSD-2-Clause-Patent
