#!/usr/bin/env bash
# The Windows build and its proof, run by tools/test.sh after the Linux build:
# cross-builds Vexa_Tessel.aex, tessel-raw.exe and the Windows tests with
# MinGW-w64, then runs the tests under wine. They check the module file
# (export directory, ordinals, PiPL resource, imports), run the stand-in
# host's tests against the Windows module, and compare tessel-raw's renders
# under wine with the Linux build's, bit for bit.
#
#   bash tools/windows-build.sh [LINUX_BUILD_DIR [WINDOWS_BUILD_DIR]]
#
# LINUX_BUILD_DIR (default build-ci) must be a configured and built Linux
# build of this tree: the Windows build runs its PiPL tool and the tests
# compare against its module.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/deps.sh
tessel_need "${TESSEL_WINDOWS_PACKAGES[@]}"

native_dir=$(realpath "${1:-build-ci}")
windows_dir=${2:-build-ci-win}

# The host-level tests, the Windows ones and the sine and cosine that exist
# to give both builds the same bits: the rest is pure arithmetic that the
# Linux run already covers.
cmake -S . -B "$windows_dir" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DTESSEL_WERROR=ON \
  -DTESSEL_BUILD_CLI=OFF -DTESSEL_BUILD_BENCH=OFF \
  -DTESSEL_NATIVE_BUILD_DIR="$native_dir" \
  "-DTESSEL_TEST_AREAS=host;windows;maths"
cmake --build "$windows_dir"

# A private, throw-away wine prefix, so nothing touches ~/.wine.
export WINEDEBUG=-all
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/tessel-wine.XXXXXX")
export WINEPREFIX
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver64)
cleanup() {
  "$wineserver" -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT

# Keep one wine server up for the whole run: each test program then starts
# in a fraction of a second instead of several. It must be the first server
# of the prefix (a second one refuses to start).
"$wineserver" -p
# Creating the prefix is wine's slow first start; bound it.
echo "Preparing wine in $WINEPREFIX" >&2
timeout 600 tools/wine-run.sh wineboot --init >/dev/null 2>&1 || {
  echo "windows-build: wine failed to start" >&2
  exit 1
}

ctest --test-dir "$windows_dir" --output-on-failure -j"$(nproc)" --timeout 600
