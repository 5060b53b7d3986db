/*
 * Times pixel iteration by standing between an effect and the host's own iterate suites.
 * InstallTimedIterate registers one suite per pixel depth whose iterate entry is a thin wrapper;
 * the wrapper hands the host's iterate to Timed, which measures the call and adds the result to
 * one shared probe. The probe's mode, and the source for the copy floor, must be set before a
 * render starts, and its totals are read afterwards.
 */
#include "timed_iterate.h"

#include <chrono>
#include <ctime>

#include "iterate_suites.h"
#include "suite_registry.h"

namespace tessel_bench {
namespace {

IterateProbe g_probe;

template <typename Pixel>
PF_Err CopyPixel(void* /*refcon*/, A_long /*x*/, A_long /*y*/, Pixel* in, Pixel* out) {
    *out = *in;
    return PF_Err_NONE;
}

// Runs `iterate` as the probe says and adds its wall time to the probe.
template <typename Pixel, typename Iterate, typename Callback>
PF_Err Timed(Iterate iterate, PF_InData* in_data, A_long progress_base, A_long progress_final,
             PF_EffectWorld* src, const PF_Rect* area, void* refcon, Callback pix_fn,
             PF_EffectWorld* dst) {
    // The source, refcon and callback change together, while area and dst stay the caller's, so
    // the floor covers the same pixels. Pixel appears in no parameter, so each wrapper has to name
    // it.
    if (g_probe.mode == IterateMode::kCopyFloor) {
        src = g_probe.floorSource;
        refcon = nullptr;
        pix_fn = &CopyPixel<Pixel>;
    }
    // The CPU clock is read outside the two wall clock readings, which keeps its own cost out of
    // the wall time.
    const double cpu_start = ProcessCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    const PF_Err err =
        iterate(in_data, progress_base, progress_final, src, area, refcon, pix_fn, dst);
    const auto stop = std::chrono::steady_clock::now();
    g_probe.cpuSeconds += ProcessCpuSeconds() - cpu_start;
    // Times add up across calls: iterates of 3 ms and 4 ms leave 0.007 here and 2 in calls.
    g_probe.seconds += std::chrono::duration<double>(stop - start).count();
    ++g_probe.calls;
    // A later success doesn't clear an earlier error; a later failure replaces it.
    if (err != PF_Err_NONE) {
        g_probe.lastError = err;
    }
    return err;
}

PF_Err TimedIterate8(PF_InData* in_data, A_long progress_base, A_long progress_final,
                     PF_EffectWorld* src, const PF_Rect* area, void* refcon,
                     PF_IteratePixel8Func pix_fn, PF_EffectWorld* dst) {
    return Timed<PF_Pixel>(vexa::host::Iterate8Suite()->iterate, in_data, progress_base,
                           progress_final, src, area, refcon, pix_fn, dst);
}

PF_Err TimedIterate16(PF_InData* in_data, A_long progress_base, A_long progress_final,
                      PF_EffectWorld* src, const PF_Rect* area, void* refcon,
                      PF_IteratePixel16Func pix_fn, PF_EffectWorld* dst) {
    return Timed<PF_Pixel16>(vexa::host::Iterate16Suite()->iterate, in_data, progress_base,
                             progress_final, src, area, refcon, pix_fn, dst);
}

PF_Err TimedIterateFloat(PF_InData* in_data, A_long progress_base, A_long progress_final,
                         PF_EffectWorld* src, const PF_Rect* area, void* refcon,
                         PF_IteratePixelFloatFunc pix_fn, PF_EffectWorld* dst) {
    return Timed<PF_PixelFloat>(vexa::host::IterateFloatSuite()->iterate, in_data, progress_base,
                                progress_final, src, area, refcon, pix_fn, dst);
}

// Provide is given the addresses of these suites, so they have static storage.
const PF_Iterate8Suite2 kTimedIterate8 = vexa::host::Replacing(
    *vexa::host::Iterate8Suite(), &PF_Iterate8Suite2::iterate, &TimedIterate8);
const PF_iterate16Suite2 kTimedIterate16 = vexa::host::Replacing(
    *vexa::host::Iterate16Suite(), &PF_iterate16Suite2::iterate, &TimedIterate16);
const PF_iterateFloatSuite1 kTimedIterateFloat = vexa::host::Replacing(
    *vexa::host::IterateFloatSuite(), &PF_iterateFloatSuite1::iterate, &TimedIterateFloat);

}  // namespace

IterateProbe& Probe() { return g_probe; }

double ProcessCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    // For example, 2 s and 500000000 ns give 2.5.
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void InstallTimedIterate(vexa::host::Host& host) {
    host.suites().Provide(kPFIterate8Suite, kPFIterate8SuiteVersion2, &kTimedIterate8);
    host.suites().Provide(kPFIterate16Suite, kPFIterate16SuiteVersion2, &kTimedIterate16);
    host.suites().Provide(kPFIterateFloatSuite, kPFIterateFloatSuiteVersion1, &kTimedIterateFloat);
}

}  // namespace tessel_bench
