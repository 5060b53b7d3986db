/*
 * Serves a per-pixel callback loop for three pixel depths through one template, Iterate, which the
 * suite tables reach by thin wrappers. Iterate checks its arguments, clips the area, cuts the rows
 * into bands and runs IterateBand on each, the first on the calling thread. The bands share one
 * IterateRun on the caller's stack, which collects the first error and the row count, so every
 * worker is joined before the result is read and the function returns. Failed checks return before
 * any callback runs.
 */
#include "iterate_suites.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "callback_guard.h"
#include "command_context.h"
#include "host.h"
#include "render_control.h"
#include "unserved.h"
#include "world.h"

namespace vexa::host {
namespace {

// Left undefined on purpose: instantiating the iterate code for a pixel type without a
// specialisation fails to compile instead of running with a wrong depth.
template <typename Pixel>
struct PixelTraits;
template <>
struct PixelTraits<PF_Pixel> {
    static constexpr PixelDepth kDepth = PixelDepth::k8;
};
template <>
struct PixelTraits<PF_Pixel16> {
    static constexpr PixelDepth kDepth = PixelDepth::k16;
};
template <>
struct PixelTraits<PF_PixelFloat> {
    static constexpr PixelDepth kDepth = PixelDepth::kFloat;
};

// What the threads of one iterate share: the first error, and the progress.
class IterateRun {
public:
    IterateRun(const RenderControl& control, A_long progress_base, A_long progress_final,
               A_long rows)
        : control_(control), base_(progress_base), final_(progress_final), rows_(rows) {}

    // Relaxed loads are enough for both flags: they only ask a thread to stop soon, and no other
    // data is read on the strength of them.
    bool stopped() const { return stop_.load(std::memory_order_relaxed); }
    bool cancelled() const { return control_.cancel.load(std::memory_order_relaxed); }
    // Final only once every band has ended; until then another thread may still record an error.
    PF_Err result() const { return firstError_.load(); }

    // Keeps the first error only; every thread stops after its current row.
    void Fail(PF_Err err) {
        // The exchange succeeds only while the stored value is still PF_Err_NONE. If two threads
        // fail together, the later one finds the other's error there, and its own is dropped.
        PF_Err none = PF_Err_NONE;
        firstError_.compare_exchange_strong(none, err);
        stop_.store(true);
    }

    // Called by any band's thread after a row that succeeded. The lock covers both the count and
    // the report, so progress calls never overlap and arrive in the order of the count, on
    // whichever thread finished the row.
    void RowDone() {
        if (!control_.progress) {
            return;
        }
        std::lock_guard<std::mutex> lock(progressMutex_);
        ++rowsDone_;
        // The product is taken in 64 bits, since a wide progress range times many rows can exceed
        // 32. With base 10, final 20 and 4 rows, the reports are 12, 15, 17 and 20.
        Report(static_cast<A_long>(base_ + (std::int64_t{final_} - base_) * rowsDone_ / rows_));
    }

    // The last step, also for an empty area.
    void Finish() {
        if (!control_.progress) {
            return;
        }
        std::lock_guard<std::mutex> lock(progressMutex_);
        Report(final_);
    }

private:
    // The caller holds progressMutex_. Equal values in succession are passed on once: with base 0,
    // final 3 and 100 rows, rows 1 to 33 all give 0 and lead to a single call.
    void Report(A_long current) {
        if (reportedAny_ && current == lastReported_) {
            return;
        }
        reportedAny_ = true;
        lastReported_ = current;
        control_.progress(current, final_);
    }

    // Held by reference, so a cancel set while the bands run is seen at the next row.
    const RenderControl& control_;
    const A_long base_;
    const A_long final_;
    // Divides in RowDone, so it must not be zero; Iterate passes at least 1.
    const A_long rows_;
    std::atomic<PF_Err> firstError_{PF_Err_NONE};
    std::atomic<bool> stop_{false};
    std::mutex progressMutex_;
    std::int64_t rowsDone_ = 0;
    // Needed because a first report of 0 would otherwise look like a repeat of lastReported_'s
    // initial value.
    bool reportedAny_ = false;
    A_long lastReported_ = 0;
};

template <typename Pixel>
Pixel* RowStart(const PF_EffectWorld& world, A_long y, A_long x) {
    // Rows are stepped in bytes, because rowbytes may include padding and need not be a multiple
    // of the pixel size. Both factors are widened first so the offset of a late row in a large
    // world does not overflow 32 bits.
    char* row = reinterpret_cast<char*>(world.data) +
                static_cast<std::ptrdiff_t>(y) * static_cast<std::ptrdiff_t>(world.rowbytes);
    return reinterpret_cast<Pixel*>(row) + x;
}

// Checks that a world may be iterated as Pixel: a world of another depth
// would be misread. Worlds this host did not make are taken on trust.
template <typename Pixel>
bool DepthMatches(const PF_EffectWorld& world) {
    // Left unset when DepthOfWorld returns false; the short-circuit below keeps it from being read
    // then.
    PixelDepth depth;
    return !DepthOfWorld(world, &depth) || depth == PixelTraits<Pixel>::kDepth;
}

// One row of pixels from left to right - 1, in order, stopping at the first
// error. Four pixels a step: the per-pixel call is the protocol's whole cost
// for most pixels, and the loop's own counting and jump are shared.
template <typename Pixel, typename Callback>
PF_Err IterateRow(Callback pix_fn, void* refcon, A_long y, A_long left, A_long right, Pixel* in,
                  Pixel* out) {
    // The index counts from the left edge, as in and out already point at that pixel, while the
    // callback is given the world's column: with left 100, index 3 is column 103.
    const auto call = [&](std::ptrdiff_t i) {
        return pix_fn(refcon, static_cast<A_long>(left + i), y, in + i, out + i);
    };
    const std::ptrdiff_t count = std::ptrdiff_t{right} - left;
    std::ptrdiff_t i = 0;
    // Continues only while four whole pixels remain. For 10 pixels it runs at 0 and 4, and the
    // loop below takes 8 and 9; an empty range enters neither.
    for (; i + 3 < count; i += 4) {
        if (const PF_Err err = call(i); err != PF_Err_NONE) return err;
        if (const PF_Err err = call(i + 1); err != PF_Err_NONE) return err;
        if (const PF_Err err = call(i + 2); err != PF_Err_NONE) return err;
        if (const PF_Err err = call(i + 3); err != PF_Err_NONE) return err;
    }
    for (; i < count; ++i) {
        if (const PF_Err err = call(i); err != PF_Err_NONE) return err;
    }
    return PF_Err_NONE;
}

template <typename Pixel, typename Callback>
void IterateBand(CommandContext* context, IterateRun* run, const PF_EffectWorld* src,
                 const PF_EffectWorld* dst, A_long left, A_long right, A_long top, A_long bottom,
                 void* refcon, Callback pix_fn) {
    // Callbacks made from this thread belong to the same command.
    ContextScope scope(context);
    // The try block surrounds the whole band because an exception leaving a thread's function
    // would end the process.
    try {
        for (A_long y = top; y < bottom; ++y) {
            // Both flags are looked at once per row, not per pixel, so a stop or cancel takes
            // effect after at most one more row on each thread. A cancel that arrives during a
            // band's last row is not noticed by that band.
            if (run->stopped()) {
                return;
            }
            if (run->cancelled()) {
                run->Fail(PF_Interrupt_CANCEL);
                return;
            }
            const PF_Err err =
                IterateRow(pix_fn, refcon, y, left, right, RowStart<Pixel>(*src, y, left),
                           RowStart<Pixel>(*dst, y, left));
            if (err != PF_Err_NONE) {
                run->Fail(err);
                return;
            }
            run->RowDone();
        }
    } catch (...) {
        // A C callback must not throw; a real host would not survive it.
        context->NoteProblem("an exception escaped an iterate callback");
        run->Fail(PF_Err_INTERNAL_STRUCT_DAMAGED);
    }
}

template <typename Pixel, typename Callback>
PF_Err Iterate(PF_InData* in_data, A_long progress_base, A_long progress_final, PF_EffectWorld* src,
               const PF_Rect* area, void* refcon, Callback pix_fn, PF_EffectWorld* dst) {
    CommandContext* context =
        in_data != nullptr ? CommandContext::FromEffectRef(in_data->effect_ref) : nullptr;
    if (context == nullptr) {
        // Without a context from the input record, the problem can only be noted on the command
        // this thread is running, if there is one.
        if (CommandContext* current = CommandContext::Current()) {
            current->NoteProblem("iterate without the command's input record");
        }
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    const char* depth_name = DepthName(PixelTraits<Pixel>::kDepth);
    if (dst == nullptr || src == nullptr || pix_fn == nullptr) {
        context->NoteProblem(std::string(depth_name) +
                             " iterate without a source, a destination or a callback");
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    if (!DepthMatches<Pixel>(*dst) || !DepthMatches<Pixel>(*src)) {
        context->NoteProblem(std::string(depth_name) + " iterate over a world of another depth");
        return PF_Err_BAD_CALLBACK_PARAM;
    }

    // The area, clipped to the destination.
    A_long left = 0;
    A_long top = 0;
    A_long right = dst->width;
    A_long bottom = dst->height;
    if (area != nullptr) {
        // The area can only shrink the destination's bounds. On a 40 by 30 world, an area with
        // left -5, right 50, top 0 and bottom 20 becomes columns 0 to 40 and rows 0 to 20.
        left = std::max(left, area->left);
        top = std::max(top, area->top);
        right = std::min(right, area->right);
        bottom = std::min(bottom, area->bottom);
    }
    // An area wholly outside the destination gives a negative difference, which counts as empty.
    const A_long rows = std::max<A_long>(0, bottom - top);
    const A_long columns = std::max<A_long>(0, right - left);
    // The clipped left and top are never negative, so comparing the far edges suffices. A source
    // smaller than the destination is accepted if the area fits inside it, and an empty area needs
    // no source pixels at all.
    if (rows > 0 && columns > 0 && (src->width < right || src->height < bottom)) {
        context->NoteProblem(std::string(depth_name) +
                             " iterate whose source does not cover the area");
        return PF_Err_BAD_CALLBACK_PARAM;
    }

    RenderControl& control = RenderControlOf(context->host());
    // Calls refused by the checks above are not counted; calls with an empty area are, with 0
    // recorded as their thread count.
    control.iterateCalls.fetch_add(1);
    IterateRun run(control, progress_base, progress_final, std::max<A_long>(rows, 1));
    if (rows == 0 || columns == 0) {
        control.lastIterateThreads.store(0);
        run.Finish();
        return PF_Err_NONE;
    }

    // Contiguous bands of whole rows, one per thread; the calling thread
    // takes the first.
    const int threads = std::min<int>(IterateThreadCount(control.threads.load()), rows);
    control.lastIterateThreads.store(threads);
    const auto band_top = [&](int band) {
        // Each band ends where the next begins, so no row is skipped or done twice. Ten rows on
        // four threads start at 0, 2, 5 and 7 and end at 10, making bands of 2, 3, 2 and 3 rows.
        return static_cast<A_long>(top + std::int64_t{rows} * band / threads);
    };
    std::vector<std::thread> workers;
    std::vector<int> inline_bands;
    // Room for every worker is set aside first, so adding one never has to move threads that are
    // already running.
    workers.reserve(threads - 1);
    for (int band = 1; band < threads; ++band) {
        try {
            workers.emplace_back(IterateBand<Pixel, Callback>, context, &run, src, dst, left, right,
                                 band_top(band), band_top(band + 1), refcon, pix_fn);
        } catch (const std::system_error&) {
            // Out of threads: this thread takes the band after its own.
            inline_bands.push_back(band);
        }
    }
    IterateBand<Pixel>(context, &run, src, dst, left, right, band_top(0), band_top(1), refcon,
                       pix_fn);
    for (int band : inline_bands) {
        IterateBand<Pixel>(context, &run, src, dst, left, right, band_top(band), band_top(band + 1),
                           refcon, pix_fn);
    }
    // The workers hold pointers to run and to the caller's worlds, so none may outlive this call.
    // Joining also makes their recorded errors visible to the read below.
    for (std::thread& worker : workers) {
        worker.join();
    }

    const PF_Err result = run.result();
    if (result == PF_Err_NONE) {
        run.Finish();
    }
    return result;
}

// The pixel type is named here and the callback type deduced, which ties each suite slot to the
// depth its callback expects.
PF_Err Iterate8(PF_InData* in_data, A_long progress_base, A_long progress_final,
                PF_EffectWorld* src, const PF_Rect* area, void* refcon, PF_IteratePixel8Func pix_fn,
                PF_EffectWorld* dst) {
    return Iterate<PF_Pixel>(in_data, progress_base, progress_final, src, area, refcon, pix_fn,
                             dst);
}

PF_Err Iterate16(PF_InData* in_data, A_long progress_base, A_long progress_final,
                 PF_EffectWorld* src, const PF_Rect* area, void* refcon,
                 PF_IteratePixel16Func pix_fn, PF_EffectWorld* dst) {
    return Iterate<PF_Pixel16>(in_data, progress_base, progress_final, src, area, refcon, pix_fn,
                               dst);
}

PF_Err IterateFloat(PF_InData* in_data, A_long progress_base, A_long progress_final,
                    PF_EffectWorld* src, const PF_Rect* area, void* refcon,
                    PF_IteratePixelFloatFunc pix_fn, PF_EffectWorld* dst) {
    return Iterate<PF_PixelFloat>(in_data, progress_base, progress_final, src, area, refcon, pix_fn,
                                  dst);
}

// Only the plain iterate of each depth is served.
PF_Iterate8Suite2 MakeIterate8Suite() {
    // Starts with every slot null, so each slot must be named below, either as unserved or as the
    // served one.
    PF_Iterate8Suite2 suite{};
    FillUnserved<kPFIterate8Suite, PF_Err_INVALID_CALLBACK>(suite.iterate_origin, suite.iterate_lut,
                                                            suite.iterate_origin_non_clip_src,
                                                            suite.iterate_generic);
    suite.iterate = &Guarded<&Iterate8>::Call;
    return suite;
}

PF_iterate16Suite2 MakeIterate16Suite() {
    PF_iterate16Suite2 suite{};
    FillUnserved<kPFIterate16Suite, PF_Err_INVALID_CALLBACK>(suite.iterate_origin,
                                                             suite.iterate_origin_non_clip_src);
    suite.iterate = &Guarded<&Iterate16>::Call;
    return suite;
}

PF_iterateFloatSuite1 MakeIterateFloatSuite() {
    PF_iterateFloatSuite1 suite{};
    FillUnserved<kPFIterateFloatSuite, PF_Err_INVALID_CALLBACK>(suite.iterate_origin,
                                                                suite.iterate_origin_non_clip_src);
    suite.iterate = &Guarded<&IterateFloat>::Call;
    return suite;
}

}  // namespace

const PF_Iterate8Suite2* Iterate8Suite() {
    // Built once, on first use, even when several threads ask together. The address stays valid
    // for the life of the program, and every Host is given the same table.
    static const PF_Iterate8Suite2 suite = MakeIterate8Suite();
    return &suite;
}

const PF_iterate16Suite2* Iterate16Suite() {
    static const PF_iterate16Suite2 suite = MakeIterate16Suite();
    return &suite;
}

const PF_iterateFloatSuite1* IterateFloatSuite() {
    static const PF_iterateFloatSuite1 suite = MakeIterateFloatSuite();
    return &suite;
}

// A positive request is taken as it is, even above the number of cores; Iterate then limits it to
// the row count. Zero and negative values mean one thread per core.
int IterateThreadCount(int requested) {
    if (requested > 0) {
        return requested;
    }
    // hardware_concurrency may return 0 when the count cannot be determined, hence the minimum of
    // 1.
    return std::max(1u, std::thread::hardware_concurrency());
}

void InstallIterateSuites(Host& host) {
    host.suites().Provide(kPFIterate8Suite, kPFIterate8SuiteVersion2, Iterate8Suite());
    host.suites().Provide(kPFIterate16Suite, kPFIterate16SuiteVersion2, Iterate16Suite());
    host.suites().Provide(kPFIterateFloatSuite, kPFIterateFloatSuiteVersion1, IterateFloatSuite());
}

}  // namespace vexa::host
