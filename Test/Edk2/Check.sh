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
