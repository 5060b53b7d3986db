// One frame of the effect rendered through the stand-in host: the layer is
// handed to the host as the effect's input, the request goes through the
// smart pre-render and smart render (or the classic render command), and
// the output world comes back as a picture.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host.h"
#include "image.h"
#include "option_syntax.h"

namespace vexa::cli {

struct FrameSpec {
    bool smart = true;
    Downsample downsample;       // 1/1 unless given
    std::optional<Rect> region;  // a smart request rect, in output pixels
    int tiles = 1;               // the request split into tiles × tiles
    int threads = 0;             // 0: every core
    long frame = 0;
    FrameRate rate;               // 30 frames a second unless given
    PF_Point outputOrigin{0, 0};  // see ShiftedPoints
};

struct RenderedFrame {
    World picture;
    Rect rect;  // where the picture lies in output pixels
};

// The output size of a layer at a downsampling: each side scaled by its
// factor and rounded, at least 1, as the host sizes the downsampled layer.
LayerSize DownsampledSize(long long width, long long height, const Downsample& downsample);

// Whether the host's 32-bit time holds `frame` at `rate`.
bool FrameTimeFits(long frame, const FrameRate& rate);

// The bounds of tile (i, j) of `count` × `count` over `rect`: columns and
// rows split as evenly as whole pixels allow.
Rect TileRect(const Rect& rect, int count, int i, int j);

// While it lives, every point control lies (dx, dy) full-resolution layer
// pixels further on, and its value is restored after: points are given in
// the frame's pixels, and the layer the effect is handed may start
// elsewhere in the frame (an overscan data window). Where a point would
// leave the range the host's points hold (a data window tens of thousands
// of pixels from its frame), the points stay in the frame's pixels and
// the effect is told instead where its layer starts in them, by the
// input's output origin: (-scaledDx, -scaledDy), the shift at the
// downsampling. Throws CliError (kUsage) when even that cannot be told.
class ShiftedPoints {
public:
    ShiftedPoints(host::ParamStore& store, long long dx, long long dy, long long scaledDx,
                  long long scaledDy);
    ~ShiftedPoints();
    ShiftedPoints(const ShiftedPoints&) = delete;
    ShiftedPoints& operator=(const ShiftedPoints&) = delete;

    // The output origin to render with: (0, 0) when the points were moved.
    PF_Point outputOrigin() const { return origin_; }

private:
    host::ParamStore& store_;
    std::vector<std::pair<int, PF_ParamDefUnion>> saved_;
    PF_Point origin_{0, 0};
};

// --region, typed in the frame's pixels, in the pixels of a layer of `size`
// (downsampled) whose first pixel lies (dx, dy) into the frame. Throws
// CliError (kUsage) when it misses the layer, naming the region as `typed`.
Rect RegionInLayer(const Rect& region, const std::string& typed, long long dx, long long dy,
                   const LayerSize& size);

// Renders one frame. `stepDone` is called after each tile. Throws CliError
// (ExitCode::kRender with the code's meaning, or kUsage for a region
// outside the layer).
RenderedFrame RenderFrame(host::Host& host, const World& layer, const FrameSpec& spec,
                          const std::function<void()>& stepDone);

}  // namespace vexa::cli
