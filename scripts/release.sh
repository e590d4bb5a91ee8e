#!/usr/bin/env bash
# Builds the release files into build/release/: the setup program, the ZIP and
# SHA256SUMS for both. Uses a build folder of its own (build/release-build)
# that builds only what ships: no tests, no benchmarks.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
install_packages

OUT=$BUILD_DIR/release
RELEASE_BUILD=$BUILD_DIR/release-build
cmake -S "$ROOT" -B "$RELEASE_BUILD" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-i686.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$RELEASE_BUILD" --parallel "$(nproc)"
(cd "$RELEASE_BUILD" && cpack -G ZIP >/dev/null)

rm -rf "$OUT"
mkdir -p "$OUT"
cp "$RELEASE_BUILD"/Kivo-*-setup.exe "$RELEASE_BUILD"/Kivo-*-win32.zip "$OUT"/
(cd "$OUT" && sha256sum Kivo-*-setup.exe Kivo-*-win32.zip > SHA256SUMS)
echo "release: $OUT" >&2
ls -l "$OUT" >&2
