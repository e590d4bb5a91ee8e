#!/usr/bin/env bash
# Builds the benchmark programs and runs every one of them under Wine, with the
# project's Wine environment. Not part of the tests: figures are printed only.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
setup_all

targets=()
for src in "$ROOT"/tests/bench/bench_*.cpp; do
  [ -e "$src" ] || continue
  targets+=("$(basename "$src" .cpp)")
done
if [ ${#targets[@]} -eq 0 ]; then
  echo "bench: no benchmark programs in tests/bench" >&2
  exit 0
fi
build "${targets[@]}" >/dev/null

use_wine_server
trap release_wine_server EXIT

cd "$BUILD_DIR/bench"
status=0
for exe in ./bench_*.exe; do
  [ -e "$exe" ] || continue
  echo "== ${exe#./}"
  wine "$exe" </dev/null 9>&- || status=1
  echo
done
exit $status
