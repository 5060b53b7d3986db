// Values at the far edges of what a project and a host can hold, rendered at
// every geometry, depth and family of blend modes: the smallest cells at the
// smallest downsampling seen from the far end of the 32-bit pixel range, the
// grid centre and rotation at the ends of their fixed-point range, and float
// layers of NaN, infinities and the largest floats. Under the sanitizer
// build these run with every float-to-integer conversion checked. Each
// render must succeed, write every pixel, keep integer channels within full
// scale, and give everything back.
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <limits>
#include <string>

#include "reliability_support.h"

namespace reliability {
namespace {

using vexa::host::DepthName;
using vexa::host::kAllDepths;
using vexa::host::RenderClassic;

constexpr A_long kLongMax = std::numeric_limits<A_long>::max();
constexpr A_long kLongMin = std::numeric_limits<A_long>::min();

void SetFloat(Host& host, const char* name, double value) {
    const int position = host.params().Find(name);
    PF_ParamDefUnion u = host.params().At(position).def.u;
    u.fs_d.value = value;
    host.params().SetValue(position, u);
}

void SetPointFixed(Host& host, A_long x, A_long y) {
    const int position = host.params().Find("Grid Center");
    PF_ParamDefUnion u = host.params().At(position).def.u;
    u.td.x_value = x;
    u.td.y_value = y;
    host.params().SetValue(position, u);
}

void SetAngleFixed(Host& host, A_long value) {
    const int position = host.params().Find("Grid Rotation");
    PF_ParamDefUnion u = host.params().At(position).def.u;
    u.ad.value = value;
    host.params().SetValue(position, u);
}

struct Extreme {
    const char* what;
    std::function<void(Host&, RenderJob&)> apply;
};

// A float layer of the values that break arithmetic, channel by channel in
// every combination that fits; integer depths get the usual pattern.
World HostileLayer(PixelDepth depth) {
    if (depth != PixelDepth::kFloat) return PatternLayer(kLayerWidth, kLayerHeight, depth);
    constexpr float kValues[] = {
        std::numeric_limits<float>::quiet_NaN(),
        std::numeric_limits<float>::infinity(),
        -std::numeric_limits<float>::infinity(),
        std::numeric_limits<float>::max(),
        -std::numeric_limits<float>::max(),
        std::numeric_limits<float>::denorm_min(),
        -0.0f,
        0.5f,
        1.0f,
        3.0f,
        -2.0f,
    };
    constexpr int kCount = static_cast<int>(std::size(kValues));
    World layer(kLayerWidth, kLayerHeight, depth);
    for (A_long y = 0; y < kLayerHeight; ++y) {
        for (A_long x = 0; x < kLayerWidth; ++x) {
            const int i = static_cast<int>(y * kLayerWidth + x);
            PF_PixelFloat p;
            p.alpha = kValues[(i / (kCount * kCount * kCount)) % kCount];
            p.red = kValues[i % kCount];
            p.green = kValues[(i / kCount) % kCount];
            p.blue = kValues[(i / (kCount * kCount)) % kCount];
            // Every fourth pixel fully opaque, so the colours are used.
            if (i % 4 == 0) p.alpha = 1.0f;
            layer.SetPixel(x, y, p);
        }
    }
    return layer;
}

// Integer channels never pass full scale, whatever the shading gave.
bool WithinFullScale(const World& image) {
    for (A_long y = 0; y < image.height(); ++y) {
        for (A_long x = 0; x < image.width(); ++x) {
            if (image.depth() == PixelDepth::k16) {
                const PF_Pixel16& p = image.At<PF_Pixel16>(x, y);
                if (p.alpha > 32768 || p.red > 32768 || p.green > 32768 || p.blue > 32768) {
                    return false;
                }
            }
        }
    }
    return true;
}

TEST(ExtremeValues, RenderAtTheEdgesOfEveryRange) {
    const Extreme extremes[] = {
        {"nothing extreme", [](Host&, RenderJob&) {}},
        {"the smallest cells at 1/16, seen from the far end of the pixel range",
         [](Host& h, RenderJob& job) {
             SetFloat(h, "Cell Size", 2);
             SetFloat(h, "Cell Scale U", 10);
             SetFloat(h, "Cell Scale V", 10);
             job.downsampleX = {1, 16};
             job.downsampleY = {1, 16};
             job.outputOriginX = kLongMin;
             job.outputOriginY = kLongMax;
         }},
        {"the largest cells, gap and scales",
         [](Host& h, RenderJob& job) {
             SetFloat(h, "Cell Size", 8000);
             SetFloat(h, "Cell Scale U", 1000);
             SetFloat(h, "Gap Width", 8000);
             job.outputOriginX = kLongMax;
             job.outputOriginY = kLongMin;
         }},
        {"grid centre and rotation at the ends of their range",
         [](Host& h, RenderJob&) {
             SetPointFixed(h, kLongMax, kLongMin);
             SetAngleFixed(h, kLongMin);
             SetFloat(h, "Cell Size", 2);
         }},
        {"fill opacities 0 with the master at 100, and the far rotation",
         [](Host& h, RenderJob&) {
             SetFloat(h, "Opacity 1", 0);
             SetFloat(h, "Opacity 2", 0);
             SetFloat(h, "Opacity 3", 0);
             SetAngleFixed(h, kLongMax);
         }},
    };
    const char* const geometries[] = {"Square", "Diamond", "Triangle", "Hex"};
    const char* const blends[] = {"None",       "Normal", "Silhouette Alpha", "Add",
                                  "Soft Light", "Hue",    "Saturation",       "Color",
                                  "Luminosity", "Dither", "Dither Only"};
    for (const Extreme& extreme : extremes) {
        for (PixelDepth depth : kAllDepths) {
            const World layer = HostileLayer(depth);
            for (const char* geometry : geometries) {
                auto host = StartedHost();
                ApplyScene(*host);
                vexa::host::SetFromText(host->params(), "Grid Geometry", geometry);
                RenderJob job = Job(layer);
                extreme.apply(*host, job);
                for (const char* blend : blends) {
                    vexa::host::SetFromText(host->params(), "Blend Mode", blend);
                    const std::string label = std::string(extreme.what) + ", " + geometry + ", " +
                                              blend + ", " + DepthName(depth);
                    const RenderOutcome outcome = RenderClassic(*host, job);
                    EXPECT_EQ(outcome.err, PF_Err_NONE) << label;
                    EXPECT_TRUE(outcome.clean()) << label << "\n" << outcome.Problems();
                    EXPECT_EQ(outcome.image.CountSentinels(), 0) << label;
                    EXPECT_TRUE(WithinFullScale(outcome.image)) << label;
                }
                ExpectSuitesBalanced(*host, std::string(extreme.what) + ", " + geometry);
            }
        }
    }
}

}  // namespace
}  // namespace reliability
