#!/usr/bin/env bash
# README command 1: build everything, then run the main job.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/deps.sh
tessel_need "${TESSEL_BUILD_PACKAGES[@]}"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build
./build/tessel info
