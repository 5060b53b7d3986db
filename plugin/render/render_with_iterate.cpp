#include "render/render_with_iterate.h"

#include <cstddef>
#include <cstdint>
#include <new>

#include "entry/suite_cache.h"
#include "render/pixel_adapters.h"
#include "render/shade_plan.h"
#include "shading/flat_run.h"

namespace vexa::plugin {

namespace {

// The destination's pixel format, asked of the world suite directly: the
// suite is optional, and without it (or when the query fails) the render
// falls back to 8-bit.
PF_PixelFormat DestinationFormat(const SPBasicSuite& basic, const PF_EffectWorld* dst) {
    PF_PixelFormat format = PF_PixelFormat_ARGB32;
    const void* suite = nullptr;
    // Only the pointer tells whether the host has the suite.
    basic.AcquireSuite(kPFWorldSuite, kPFWorldSuiteVersion2, &suite);
    if (suite != nullptr) {
        // A failed query leaves the format as it was.
        static_cast<const PF_WorldSuite2*>(suite)->PF_GetPixelFormat(dst, &format);
        basic.ReleaseSuite(kPFWorldSuite, kPFWorldSuiteVersion2);
    }
    return format;
}

// The bytes a world's pixels take, from the lowest address to one past the
// highest (rows may run either way); empty for a world without pixels.
struct ByteSpan {
    std::uintptr_t begin;
    std::uintptr_t end;
};

ByteSpan PixelBytes(const PF_EffectWorld& world, std::size_t pixelBytes) {
    if (world.data == nullptr || world.width <= 0 || world.height <= 0) return ByteSpan{0, 0};
    const auto first = reinterpret_cast<std::uintptr_t>(world.data);
    const std::ptrdiff_t lastRow =
        static_cast<std::ptrdiff_t>(world.height - 1) * static_cast<std::ptrdiff_t>(world.rowbytes);
    const std::uintptr_t rowLength = static_cast<std::uintptr_t>(world.width) * pixelBytes;
    return lastRow < 0 ? ByteSpan{first - static_cast<std::uintptr_t>(-lastRow), first + rowLength}
                       : ByteSpan{first, first + static_cast<std::uintptr_t>(lastRow) + rowLength};
}

bool Overlap(ByteSpan a, ByteSpan b) {
    return a.begin < a.end && b.begin < b.end && a.begin < b.end && b.begin < a.end;
}

}  // namespace

RowAccess AccessAhead(const PixelSource& source, const PF_EffectWorld* src,
                      const PF_EffectWorld* dst, std::size_t pixelBytes) {
    if (dst == nullptr) return RowAccess{};
    const ByteSpan output = PixelBytes(*dst, pixelBytes);
    if (output.begin == output.end) return RowAccess{};
    RowAccess access{reinterpret_cast<char*>(dst->data), dst->rowbytes, nullptr, 0, 0, 0};
    if (source.useSourceWorld != 0) {
        if (source.sourceWorld != nullptr &&
            Overlap(PixelBytes(*source.sourceWorld, pixelBytes), output)) {
            return RowAccess{};
        }
        return access;
    }
    if (src == nullptr || src->data == nullptr || Overlap(PixelBytes(*src, pixelBytes), output)) {
        return RowAccess{};
    }
    access.src = reinterpret_cast<const char*>(src->data);
    access.srcRowbytes = src->rowbytes;
    access.srcWidth = src->width;
    access.srcHeight = src->height;
    return access;
}

std::unique_ptr<std::atomic<std::uint64_t>[]> AllocateRowRuns(const PF_EffectWorld& dst) {
    const std::size_t rows = dst.height > 0 ? static_cast<std::size_t>(dst.height) : 0;
    // Value-initialised: every row starts with no stretch.
    return std::unique_ptr<std::atomic<std::uint64_t>[]>(new (std::nothrow)
                                                             std::atomic<std::uint64_t>[rows]());
}

PF_Err RenderWithIterate(PF_InData* inData, const RenderSettings& settings,
                         const PixelSource& source, std::atomic<std::uint64_t>* rowRuns,
                         PF_EffectWorld* src, PF_EffectWorld* dst) {
    SuiteCache suites(inData->pica_basicP);
    const A_long progressFinal = dst->height;
    const PF_PixelFormat format = DestinationFormat(*inData->pica_basicP, dst);
    const bool eightBit = format != PF_PixelFormat_ARGB128 && format != PF_PixelFormat_ARGB64;

    // Worked out once for the whole render, from settings that stay as they
    // are until the iterate returns.
    ShadePlan plan;
    PrepareShadePlan(settings, eightBit, std::int64_t{dst->width} * std::int64_t{dst->height},
                     &plan);
    // Stretches stand for a colour alone, which a Hex flat fill is only when
    // it ignores the neighbour.
    RowRuns runs{nullptr, 0, 0};
    if (rowRuns != nullptr && (settings.geometry != kHex || plan.hexInterior) &&
        FlatRunsWorthSeeking(settings, plan.runSearch, dst->width, dst->height)) {
        runs = RowRuns{rowRuns, static_cast<std::uint32_t>(dst->height), dst->width - 1};
    }
    const std::size_t pixelBytes = format == PF_PixelFormat_ARGB128  ? sizeof(PF_PixelFloat)
                                   : format == PF_PixelFormat_ARGB64 ? sizeof(PF_Pixel16)
                                                                     : sizeof(PF_Pixel);
    // The suites take a mutable reference constant; the adapters only read it.
    const RowAccess ahead = AccessAhead(source, src, dst, pixelBytes);
    IterateContext context = MakeIterateContext(settings, source, &plan, runs, ahead);

    switch (format) {
        case PF_PixelFormat_ARGB128: {
            const auto* iterate = suites.Get<PF_iterateFloatSuite1>(kPFIterateFloatSuite,
                                                                    kPFIterateFloatSuiteVersion1);
            return iterate->iterate(inData, 0, progressFinal, src, nullptr, &context,
                                    &PixelAdapterFloat, dst);
        }
        case PF_PixelFormat_ARGB64: {
            const auto* iterate =
                suites.Get<PF_iterate16Suite2>(kPFIterate16Suite, kPFIterate16SuiteVersion2);
            return iterate->iterate(inData, 0, progressFinal, src, nullptr, &context,
                                    &PixelAdapter16, dst);
        }
        default: {
            const auto* iterate =
                suites.Get<PF_Iterate8Suite2>(kPFIterate8Suite, kPFIterate8SuiteVersion2);
            return iterate->iterate(inData, 0, progressFinal, src, nullptr, &context,
                                    &PixelAdapter8, dst);
        }
    }
}

}  // namespace vexa::plugin
