/*
 * Renders one frame of a layer through the host and cuts the picture down to what the effect
 * reports it rendered. RenderFrame works out the output area, splits it into tiles for smart
 * rendering, runs the host, turns failures into CliError and returns the picture with its place in
 * the output. The helpers before it serve callers that work in a frame's coordinates while the
 * layer covers another window: RegionInLayer moves a typed region over, and ShiftedPoints moves
 * the point controls for as long as it lives. Rectangles throughout include their left and top
 * edges and exclude the right and bottom ones.
 */
#include "frame_render.h"

#include <algorithm>
#include <limits>

#include "cli_error.h"
#include "error_codes.h"
#include "host_error.h"
#include "keyframes.h"
#include "render.h"
#include "render_control.h"
#include "text.h"

namespace vexa::cli {
namespace {

PF_RationalScale HostScale(const Ratio& ratio) {
    return PF_RationalScale{A_long(ratio.num), A_u_long(ratio.den)};
}

std::string RectText(const Rect& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
           "," + std::to_string(r.bottom);
}

}  // namespace

// Each axis has its own ratio, so width and height may shrink differently.
LayerSize DownsampledSize(long long width, long long height, const Downsample& downsample) {
    return LayerSize{host::DownsampledSize(A_long(width), HostScale(downsample.x)),
                     host::DownsampledSize(A_long(height), HostScale(downsample.y))};
}

bool FrameTimeFits(long frame, const FrameRate& rate) {
    // Frames and steps are both bounded far below 2^31, so the product
    // fits 64 bits.
    // Frames before 0 are times before 0, which the host's signed time
    // holds as well.
    const long long ticks = (long long)frame * rate.step;
    // The limits are symmetric, so a time that fits still fits when negated. Frame 1000 at a step
    // of 1001 is 1,001,000 ticks, well inside.
    return frame >= -kMaxFrame && frame <= kMaxFrame &&
           ticks >= -(long long)std::numeric_limits<A_long>::max() &&
           ticks <= std::numeric_limits<A_long>::max();
}

// Multiplying before dividing spreads the remainder, and a tile's right edge uses the same formula
// as its neighbour's left, so tiles neither overlap nor leave gaps. A width of 10 in 3 tiles has
// edges at 0, 3, 6 and 10.
Rect TileRect(const Rect& rect, int count, int i, int j) {
    const long long width = rect.right - rect.left;
    const long long height = rect.bottom - rect.top;
    return Rect{rect.left + width * i / count, rect.top + height * j / count,
                rect.left + width * (i + 1) / count, rect.top + height * (j + 1) / count};
}

Rect RegionInLayer(const Rect& region, const std::string& typed, long long dx, long long dy,
                   const LayerSize& size) {
    // Adding dx and dy goes from the frame's coordinates to the layer's; the message below
    // subtracts them again.
    const Rect shifted{region.left + dx, region.top + dy, region.right + dx, region.bottom + dy};
    // Some overlap is enough, and merely touching an edge is not. The result is returned
    // unclipped; RenderFrame does the clipping.
    if (std::max<long long>(0, shifted.left) < std::min(shifted.right, size.width) &&
        std::max<long long>(0, shifted.top) < std::min(shifted.bottom, size.height)) {
        return shifted;
    }
    // Both in the frame's pixels, where the region was typed.
    const std::string layer =
        dx == 0 && dy == 0
            ? "the " + std::to_string(size.width) + "x" + std::to_string(size.height) +
                  " output layer"
            : "the output's data window " +
                  RectText(Rect{-dx, -dy, size.width - dx, size.height - dy}) + " (L,T,R,B)";
    throw CliError(ExitCode::kUsage, "--region " + typed + " lies outside " + layer);
}

// Moves all point controls or none. New values are gathered first and written after the loop, so a
// point that does not fit leaves the store untouched and sets origin_ instead. The store is held
// by reference and has to outlive this object.
ShiftedPoints::ShiftedPoints(host::ParamStore& store, long long dx, long long dy,
                             long long scaledDx, long long scaledDy)
    : store_(store) {
    if (dx == 0 && dy == 0) return;
    // Whole pixels in 16.16 fixed point.
    constexpr long long kOne = 1 << 16;
    // A signed 16.16 value ends just below 32768 pixels: a point at 30000 moved by 5000 does not
    // fit. The sum is made in 64 bits so that it can be tested before narrowing.
    const auto fits = [](long long v) {
        return v >= std::numeric_limits<PF_Fixed>::min() &&
               v <= std::numeric_limits<PF_Fixed>::max();
    };
    std::vector<std::pair<int, PF_ParamDefUnion>> shifted;
    std::vector<std::pair<int, PF_ParamDefUnion>> saved;
    for (const host::ParamEntry& entry : store.Entries()) {
        if (entry.def.param_type != PF_Param_POINT) continue;
        const long long x = (long long)entry.def.u.td.x_value + dx * kOne;
        const long long y = (long long)entry.def.u.td.y_value + dy * kOne;
        if (!fits(x) || !fits(y)) {
            // The frame's centre, where "Grid Center" lies by default, is
            // as far from the layer as the frame is: the effect takes the
            // layer's place from the output origin instead, and the
            // points stay as given.
            const auto isLong = [](long long v) {
                return v >= std::numeric_limits<A_long>::min() &&
                       v <= std::numeric_limits<A_long>::max();
            };
            if (!isLong(-scaledDx) || !isLong(-scaledDy)) {
                throw CliError(ExitCode::kUsage, Quoted(entry.name()) +
                                                     " lies too far outside the " +
                                                     "image's data window for the host's points");
            }
            // The negated offset is in downsampled pixels, unlike dx and dy, which are in the
            // layer's full-size pixels as the points are.
            origin_ = PF_Point{A_long(-scaledDx), A_long(-scaledDy)};
            return;
        }
        PF_ParamDefUnion value = entry.def.u;
        value.td.x_value = PF_Fixed(x);
        value.td.y_value = PF_Fixed(y);
        // The whole union is kept, not just x and y, because SetValue takes a complete value.
        saved.emplace_back(int(entry.position), entry.def.u);
        shifted.emplace_back(int(entry.position), value);
    }
    saved_ = std::move(saved);
    for (const auto& [position, value] : shifted) store.SetValue(position, value);
}

// Puts back the values read at construction, overwriting changes made to those points since.
// Nothing was saved if the offset was zero or the origin was used, so then this does nothing.
ShiftedPoints::~ShiftedPoints() {
    for (const auto& [position, value] : saved_) store_.SetValue(position, value);
}

RenderedFrame RenderFrame(host::Host& host, const World& layer, const FrameSpec& spec,
                          const std::function<void()>& stepDone) {
    const LayerSize size = DownsampledSize(layer.width(), layer.height(), spec.downsample);
    // What the effect will render: the request clipped to the layer, as the
    // smart pre-render clips it.
    Rect area{0, 0, size.width, size.height};
    if (spec.region) {
        // A region of -10,0,50,50 on a 40x40 output becomes 0,0,40,40.
        area = Rect{
            std::max<long long>(0, spec.region->left), std::max<long long>(0, spec.region->top),
            std::min(spec.region->right, size.width), std::min(spec.region->bottom, size.height)};
        if (area.left >= area.right || area.top >= area.bottom) {
            throw CliError(ExitCode::kUsage, "--region " + RectText(*spec.region) +
                                                 " lies outside the " + std::to_string(size.width) +
                                                 "x" + std::to_string(size.height) +
                                                 " output layer");
        }
    }
    // Zero or a negative count means one tile.
    const int tiles = std::max(1, spec.tiles);
    // With more tiles than pixels along a side, TileRect would return empty rectangles.
    if (tiles > area.right - area.left || tiles > area.bottom - area.top) {
        throw CliError(ExitCode::kUsage, "--tiles " + std::to_string(tiles) + " needs at least " +
                                             std::to_string(tiles) +
                                             " pixels each way; the area is " +
                                             std::to_string(area.right - area.left) + "x" +
                                             std::to_string(area.bottom - area.top));
    }

    // The frame is rendered straight into the picture of the area.
    World picture(A_long(area.right - area.left), A_long(area.bottom - area.top), layer.depth());
    host::RenderJob job;
    // The job holds plain pointers, so the layer and the picture must stay in place until the
    // render call returns; the picture is moved from only after that.
    job.layer = &layer;
    job.target = &picture;
    // Pixel 0,0 of the picture is this position in the output.
    job.targetX = A_long(area.left);
    job.targetY = A_long(area.top);
    job.downsampleX = HostScale(spec.downsample.x);
    job.downsampleY = HostScale(spec.downsample.y);
    job.outputOriginX = spec.outputOrigin.h;
    job.outputOriginY = spec.outputOrigin.v;
    // Has to pass before the time is computed below, since it is what makes the narrowing to
    // A_long lossless.
    if (!FrameTimeFits(spec.frame, spec.rate)) {
        throw CliError(ExitCode::kUsage, "frame " + std::to_string(spec.frame) +
                                             " lies beyond the host's time range at this --fps");
    }
    job.currentTime = A_long((long long)spec.frame * spec.rate.step);
    job.timeStep = A_long(spec.rate.step);
    job.timeScale = A_u_long(spec.rate.scale);
    // Requests go row by row, tiles squared in number. A classic render gets none and draws the
    // area in one go, so there the tile count matters only for the size check above.
    if (spec.smart) {
        for (int j = 0; j < tiles; ++j) {
            for (int i = 0; i < tiles; ++i) {
                const Rect t = TileRect(area, tiles, i, j);
                job.requests.push_back(
                    PF_LRect{A_long(t.left), A_long(t.top), A_long(t.right), A_long(t.bottom)});
            }
        }
    }

    host::RenderControl& control = host::RenderControlOf(host);
    control.threads = spec.threads;
    // Each iterate reaching its final row is one request done. The hook
    // refers to this call's locals, so it is removed on every way out.
    control.progress = [&](A_long current, A_long final) {
        if (spec.smart && current == final) stepDone();
    };
    struct ProgressHook {
        host::RenderControl& control;
        ~ProgressHook() { control.progress = nullptr; }
    } hook{control};
    host::RenderOutcome outcome;
    try {
        // Two kinds of failure: the host's own arrives as an exception, the effect's as a code in
        // the outcome, examined further down.
        outcome = spec.smart ? host::RenderSmart(host, job) : host::RenderClassic(host, job);
    } catch (const host::HostError& e) {
        throw CliError(ExitCode::kRender, std::string("the host could not render: ") + e.what());
    }
    // A classic render counts as a single step, reported here before the outcome is checked, so
    // even a failed one counts.
    if (!spec.smart) stepDone();
    // The same answer whether the effect or the host ran short.
    if (outcome.err == PF_Err_OUT_OF_MEMORY || outcome.host_out_of_memory()) {
        throw CliError(ExitCode::kTooLarge,
                       "out of memory while rendering frame " + std::to_string(spec.frame));
    }
    if (outcome.err != PF_Err_NONE) {
        throw CliError(ExitCode::kRender,
                       "the effect's render failed with error " + DescribeErrorCode(outcome.err));
    }

    // The output is what the effect reported it rendered of the area: the
    // union of the result rectangles of the smart requests, or the whole
    // classic frame.
    Rect result = area;
    // Without any reported rectangles the whole area stands as the result.
    if (spec.smart && !outcome.resultRects.empty()) {
        // Starts inside out so that the first rectangle replaces every edge. If all of them are
        // empty it stays that way, and the check after the clipping throws.
        result = Rect{std::numeric_limits<long long>::max(), std::numeric_limits<long long>::max(),
                      std::numeric_limits<long long>::min(), std::numeric_limits<long long>::min()};
        for (const PF_LRect& r : outcome.resultRects) {
            // An empty rectangle still has coordinates, which would stretch the union over pixels
            // nobody rendered.
            if (r.left >= r.right || r.top >= r.bottom) continue;
            result.left = std::min<long long>(result.left, r.left);
            result.top = std::min<long long>(result.top, r.top);
            result.right = std::max<long long>(result.right, r.right);
            result.bottom = std::max<long long>(result.bottom, r.bottom);
        }
        // An effect may report more than was asked for, but the picture holds only the area.
        result = Rect{std::max(result.left, area.left), std::max(result.top, area.top),
                      std::min(result.right, area.right), std::min(result.bottom, area.bottom)};
        if (result.left >= result.right || result.top >= result.bottom) {
            throw CliError(ExitCode::kRender,
                           "the effect rendered nothing of the request " + RectText(area));
        }
    }
    RenderedFrame frame;
    // Stays in output coordinates, unlike the copy below, which is in the picture's own.
    frame.rect = result;
    const bool whole = result.left == area.left && result.top == area.top &&
                       result.right == area.right && result.bottom == area.bottom;
    // A full result is moved, which saves copying the pixels. Otherwise the area's corner is
    // subtracted: with the area starting at 100, a result from 120 to 150 is columns 20 to 50 of
    // the picture.
    frame.picture = whole
                        ? std::move(picture)
                        : picture.Copy(PF_LRect{
                              A_long(result.left - area.left), A_long(result.top - area.top),
                              A_long(result.right - area.left), A_long(result.bottom - area.top)});
    return frame;
}

}  // namespace vexa::cli
