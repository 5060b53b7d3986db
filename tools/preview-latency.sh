#!/usr/bin/env bash
# Builds tessel (Release) and runs the preview page's latency benchmark,
# bench/preview_latency.mjs: a 1920x1080 photo layer made by oiiotool, the
# costliest "Blend Mode", and the time in headless Chromium from each change
# to its picture drawn, for drafts and for full-size pictures. Prints the
# table docs/performance.md keeps, with the machine's load average; run it
# on an idle machine. Not part of the test run.
#
#   bash tools/preview-latency.sh                    # 50 changes each way
#   bash tools/preview-latency.sh --format png       # the pictures as PNG, to compare
#   bash tools/preview-latency.sh --changes 20 --blend Multiply
#
# TESSEL_BENCH_BUILD names the build directory (default build-bench).
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/deps.sh
tessel_need "${TESSEL_BUILD_PACKAGES[@]}" "${TESSEL_BROWSER_PACKAGES[@]}"
tessel_need_node
[ -f node_modules/playwright-core/package.json ] || npm ci --no-audit --no-fund
build="${TESSEL_BENCH_BUILD:-build-bench}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target tessel
TESSEL_EXE="$build/tessel" TESSEL_CHROMIUM="$(command -v chromium)" \
  node bench/preview_latency.mjs "$@"
