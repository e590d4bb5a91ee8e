#!/usr/bin/env bash
# Installs what is missing, builds Kivo and its tests, and runs the tests
# (unit and end-to-end) under Wine, unit tests on all cores.
#   scripts/test.sh                          every test
#   scripts/test.sh NAME...                  the tests of these exact names, e.g.
#                                            Settings.AllTenKeysAreWrittenInTheirOrder e2e_test_shell
#   scripts/test.sh [NAME...] -R regex ...   arguments from the first option on go
#                                            to ctest (-L unit, -N lists the names)
# KIVO_TEST_JOBS sets how many tests run at once (end-to-end tests run alone).
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

names=()
while [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; do
  names+=("$(printf '%s' "$1" | sed 's/[][\\.*^$+?(){}|]/\\&/g')")
  shift
done
selection=()
if [ ${#names[@]} -gt 0 ]; then
  pattern=$(IFS='|'; echo "${names[*]}")
  selection=(-R "^($pattern)\$" --no-tests=error)
fi

# Keeps the default desktop open for the run (see tests/tools/hold_desktop.cpp);
# waits until it is there, so no test program starts it.
holder_pid=""
start_desktop_holder() {
  local fifo line=""
  fifo=$(mktemp -u "${TMPDIR:-/tmp}/kivo-desktop.XXXXXX")
  mkfifo "$fifo"
  wine "$BUILD_DIR/tests/hold_desktop.exe" </dev/null >"$fifo" 2>/dev/null 9>&- &
  holder_pid=$!
  read -r -t 60 line <"$fifo" || true
  rm -f "$fifo"
  if [ "${line%$'\r'}" != ready ]; then
    echo "test: the default desktop did not open" >&2
    return 1
  fi
}

stop_desktop_holder() {
  if [ -n "$holder_pid" ]; then
    kill "$holder_pid" 2>/dev/null || true
    wait "$holder_pid" 2>/dev/null || true
    holder_pid=""
  fi
}

setup_all
build

# Unit tests create windows, so they need a display; end-to-end tests start
# their own.
ensure_display
use_wine_server
trap 'stop_desktop_holder; release_wine_server; stop_display' EXIT
start_desktop_holder

cd "$BUILD_DIR"
ctest --output-on-failure -j"${KIVO_TEST_JOBS:-$(nproc)}" "${selection[@]}" "$@" 9>&-
