#!/usr/bin/env bash
# Builds the Release benchmark and runs it: the effect at every geometry and
# depth, and every "Blend Mode" for Square 8-bit, against OpenImageIO's
# checker and the host's floors on a 3840 x 2160 frame, at 1 and 2 threads.
# Prints Google Benchmark's output, then the ratio table, which is also saved
# as <build dir>/bench-table.md.
#
#   bash tools/bench.sh                      # the full run, a few minutes
#   bash tools/bench.sh --repetitions=5      # more repetitions, steadier figures
#   bash tools/bench.sh --benchmark_filter='8-bit|uint8'   # a subset
#
# TESSEL_BENCH_BUILD names the build directory (default build-bench).
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/deps.sh
tessel_need "${TESSEL_BUILD_PACKAGES[@]}"
build="${TESSEL_BENCH_BUILD:-build-bench}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSEL_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target tessel_bench
"$build/bench/tessel_bench" --table="$build/bench-table.md" "$@"
