/*
 * Defines the fixed comparison frames and the layer they are rendered on. BuildFrames lists each
 * frame with its depth, render path and size, and With puts the shared fills in front of the
 * frame's own controls; FixedFrames builds that table once and hands out the same vector
 * afterwards. MakeTestLayer computes one 8-bit pattern from the pixel position and stores it at
 * the depth asked for. Controls and pattern both feed the rendered bytes, so results made before
 * and after a change to either cannot be compared.
 */
#include "frame_set.h"

namespace vexa::cli::raw {
namespace {

using Controls = std::vector<std::pair<std::string, std::string>>;

// At 64 by 48 the alpha pattern in MakeTestLayer fits exactly 8 blocks of 8 columns across and 8
// blocks of 6 rows down, so each kind of alpha appears at this size.
constexpr A_long kWidth = 64;
constexpr A_long kHeight = 48;

// Fills that differ in every channel, so a swapped or dropped channel shows.
// The grid's centre lies far off the small layer, so every pixel is a long
// way from it: a last-bit difference in the rotation's sine or cosine is
// multiplied by that distance, which makes it likelier to move a cell edge
// across a pixel where the comparison sees it.
Controls Fills() {
    // Even the nearest pixel, the corner at (63, 47), is about 1023 pixels from this centre: 897
    // across and 493 down.
    return {{"Color 1", "224,64,32"}, {"Color 2", "32,96,192"}, {"Color 3", "64,160,64"},
            {"Opacity 2", "75"},      {"Cell Size", "16"},      {"Grid Center", "960,540"}};
}

// The extras go after the fills, and controls are applied in order, so a frame can override a fill
// by naming it again. The triangle-vertex-offset frame does this: its list holds Grid Center
// 960,540 first and 13.5,40.25 later, and the later one stands.
Controls With(Controls extra) {
    Controls all = Fills();
    all.insert(all.end(), extra.begin(), extra.end());
    return all;
}

// Each entry fills a FrameDef by position: name, depth, path, width, height, controls, then
// downsample and bands. A frame that wants bands must therefore spell out the downsample before
// them, which is why {1, 1} appears ahead of some band counts. Names double as output file names
// and as --only arguments, so they have to stay unique.
std::vector<FrameDef> BuildFrames() {
    using P = PixelDepth;
    using R = RenderPath;
    // The order here is also the order in which frames are listed, rendered and written to the
    // manifest. A band count is set only on smart frames, since RenderFrameOn does not use it on
    // the classic path.
    std::vector<FrameDef> frames = {
        // One frame per "Blend Mode" choice, walking through the geometries,
        // depths and both render paths. Rotations include 90, 297 and 351
        // degrees, where C libraries round cos and sin differently.
        {"square-none-8-classic", P::k8, R::kClassic, kWidth, kHeight,
         With({{"Grid Geometry", "Square"}, {"Blend Mode", "None"}})},
        {"diamond-normal-16-smart", P::k16, R::kSmart, kWidth, kHeight,
         With({{"Grid Geometry", "Diamond"},
               {"Blend Mode", "Normal"},
               {"Grid Rotation", "30"},
               {"Opacity", "80"}})},
        {"triangle-stencil-float-classic", P::kFloat, R::kClassic, kWidth, kHeight,
         With({{"Grid Geometry", "Triangle"},
               {"Blend Mode", "Stencil Alpha"},
               {"Grid Rotation", "90"}})},
        {"hex-silhouette-8-smart",
         P::k8,
         R::kSmart,
         kWidth,
         kHeight,
         With({{"Grid Geometry", "Hex"},
               {"Blend Mode", "Silhouette Alpha"},
               {"Grid Rotation", "297"}}),
         {1, 1},
         3},
        {"square-add-16-classic", P::k16, R::kClassic, kWidth, kHeight,
         With({{"Grid Geometry", "Square"}, {"Blend Mode", "Add"}, {"Grid Rotation", "351"}})},
        {"diamond-negative-add-float-smart", P::kFloat, R::kSmart, kWidth, kHeight,
         With({{"Grid Geometry", "Diamond"}, {"Blend Mode", "Negative Add"}})},
        {"triangle-multiply-8-classic", P::k8, R::kClassic, kWidth, kHeight,
         With({{"Grid Geometry", "Triangle"},
               {"Blend Mode", "Multiply"},
               {"Grid Rotation", "-45"}})},
        {"hex-screen-16-smart", P::k16, R::kSmart, kWidth, kHeight,
         With({{"Grid Geometry", "Hex"}, {"Blend Mode", "Screen"}, {"Grid Rotation", "12.5"}})},
        {"square-overlay-float-classic", P::kFloat, R::kClassic, kWidth, kHeight,
         With({{"Grid Geometry", "Square"}, {"Blend Mode", "Overlay"}, {"Grid Rotation", "180"}})},
        // Soft Light takes a single-precision square root: all three depths.
        {"diamond-soft-light-8-smart", P::k8, R::kSmart, kWidth, kHeight,
         With({{"Grid Geometry", "Diamond"}, {"Blend Mode", "Soft Light"}})},
        {"triangle-soft-light-16-classic", P::k16, R::kClassic, kWidth, kHeight,
         With({{"Grid Geometry", "Triangle"},
               {"Blend Mode", "Soft Light"},
               {"Grid Rotation", "60"}})},
        {"hex-soft-light-float-smart",
         P::kFloat,
         R::kSmart,
         kWidth,
         kHeight,
         With(
             {{"Grid Geometry", "Hex"}, {"Blend Mode", "Soft Light"}, {"Grid Rotation", "-17.25"}}),
         {1, 1},
         2},
        {"square-hard-light-8-classic", P::k8, R::kClassic, kWidth, kHeight,
         With({{"Grid Geometry", "Square"},
               {"Blend Mode", "Hard Light"},
               {"Grid Rotation", "270"}})},
        {"diamond-linear-light-16-smart", P::k16, R::kSmart, kWidth, kHeight,
         With({{"Grid Geometry", "Diamond"}, {"Blend Mode", "Linear Light"}})},
        {"triangle-lighten-float-classic", P::kFloat, R::kClassic, kWidth, kHeight,
         With({{"Grid Geometry", "Triangle"}, {"Blend Mode", "Lighten"}})},
        {"hex-darken-8-smart", P::k8, R::kSmart, kWidth, kHeight,
         With({{"Grid Geometry", "Hex"}, {"Blend Mode", "Darken"}, {"Grid Rotation", "90"}})},
        {"square-difference-16-classic", P::k16, R::kClassic, kWidth, kHeight,
         With({{"Grid Geometry", "Square"}, {"Blend Mode", "Difference"}, {"Grid Rotation", "7"}})},
        {"diamond-hue-float-smart", P::kFloat, R::kSmart, kWidth, kHeight,
         With({{"Grid Geometry", "Diamond"}, {"Blend Mode", "Hue"}})},
        {"triangle-saturation-8-classic", P::k8, R::kClassic, kWidth, kHeight,
         With({{"Grid Geometry", "Triangle"}, {"Blend Mode", "Saturation"}})},
        {"hex-color-16-smart", P::k16, R::kSmart, kWidth, kHeight,
         With({{"Grid Geometry", "Hex"}, {"Blend Mode", "Color"}})},
        {"square-luminosity-float-classic", P::kFloat, R::kClassic, kWidth, kHeight,
         With({{"Grid Geometry", "Square"},
               {"Blend Mode", "Luminosity"},
               {"Grid Rotation", "135"}})},
        // The dither modes hash the pixel position: seeds, bands and a
        // downsampled layer move that position around.
        {"diamond-dither-8-classic", P::k8, R::kClassic, kWidth, kHeight,
         With({{"Grid Geometry", "Diamond"}, {"Blend Mode", "Dither"}})},
        {"triangle-dither-16-smart",
         P::k16,
         R::kSmart,
         kWidth,
         kHeight,
         With({{"Grid Geometry", "Triangle"}, {"Blend Mode", "Dither"}, {"Dither Seed", "4242"}}),
         {1, 1},
         4},
        {"hex-dither-only-float-classic", P::kFloat, R::kClassic, kWidth, kHeight,
         With({{"Grid Geometry", "Hex"}, {"Blend Mode", "Dither Only"}, {"Dither Seed", "7"}})},
        {"square-dither-only-8-smart-half",
         P::k8,
         R::kSmart,
         kWidth,
         kHeight,
         With({{"Grid Geometry", "Square"}, {"Blend Mode", "Dither Only"}, {"Dither Seed", "0"}}),
         {1, 2},
         2},
        // Anchor, scales, gap, antialiasing off and an off-centre grid.
        {"hex-face-gap-aliased-16-classic", P::k16, R::kClassic, kWidth, kHeight,
         With({{"Grid Geometry", "Hex"},
               {"Grid Anchor", "Face"},
               {"Blend Mode", "Normal"},
               {"Gap Width", "3"},
               {"Antialiasing", "off"},
               {"Grid Rotation", "45"},
               {"Cell Scale U", "150"},
               {"Cell Scale V", "80"}})},
        {"triangle-vertex-offset-float-classic-half",
         P::kFloat,
         R::kClassic,
         kWidth,
         kHeight,
         With({{"Grid Geometry", "Triangle"},
               {"Grid Anchor", "Vertex"},
               {"Blend Mode", "Normal"},
               {"Grid Center", "13.5,40.25"},
               {"Opacity 1", "40"},
               {"Gap Width", "1.5"}}),
         {1, 2}},
        {"square-face-scaled-8-smart",
         P::k8,
         R::kSmart,
         kWidth,
         kHeight,
         With({{"Grid Geometry", "Square"},
               {"Grid Anchor", "Face"},
               {"Blend Mode", "Normal"},
               {"Grid Rotation", "351"},
               {"Cell Scale U", "250"},
               {"Cell Scale V", "40"},
               {"Gap Width", "2"},
               {"Opacity", "65"}}),
         {1, 1},
         3},
    };
    return frames;
}

}  // namespace

// Returns string literals, so the pointer never has to be freed. The words match what --path
// accepts in main.cpp.
const char* RenderPathName(RenderPath path) {
    return path == RenderPath::kSmart ? "smart" : "classic";
}

const std::vector<FrameDef>& FixedFrames() {
    // A function-local static is built on the first call and then kept, so references and element
    // pointers stay valid while the program runs. RunFrames relies on that when it collects
    // pointers to the chosen frames.
    static const std::vector<FrameDef> frames = BuildFrames();
    return frames;
}

World MakeTestLayer(A_long width, A_long height, PixelDepth depth) {
    World layer(width, height, depth);
    for (A_long y = 0; y < height; ++y) {
        for (A_long x = 0; x < width; ++x) {
            // Channels in 0..255, different slopes so no two channels match.
            const int r = (x * 7 + y * 3) & 255;
            const int g = (x * y + 40) & 255;
            // The sum goes negative once x is large enough, and the mask still brings it into
            // range: at (60, 0) it is -45, which becomes 211.
            const int b = (255 - x * 5 + y) & 255;
            // Alpha: fully transparent, partial and opaque bands.
            const int band = (x / 8 + y / 6) % 4;
            // Band 0 is transparent, band 1 opaque, and bands 2 and 3 vary from pixel to pixel:
            // (8, 0) falls in band 1 and gets 255, (16, 0) falls in band 2 and gets 176. The
            // colours are computed without regard to alpha, so transparent pixels still carry
            // colour.
            const int a = band == 0 ? 0 : band == 1 ? 255 : (x * 11 + y * 17) & 255;
            switch (depth) {
                case PixelDepth::k8:
                    layer.At<PF_Pixel>(x, y) =
                        PF_Pixel{static_cast<A_u_char>(a), static_cast<A_u_char>(r),
                                 static_cast<A_u_char>(g), static_cast<A_u_char>(b)};
                    break;
                case PixelDepth::k16: {
                    // 0..32768 with values between the 8-bit steps.
                    auto wide = [](int v, int extra) {
                        // Scaling by 128 leaves 7 low bits, filled from extra; 255 is the
                        // exception and adds a full 128 to land on 32768. So 0 gives 0 to 127, 100
                        // with extra 5 gives 12805, and 254 reaches at most 32639, leaving the
                        // maximum to 255 alone.
                        return static_cast<A_u_short>(v * 128 + (v == 255 ? 128 : extra & 127));
                    };
                    layer.At<PF_Pixel16>(x, y) =
                        PF_Pixel16{wide(a, x + y), wide(r, x * 3), wide(g, y * 5), wide(b, x ^ y)};
                    break;
                }
                case PixelDepth::kFloat: {
                    // Mostly 0..1, with a few overbright and negative values
                    // that only float worlds can hold.
                    const float over = ((x + y) % 13 == 0) ? 1.5f : 1.0f;
                    // Green drops below 0 only where its 8-bit value is under 64: at (1, 5) it is
                    // 45, giving about -0.07.
                    const float under = ((x * y) % 17 == 5) ? -0.25f : 0.0f;
                    layer.At<PF_PixelFloat>(x, y) = PF_PixelFloat{
                        static_cast<float>(a) / 255.0f, static_cast<float>(r) / 255.0f * over,
                        static_cast<float>(g) / 255.0f + under, static_cast<float>(b) / 255.0f};
                    break;
                }
            }
        }
    }
    return layer;
}

}  // namespace vexa::cli::raw
