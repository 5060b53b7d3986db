#!/usr/bin/env bash
# Builds the Release benchmark and runs it: the effect at every geometry and
# depth, and every "Blend Mode" for Square 8-bit, against OpenImageIO's
# checker and the host's floors on a 3840 x 2160 frame, at 1 and 2 threads
# (a few cases also at 4 on a machine with 4 cores). Prints Google
# Benchmark's output, then the ratio table, the scaling table with the serial
# part of each render, whether the machine was idle enough to judge the
# scaling (the peer's own 2-thread over 1-thread time), and the goals; all of
# it is also saved as <build dir>/bench-table.md. Then the memory table
# (below). Run it on an idle machine: the scaling goals cannot be judged on
# a busy one, and the table says so.
#
#   bash tools/bench.sh                      # the full run, a few minutes
#   bash tools/bench.sh --repetitions=5      # more repetitions, steadier figures
#   bash tools/bench.sh --benchmark_filter='8-bit|uint8'   # a subset
#   bash tools/bench.sh --memory-only        # the memory table alone
#
# TESSEL_BENCH_BUILD names the build directory (default build-bench).
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/deps.sh
tessel_need "${TESSEL_BUILD_PACKAGES[@]}"
build="${TESSEL_BENCH_BUILD:-build-bench}"
memory_only=0
args=()
for arg in "$@"; do
  if [ "$arg" = "--memory-only" ]; then memory_only=1; else args+=("$arg"); fi
done
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSEL_BUILD_BENCH=ON >/dev/null
if [ "$memory_only" -eq 0 ]; then
  cmake --build "$build" --target tessel_bench
  "$build/bench/tessel_bench" --table="$build/bench-table.md" ${args[@]+"${args[@]}"}
fi

# ---------------------------------------------------------------------------
# Memory: the peak resident memory (/usr/bin/time -v) of `tessel render` of
# a 3840 x 2160 frame written as OpenEXR at each depth, and of OpenImageIO's
# oiiotool writing its checker to the same file as the peer. Each is also
# given above the same command at 16 x 16, which holds the program itself
# (libraries, module, image writer), and in frame sizes. Memory figures do
# not depend on the machine's load. Saved as <build dir>/memory-table.md.
# ---------------------------------------------------------------------------
tessel_need time
cmake --build "$build" --target tessel >/dev/null
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
# Peak resident set of a command, in KiB.
peak_kib() {
  /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F: '/Maximum resident set size/ {print $2 + 0}'
}
table="$build/memory-table.md"
{
  echo "Peak resident memory, 3840 x 2160 written as OpenEXR; MB = 10^6 bytes."
  echo
  echo "| case | frame MB | peak MB | 16x16 run MB | above it, MB | above it, frames |"
  echo "|---|---:|---:|---:|---:|---:|"
  row() {  # label, bytes per pixel, command for the frame... (size as SIZE)
    local label="$1" bytes="$2"
    shift 2
    local small large
    small="$(peak_kib "${@//SIZE/16x16}")"
    large="$(peak_kib "${@//SIZE/3840x2160}")"
    awk -v l="$label" -v b="$bytes" -v s="$small" -v g="$large" 'BEGIN {
      f = 3840 * 2160 * b / 1e6; p = g * 1024 / 1e6; q = s * 1024 / 1e6
      printf "| %s | %.1f | %.1f | %.1f | %.1f | %.2f |\n", l, f, p, q, p - q, (p - q) / f }'
  }
  for depth in 8 16 32; do
    bytes=$((depth / 2))
    row "tessel render --depth $depth" "$bytes" \
      "$build/tessel" render --size SIZE --depth "$depth" -o "$scratch/tessel.exr"
  done
  for type in uint8 float; do
    bytes=$([ "$type" = float ] && echo 16 || echo 4)
    row "peer: oiiotool checker $type" "$bytes" \
      oiiotool --pattern checker:width=100:height=100 SIZE 4 -d "$type" -o "$scratch/peer.exr"
  done
} | tee "$table"

# The memory goals: the peak of a 4K render no higher than before the third
# speed round (MB = 10^6 bytes).
awk -F'|' '
  /tessel render --depth 8 /  { check("4K 8-bit", $4 + 0, 190) }
  /tessel render --depth 32 / { check("4K 32-bit float", $4 + 0, 381) }
  function check(what, peak, limit) {
    printf "Memory goal, %s: peak %.1f MB, limit %d MB: %s\n", what, peak, limit,
      peak <= limit ? "met" : "MISSED"
  }' "$table" | tee -a "$table"
