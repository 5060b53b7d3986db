#!/usr/bin/env bash
# The reliability stages of the test run, after the Linux and Windows builds:
#
#   1. every test under AddressSanitizer, UndefinedBehaviorSanitizer (with
#      float-to-integer overflow, which -fsanitize=undefined leaves out in
#      gcc) and LeakSanitizer;
#   2. the concurrency tests under ThreadSanitizer;
#   3. the libFuzzer harness (clang), replaying its seeds and then fuzzing
#      for a bounded time.
#
# Any sanitizer report fails the run: the builds use -fno-sanitize-recover=all
# and the options below make every report end the program with a failing
# exit code. The sanitizer builds are at -O1 and build only what they run.
#
#   bash tools/reliability.sh [FUZZ_SECONDS]     (default 75, or $TESSEL_FUZZ_SECONDS)
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/deps.sh
tessel_need "${TESSEL_BUILD_PACKAGES[@]}" "${TESSEL_RELIABILITY_PACKAGES[@]}"

fuzz_seconds=${1:-${TESSEL_FUZZ_SECONDS:-75}}
jobs=$(nproc)
root=$(pwd)

export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:check_initialization_order=1:strict_init_order=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=suppressions=$root/tests/reliability/lsan.supp:print_suppressions=0
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

sanitizer_build=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1" -DTESSEL_WERROR=ON -DTESSEL_BUILD_BENCH=OFF)

timings=()
stage_start=0
begin() {
  echo "=== $1"
  stage_name=$1
  stage_start=$SECONDS
}
end() {
  timings+=("$(printf '%4ds  %s' $((SECONDS - stage_start)) "$stage_name")")
}

begin "AddressSanitizer + UndefinedBehaviorSanitizer + LeakSanitizer: build"
cmake -S . -B build-asan "${sanitizer_build[@]}" \
  -DTESSEL_SANITIZE=address,undefined,float-cast-overflow
cmake --build build-asan
end
begin "AddressSanitizer + UndefinedBehaviorSanitizer + LeakSanitizer: every test"
ctest --test-dir build-asan --output-on-failure -j"$jobs"
end

begin "ThreadSanitizer: build"
cmake -S . -B build-tsan "${sanitizer_build[@]}" -DTESSEL_SANITIZE=thread \
  -DTESSEL_BUILD_CLI=OFF "-DTESSEL_TEST_AREAS=render;host;reliability"
cmake --build build-tsan --target Vexa_Tessel reliability_concurrency_tests render_tests \
  host_tests sanitizer_canary
end
begin "ThreadSanitizer: concurrency tests"
ctest --test-dir build-tsan --output-on-failure -j"$jobs" \
  -R '^(ConcurrentFrames\.|ConcurrentRenders\.|ConcurrentParamStore\.|IterateSuites\.|EffectEndToEnd\.HostsOnSeveralThreads|SanitizerCanary\.)'
end

begin "libFuzzer: build"
CC=clang CXX=clang++ cmake -S . -B build-fuzz "${sanitizer_build[@]}" \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DTESSEL_SANITIZE=fuzzer-no-link,address,undefined \
  -DTESSEL_BUILD_CLI=OFF -DTESSEL_TEST_AREAS=fuzz
cmake --build build-fuzz --target tessel_fuzz
end
begin "libFuzzer: seeds, then ${fuzz_seconds} s of fuzzing"
ctest --test-dir build-fuzz --output-on-failure
# New inputs go to a scratch folder; the seeds in the repository stay as they
# are. A finding is written to build-fuzz/ and fails the run.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tessel-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
build-fuzz/tests/fuzz/tessel_fuzz -max_total_time="$fuzz_seconds" -print_final_stats=1 \
  -artifact_prefix=build-fuzz/ "$scratch" tests/fuzz/corpus 2>&1 \
  | grep -v -e '^#[0-9]*[[:space:]]*\(NEW\|REDUCE\)' -e 'NEW_FUNC'
end

echo "=== reliability stages"
printf '%s\n' "${timings[@]}"
