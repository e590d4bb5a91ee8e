#!/usr/bin/env bash
# Builds the release files into build/release/: the setup program, the ZIP and
# SHA256SUMS for both, of this version only. Uses a build folder of its own (build/release-build)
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

# The files of the version this build made, by name: the build folder keeps
# those of every earlier version built in it.
version=$(sed -n 's/^#define KIVO_VERSION "\(.*\)"$/\1/p' "$RELEASE_BUILD/generated/about.h")
files=("Kivo-$version-setup.exe" "Kivo-$version-win32.zip")
for file in "${files[@]}"; do
  [ -n "$version" ] && [ -f "$RELEASE_BUILD/$file" ] || { echo "release: $file was not built" >&2; exit 1; }
done
rm -rf "$OUT"
mkdir -p "$OUT"
for file in "${files[@]}"; do cp "$RELEASE_BUILD/$file" "$OUT"/; done
(cd "$OUT" && sha256sum "${files[@]}" > SHA256SUMS)
echo "release: $OUT" >&2
grep -E '^#define KIVO_(HOMEPAGE|MAIL) ' "$RELEASE_BUILD/generated/about.h" | sed 's/^#define /release: About window: /' >&2
case "$(cat "$RELEASE_BUILD/generated/about.h")" in
  *example.org*) echo "release: the About window carries an example.org address (see --homepage, --mail)" >&2 ;;
esac
ls -l "$OUT" >&2
