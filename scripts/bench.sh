#!/usr/bin/env bash
# Builds the benchmark programs and runs them under Wine, with the project's
# Wine environment and a display (the custom order benchmark opens its
# dialog). Not part of the tests: figures are printed only. A benchmark that
# cannot do its work fails, and so does this script.
#   scripts/bench.sh [name...]    e.g. scripts/bench.sh load launch (default: all)
# KIVO_BENCH_CPU: the CPUs the benchmarks and their Wine server are pinned to
# (taskset list, default 0); empty for no pinning.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
setup_all

targets=()
if [ $# -gt 0 ]; then
  for name in "$@"; do
    name=${name#bench_}
    [ -e "$ROOT/tests/bench/bench_$name.cpp" ] || { echo "bench: no benchmark bench_$name" >&2; exit 2; }
    targets+=("bench_$name")
  done
else
  for src in "$ROOT"/tests/bench/bench_*.cpp; do
    [ -e "$src" ] || continue
    targets+=("$(basename "$src" .cpp)")
  done
fi
if [ ${#targets[@]} -eq 0 ]; then
  echo "bench: no benchmark programs in tests/bench" >&2
  exit 1
fi
# Kivo.exe too: the start-up benchmark starts it.
build Kivo "${targets[@]}" >/dev/null

# One CPU for the benchmarks: figures move less when neither side migrates.
pin=()
cpu=${KIVO_BENCH_CPU-0}
if [ -n "$cpu" ] && command -v taskset >/dev/null; then
  pin=(taskset -c "$cpu")
fi

ensure_display
# A Wine server already running for this prefix (a test run, say) is used and
# left alone; one started here is ended here.
use_wine_server
# The server does half of every profile call's and window's work: left to
# wander between CPUs it moved figures by half again.
# A server a test run shares gets its CPUs back at the end.
server="" server_mask=""
if [ ${#pin[@]} -gt 0 ]; then
  server=$(wine_server_pid)
  if [ -n "$server" ]; then
    server_mask=$(taskset -p "$server" | awk '{print $NF}')
    taskset -a -p -c "$cpu" "$server" >/dev/null
  fi
fi
unpin_server() {
  [ -z "$server_mask" ] || taskset -a -p "$server_mask" "$server" >/dev/null 2>&1 || true
}
trap 'unpin_server; release_wine_server; stop_display' EXIT

cd "$BUILD_DIR/bench"
status=0
for t in "${targets[@]}"; do
  echo "== $t.exe"
  if ! "${pin[@]}" wine "./$t.exe" </dev/null 9>&-; then
    echo "bench: $t failed" >&2
    status=1
  fi
  echo
done
exit $status
