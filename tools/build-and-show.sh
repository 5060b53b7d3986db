#!/usr/bin/env bash
# README command 1: build everything, render the gallery, and print where
# its contact sheet is.
#   GALLERY_DIR  where the gallery goes (default: ./gallery)
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/deps.sh
tessel_need "${TESSEL_BUILD_PACKAGES[@]}"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build
./build/tessel info >&2
# tessel gallery prints the absolute path of index.html as its last line.
./build/tessel gallery -o "${GALLERY_DIR:-gallery}"
