#!/usr/bin/env bash
# Builds the release files into build/release/: the setup program, the ZIP and
# SHA256SUMS for both. Uses a build folder of its own (build/release-build)
# that builds only what ships: no tests, no benchmarks.
#   scripts/release.sh [--homepage URL] [--mail ADDRESS]
# The About window's addresses; KIVO_HOMEPAGE and KIVO_MAIL in the environment
# do the same. Without them the release carries the example.org defaults.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

homepage=${KIVO_HOMEPAGE:-}
mail=${KIVO_MAIL:-}
while [ $# -gt 0 ]; do
  case "$1" in
    --homepage) [ $# -ge 2 ] || { echo "release: --homepage needs an address" >&2; exit 2; }; homepage=$2; shift 2 ;;
    --homepage=*) homepage=${1#*=}; shift ;;
    --mail) [ $# -ge 2 ] || { echo "release: --mail needs an address" >&2; exit 2; }; mail=$2; shift 2 ;;
    --mail=*) mail=${1#*=}; shift ;;
    *) echo "usage: scripts/release.sh [--homepage URL] [--mail ADDRESS]" >&2; exit 2 ;;
  esac
done
# An address not given goes back to the default, never to the last release's.
addresses=()
if [ -n "$homepage" ]; then addresses+=("-DKIVO_HOMEPAGE=$homepage"); else addresses+=(-UKIVO_HOMEPAGE); fi
if [ -n "$mail" ]; then addresses+=("-DKIVO_MAIL=$mail"); else addresses+=(-UKIVO_MAIL); fi

install_packages

OUT=$BUILD_DIR/release
RELEASE_BUILD=$BUILD_DIR/release-build
cmake -S "$ROOT" -B "$RELEASE_BUILD" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-i686.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF "${addresses[@]}" >/dev/null
cmake --build "$RELEASE_BUILD" --parallel "$(nproc)"
(cd "$RELEASE_BUILD" && cpack -G ZIP >/dev/null)

rm -rf "$OUT"
mkdir -p "$OUT"
cp "$RELEASE_BUILD"/Kivo-*-setup.exe "$RELEASE_BUILD"/Kivo-*-win32.zip "$OUT"/
(cd "$OUT" && sha256sum Kivo-*-setup.exe Kivo-*-win32.zip > SHA256SUMS)
echo "release: $OUT" >&2
grep -E '^#define KIVO_(HOMEPAGE|MAIL) ' "$RELEASE_BUILD/generated/about.h" | sed 's/^#define /release: About window: /' >&2
case "$(cat "$RELEASE_BUILD/generated/about.h")" in
  *example.org*) echo "release: the About window carries an example.org address (see --homepage, --mail)" >&2 ;;
esac
ls -l "$OUT" >&2
