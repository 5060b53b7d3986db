#!/usr/bin/env bash
# README command 2: build everything with warnings as errors and run every test.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/deps.sh
tessel_need "${TESSEL_BUILD_PACKAGES[@]}" "${TESSEL_BROWSER_PACKAGES[@]}"
tessel_need_node
# playwright-core, pinned by package-lock.json, into node_modules/.
npm ci --no-audit --no-fund
cmake -S . -B build-ci -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSEL_WERROR=ON \
  -DTESSEL_BROWSER_TESTS=ON
cmake --build build-ci
ctest --test-dir build-ci --output-on-failure -j"$(nproc)"
# The Windows module, cross-built with MinGW-w64 and tested under wine against
# the Linux build above.
bash tools/windows-build.sh build-ci build-ci-win
# Reliability: every test under AddressSanitizer, UndefinedBehaviorSanitizer
# and LeakSanitizer, the concurrency tests under ThreadSanitizer, and a bounded
# fuzz session of the module through the stand-in host.
bash tools/reliability.sh
