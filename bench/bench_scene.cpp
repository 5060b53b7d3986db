/*
 * Prepares the two sides of a benchmark: the layer and controls for the effect, and the checker
 * frame for the peer. The gap, rotation and check size are fixed here, so cases set through
 * SetScene differ in geometry and blend mode alone.
 */
#include "bench_scene.h"

#include <OpenImageIO/imagebufalgo.h>

#include "control_values.h"
#include "text.h"

namespace tessel_bench {
namespace {

constexpr double kGapWidth = 2;
constexpr double kRotation = 30;
// The peer's checks are as large as the effect's default cells.
constexpr int kPeerCheckSize = 100;

}  // namespace

// Needs a width and height of at least 2, because the red and green ramps divide by the side less
// one. Red and green reach 1 at the last column and row; blue repeats within 256-pixel blocks.
vexa::host::World GradientLayer(A_long width, A_long height, vexa::host::PixelDepth depth) {
    vexa::host::World layer(width, height, depth);
    for (A_long y = 0; y < height; ++y) {
        for (A_long x = 0; x < width; ++x) {
            PF_PixelFloat p;
            p.alpha = 1.0f;
            p.red = static_cast<float>(x) / static_cast<float>(width - 1);
            p.green = static_cast<float>(y) / static_cast<float>(height - 1);
            p.blue = static_cast<float>((x ^ y) & 255) / 255.0f;
            layer.SetPixel(x, y, p);
        }
    }
    return layer;
}

// Numbers go in as text because SetFromText takes each control's value in that form. The thread
// count is not a control and is left to the caller.
void SetScene(vexa::host::ParamStore& params, const std::string& geometry,
              const std::string& blend) {
    vexa::host::SetFromText(params, "Grid Geometry", geometry);
    vexa::host::SetFromText(params, "Blend Mode", blend);
    vexa::host::SetFromText(params, "Gap Width", vexa::FormatNumber(kGapWidth));
    vexa::host::SetFromText(params, "Grid Rotation", vexa::FormatNumber(kRotation));
    vexa::host::SetFromText(params, "Antialiasing", "1");
}

bool FillPeer(OIIO::ImageBuf& frame, int threads) {
    const float color1[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    const float color2[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    return OIIO::ImageBufAlgo::checker(frame, kPeerCheckSize, kPeerCheckSize, 1, color1, color2, 0,
                                       0, 0, {}, threads);
}

}  // namespace tessel_bench
