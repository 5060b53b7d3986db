// What one iterate hands its pixel adapters as the reference constant: the
// render's settings, where the input pixels come from, the plan worked out
// for the render, and the rows' records of stretches of flat pixels. Nothing
// in it changes while the iterate runs but those records.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "entry/host_api.h"
#include "settings/render_settings.h"

namespace vexa::plugin {

struct ShadePlan;

// Where the input pixels come from. Zero-filled: from the iterate itself.
struct PixelSource {
    // Non-zero: each input pixel is looked up in sourceWorld, and the pixel
    // the iterate passes is never read.
    std::int32_t useSourceWorld;
    const PF_LayerDef* sourceWorld;  // not owned; null reads as transparent
    std::int32_t sourceOffsetX;      // output position of sourceWorld's first pixel
    std::int32_t sourceOffsetY;
    // How much of sourceWorld may be read: never negative, never more than
    // the world holds, 0 without a world.
    std::int32_t sourceWidth;
    std::int32_t sourceHeight;
};

// The stretch of flat pixels found last on each output row
// (shading/flat_run.h), so that the pixels after the first one of a stretch
// skip the lattice. Packed so that one load reads a row's record whole: bits
// 0-31 the first pixel's x negated (so that x plus them is the offset into
// the stretch, one addition), 32-60 the length (0: none), 61-62 the colour,
// and bit 63 set while the stretch's pixels still wait to be shaded, clear
// when they are in the output world already (RowAccess). Read as a signed
// number, the high word of a stretch shaded ahead is its length and that of
// any other stretch is negative, so the host's calls for pixels shaded
// ahead take one comparison. The threads share the records; a row is
// normally shaded by one thread, and a row shaded by two costs only searches
// and pixels written twice with the same bytes, since a stretch is a fact
// about the lattice, not about the thread that found it.
struct RowRuns {
    std::atomic<std::uint64_t>* rows;  // one per output row; null: no stretches are used
    std::uint32_t rowCount;
    std::int32_t lastColumn;  // the output world's last x: no stretch reaches past it
};

constexpr int kRunLengthShift = 32;
constexpr std::uint64_t kRunLengthMask = (std::uint64_t{1} << 29) - 1;
constexpr int kRunColorShift = 61;
constexpr std::uint64_t kRunNotShaded = std::uint64_t{1} << 63;

// Pixels first to first + length - 1 are in the output world already.
inline std::uint64_t ShadedAheadRecord(std::int32_t first, std::uint64_t length) {
    return (0u - static_cast<std::uint32_t>(first)) | (length << kRunLengthShift);
}

// Pixels first to first + length - 1 are flat, of colour `color`.
inline std::uint64_t StretchRecord(std::int32_t first, std::uint64_t length, std::int32_t color) {
    return (0u - static_cast<std::uint32_t>(first)) | (length << kRunLengthShift) |
           (static_cast<std::uint64_t>(color) << kRunColorShift) | kRunNotShaded;
}

inline bool IsShadedAhead(std::uint64_t record) { return (record & kRunNotShaded) == 0; }

// Pixel x's offset into the record's stretch, as an unsigned value: pixels
// before the first are beyond the last.
inline std::uint32_t OffsetInRecord(std::int32_t x, std::uint64_t record) {
    return static_cast<std::uint32_t>(x) + static_cast<std::uint32_t>(record);
}

// The worlds the iterate runs over, when the adapters may shade a whole
// stretch of a row at once, as soon as they find it, and let the host's
// later calls for its pixels return at once. Only where what a pixel writes
// can change no input a later pixel reads: the input world (a source world,
// or the iterate's own source world) and the output world do not meet
// (AccessAhead). `dst` null: every pixel is shaded when the host passes it.
// The adapters use it only when the host's pixel addresses are these
// worlds' own.
struct RowAccess {
    char* dst;  // the output world's first pixel
    std::ptrdiff_t dstRowbytes;
    const char* src;  // the iterate's source world; null when the inputs come from sourceWorld
    std::ptrdiff_t srcRowbytes;
    std::int32_t srcWidth;  // how much of src the iterate may read
    std::int32_t srcHeight;
};

// The source world as the adapters read it: PixelSource with its sizes
// clamped and widened once, so that a pixel costs two unsigned comparisons
// and one address.
struct SourceView {
    bool fromWorld;    // useSourceWorld
    const char* data;  // the world's first pixel; null without a world
    std::ptrdiff_t rowbytes;
    std::int64_t offsetX;  // output position of data's pixel
    std::int64_t offsetY;
    std::uint64_t columns;  // how much may be read, 0 without a world
    std::uint64_t rows;
};

inline SourceView ViewOf(const PixelSource& source) {
    SourceView view{source.useSourceWorld != 0, nullptr, 0, source.sourceOffsetX,
                    source.sourceOffsetY,       0,       0};
    if (view.fromWorld && source.sourceWorld != nullptr) {
        view.data = reinterpret_cast<const char*>(source.sourceWorld->data);
        view.rowbytes = source.sourceWorld->rowbytes;
        view.columns = source.sourceWidth > 0 ? static_cast<std::uint64_t>(source.sourceWidth) : 0;
        view.rows = source.sourceHeight > 0 ? static_cast<std::uint64_t>(source.sourceHeight) : 0;
    }
    return view;
}

// A copy of the settings rather than a pointer to them: each pixel then
// reaches the settings, the source and the plan through one address.
struct IterateContext {
    RenderSettings settings;
    SourceView source;
    // What the render worked out once so that most pixels skip most of the
    // per-pixel chain, with the same results. Null: every pixel takes the
    // whole chain.
    const ShadePlan* shadePlan;
    RowRuns runs;
    RowAccess ahead;
};

inline IterateContext MakeIterateContext(const RenderSettings& settings, const PixelSource& source,
                                         const ShadePlan* plan, RowRuns runs,
                                         RowAccess ahead = RowAccess{}) {
    return IterateContext{settings, ViewOf(source), plan, runs, ahead};
}

}  // namespace vexa::plugin
