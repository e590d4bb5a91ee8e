#!/usr/bin/env bash
# Installs what is missing, builds Kivo and its tests, and runs every test
# (unit and end-to-end) under Wine. Extra arguments go to ctest (e.g. -R settings).
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
setup_all
build

# Unit tests create windows, so they need a display; end-to-end tests start
# their own.
ensure_display

# One Wine server for the whole run keeps each test program's start fast. Its
# output goes elsewhere: Wine's helpers hold pipes that would keep ctest waiting.
wineserver -p </dev/null >/dev/null 2>&1 || true
wineboot </dev/null >/dev/null 2>&1 || true
trap 'wineserver -k </dev/null >/dev/null 2>&1 || true; stop_display' EXIT

cd "$BUILD_DIR"
ctest --output-on-failure -j"${KIVO_TEST_JOBS:-4}" "$@"
