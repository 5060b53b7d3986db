// The classic render path and what both paths share.
#include "render.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "host_error.h"
#include "render_internal.h"

namespace vexa::host {

// True when there are no reports at all. It does not look at err, so a caller must check that
// separately.
bool RenderOutcome::clean() const {
    return std::all_of(reports.begin(), reports.end(),
                       [](const CommandReport& report) { return report.clean(); });
}

bool RenderOutcome::host_out_of_memory() const {
    return std::any_of(reports.begin(), reports.end(),
                       [](const CommandReport& report) { return report.hostOutOfMemory; });
}

std::string RenderOutcome::Problems() const {
    std::string text;
    for (const CommandReport& report : reports) text += report.ToString();
    return text;
}

// Rounds to the nearest pixel, with a half going up: 101 pixels at 1/2 give 50.5 + 0.5, so 51. A
// zero denominator counts as 1.
A_long DownsampledSize(A_long size, const PF_RationalScale& factor) {
    const double den = factor.den == 0 ? 1.0 : static_cast<double>(factor.den);
    const double scaled = static_cast<double>(factor.num) * size / den + 0.5;
    // Converting a double beyond the integer's range is undefined, so oversized results stop at
    // the largest A_long.
    if (!(scaled < static_cast<double>(std::numeric_limits<A_long>::max()))) {
        return std::numeric_limits<A_long>::max();
    }
    // A frame is never smaller than one pixel, even for a layer of size 0.
    return std::max<A_long>(1, static_cast<A_long>(scaled));
}

World DownsampleLayer(const World& layer, const PF_RationalScale& downsample_x,
                      const PF_RationalScale& downsample_y) {
    if (downsample_x.num <= 0 || downsample_y.num <= 0) {
        throw HostError("a downsampling factor must be positive");
    }
    // Compares numerator with denominator, so 2/2 is also full size. The result is a copy even
    // then, so the caller always owns separate pixels.
    const bool identity = downsample_x.num == static_cast<A_long>(downsample_x.den) &&
                          downsample_y.num == static_cast<A_long>(downsample_y.den);
    if (identity) return layer.Copy();

    World scaled(DownsampledSize(layer.width(), downsample_x),
                 DownsampledSize(layer.height(), downsample_y), layer.depth());
    // An empty layer still gives a world of at least 1 by 1, but there is no source pixel to copy
    // into it.
    if (layer.width() == 0 || layer.height() == 0) return scaled;
    // The source pixel under each new pixel's centre.
    const auto source = [](A_long i, const PF_RationalScale& factor, A_long size) {
        const double den = factor.den == 0 ? 1.0 : static_cast<double>(factor.den);
        const double at = std::floor((i + 0.5) * den / factor.num);
        // Rounding the size up can put the last centre past the edge. Five pixels at 1/2 become
        // three, reading source pixels 1, 3 and 5, and the 5 is held at 4.
        return static_cast<A_long>(std::min<double>(at, size - 1));
    };
    const std::size_t pixel_bytes = BytesPerPixel(layer.depth());
    for (A_long y = 0; y < scaled.height(); ++y) {
        const A_long sy = source(y, downsample_y, layer.height());
        for (A_long x = 0; x < scaled.width(); ++x) {
            const A_long sx = source(x, downsample_x, layer.width());
            std::memcpy(scaled.PixelAddress(x, y), layer.PixelAddress(sx, sy), pixel_bytes);
        }
    }
    return scaled;
}

namespace detail {

// Runs before any pixel work, so a bad job throws without sending a command or touching the
// target.
void CheckJob(const RenderJob& job) {
    if (job.layer == nullptr) throw HostError("a render needs an input layer");
    if (job.downsampleX.num <= 0 || job.downsampleY.num <= 0) {
        throw HostError("a downsampling factor must be positive");
    }
    // The frame is made in the layer's depth and goes to the target without conversion.
    if (job.target != nullptr && job.target->depth() != job.layer->depth()) {
        throw HostError("a render's target must have the layer's depth");
    }
}

// The result refers either to the job's layer or to own, so the caller must keep both alive while
// using it.
const World& FrameLayer(const Host& host, const RenderJob& job, World& own) {
    const bool identity = job.downsampleX.num == static_cast<A_long>(job.downsampleX.den) &&
                          job.downsampleY.num == static_cast<A_long>(job.downsampleY.den);
    // With checks on, even a full-size layer is copied, so the effect is not handed the caller's
    // own pixels.
    if (identity && !host.options().renderChecks) return *job.layer;
    own = DownsampleLayer(*job.layer, job.downsampleX, job.downsampleY);
    return own;
}

// The returned function holds a reference to job and must not outlive it; RenderClassic uses it
// only within its own call.
std::function<void(PF_InData&)> FrameInput(const RenderJob& job) {
    return [&job](PF_InData& in) {
        // Width, height and extent are those of the full-size layer, not of the downsampled world;
        // the effect gets the scale separately in downsample_x and downsample_y.
        in.width = job.layer->width();
        in.height = job.layer->height();
        in.extent_hint = PF_Rect{0, 0, in.width, in.height};
        in.downsample_x = job.downsampleX;
        in.downsample_y = job.downsampleY;
        in.current_time = job.currentTime;
        // Zero means not given: the value already in the input record stays.
        if (job.timeStep != 0) in.time_step = job.timeStep;
        if (job.timeScale != 0) in.time_scale = job.timeScale;
        in.output_origin_x = job.outputOriginX;
        in.output_origin_y = job.outputOriginY;
    };
}

}  // namespace detail

RenderOutcome RenderClassic(Host& host, const RenderJob& job) {
    detail::CheckJob(job);
    const bool checks = host.options().renderChecks;
    // Declared here because layer may refer to it until the end of the function.
    World scaled;
    const World& layer = detail::FrameLayer(host, job, scaled);

    // The effect renders the whole frame into one world: the target itself
    // when it is exactly that frame and the host's checks are off, else a
    // world of the host's.
    World* target = job.target;
    // CheckJob has already ensured equal depth, so position and size are all that is left to
    // compare.
    const bool in_place = !checks && target != nullptr && job.targetX == 0 && job.targetY == 0 &&
                          target->width() == layer.width() && target->height() == layer.height();
    World own;
    if (!in_place) {
        own = World(layer.width(), layer.height(), layer.depth());
        // Filled before the effect runs, so the output does not start out looking like a finished
        // frame.
        if (checks) own.FillSentinel();
    }
    World& output = in_place ? *target : own;

    RenderOutcome outcome;
    CommandRequest request;
    request.cmd = PF_Cmd_RENDER;
    request.inputLayer = layer.def();  // position 0 of the parameter array
    request.output = output.def();
    request.adjust_in_data = detail::FrameInput(job);
    CommandResult result = host.Send(request);
    outcome.err = result.err;
    outcome.reports.push_back(std::move(result.report));
    // Checked on the input as well as the output, since the effect has pointers to both. The
    // problem joins the report pushed just above.
    if (!layer.PaddingIntact() || !output.PaddingIntact()) {
        outcome.reports.back().problems.push_back("the render wrote past the end of a row");
    }
    if (target == nullptr) {
        // Without a target the frame was rendered into own, which can be moved out because output
        // is not used again.
        outcome.image = std::move(own);
    } else if (!in_place) {
        // The target is a window on the frame at targetX, targetY, so the offsets are negated: a
        // targetX of 10 pastes the frame at x -10. This happens whatever err holds, as does the
        // move above.
        target->Paste(own, -job.targetX, -job.targetY);
    }
    return outcome;
}

}  // namespace vexa::host
