// The composite stage: what each "Blend Mode" class does with the fill's
// amount and the layer's alpha, and the position-hashed dither.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <sstream>
#include <string>

#include "compositing/color.h"
#include "compositing/composite.h"
#include "settings/blend_mode_choices.h"
#include "settings/render_settings.h"
#include "shading/fill_sample.h"

namespace vexa::plugin {

// Lets gtest print the colours of a failing case.
std::ostream& operator<<(std::ostream& os, const Rgba& c) {
    // The stream's default precision shows six significant digits, so a difference near 1e-15 is
    // not visible here. The channel that EXPECT_EQ or EXPECT_NEAR prints next to it carries more
    // digits.
    return os << "(" << c.red << ", " << c.green << ", " << c.blue << ", " << c.alpha << ")";
}

}  // namespace vexa::plugin

using namespace vexa::plugin;

namespace {

// Together with kMaxPos this brackets the pixel range. One step past kMaxPos wraps to kMinPos,
// which the hash rows below check by expecting the same value from both routes.
constexpr std::int32_t kMinPos = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMaxPos = std::numeric_limits<std::int32_t>::max();

// Value-initialising the struct zeroes the dither offsets and the rest, so a test that needs
// offsets must set them afterwards. With the default seed 0 the threshold at pixel (0, 0) is 0.
RenderSettings Settings(std::uint32_t compositeClass, std::uint32_t blendOp, double opacity = 1.0,
                        std::uint32_t seed = 0) {
    RenderSettings s{};
    s.compositeClass = compositeClass;
    s.blendOp = blendOp;
    s.opacity = opacity;
    s.ditherSeed = seed;
    return s;
}

// A tolerance of 0 selects exact equality, for results that must come through without any
// rounding. A NaN in either colour fails both branches, so non-finite values need their own
// checks.
void ExpectRgba(const Rgba& got, const Rgba& expected, double tolerance, const std::string& what) {
    if (tolerance == 0) {
        EXPECT_EQ(got.red, expected.red) << what << ": red of " << got;
        EXPECT_EQ(got.green, expected.green) << what << ": green of " << got;
        EXPECT_EQ(got.blue, expected.blue) << what << ": blue of " << got;
        EXPECT_EQ(got.alpha, expected.alpha) << what << ": alpha of " << got;
    } else {
        EXPECT_NEAR(got.red, expected.red, tolerance) << what << ": red of " << got;
        EXPECT_NEAR(got.green, expected.green, tolerance) << what << ": green of " << got;
        EXPECT_NEAR(got.blue, expected.blue, tolerance) << what << ": blue of " << got;
        EXPECT_NEAR(got.alpha, expected.alpha, tolerance) << what << ": alpha of " << got;
    }
}

// The three colours differ, so swapped channels would show, and an alpha below 1 reveals whether a
// class scales it, keeps it or clears it.
const Rgba kLayer = {0.25, 0.5, 0.75, 0.8};

// The amount f that the tests reason about is fill.coverage times s.opacity. With coverage 1 and
// opacity 0.6, f is 0.6.
Rgba Composite(const FillSample& fill, const Rgba& layer, std::int32_t x, std::int32_t y,
               const RenderSettings& s) {
    return CompositeFill(fill, layer.red, layer.green, layer.blue, layer.alpha, x, y, s);
}

// One class and op pair with the colour it must give for the test's shared fill and layer.
struct ChoiceRow {
    const char* what;
    std::uint32_t compositeClass;
    std::uint32_t blendOp;
    Rgba expected;
};

TEST(CompositeFill, ChoicesAtAmountSixTenths) {
    const FillSample fill = {0.9, 0.2, 0.1, 1.0};
    const ChoiceRow rows[] = {
        {"None", kCompositeNone, 0, {0.9, 0.2, 0.1, 0.48}},
        {"Stencil Alpha", kCompositeStencil, 0, {0.25, 0.5, 0.75, 0.48}},
        {"Silhouette Alpha", kCompositeSilhouette, 0, {0.25, 0.5, 0.75, 0.32}},
        {"Normal", kCompositeBlend, kBlendNormal, {0.64, 0.32, 0.36, 0.8}},
        {"Multiply", kCompositeBlend, kBlendMultiply, {0.235, 0.26, 0.345, 0.8}},
        // Values a damaged project could hold fall back to blending, Normal.
        {"unknown class", 7, kBlendMultiply, {0.235, 0.26, 0.345, 0.8}},
        {"unknown op", kCompositeBlend, 18, {0.64, 0.32, 0.36, 0.8}},
    };
    for (const ChoiceRow& row : rows) {
        // The expected decimals are rounded doubles, and the mix rounds at its own steps, so
        // equality is asked only to within 1e-15.
        ExpectRgba(Composite(fill, kLayer, 3, 4, Settings(row.compositeClass, row.blendOp, 0.6)),
                   row.expected, 1e-15, row.what);
    }
}

// No fill at the pixel (in the gap, or opacities 0).
TEST(CompositeFill, CoverageZero) {
    // Coverage 0 makes f = 0 at any finite opacity; the settings below keep opacity at 1.
    const FillSample fill = {0.9, 0.2, 0.1, 0.0};
    // Red lies above 1 and green below 0, so a mode that clamps turns them into 1 and 0, while one
    // that leaves the layer alone returns 1.4 and -0.2.
    const Rgba floatLayer = {1.4, -0.2, 0.5, 0.8};
    // The layer is part of the row because the clamping cases need out-of-range values and the
    // others use kLayer.
    const struct {
        const char* what;
        std::uint32_t compositeClass;
        std::uint32_t blendOp;
        Rgba layer;
        Rgba expected;
    } rows[] = {
        {"None", kCompositeNone, 0, kLayer, {0.9, 0.2, 0.1, 0}},
        {"Stencil Alpha", kCompositeStencil, 0, kLayer, {0.25, 0.5, 0.75, 0}},
        {"Silhouette Alpha", kCompositeSilhouette, 0, kLayer, kLayer},
        {"Normal", kCompositeBlend, kBlendNormal, kLayer, kLayer},
        {"Screen", kCompositeBlend, kBlendScreen, kLayer, kLayer},
        {"Hue", kCompositeBlend, kBlendHue, kLayer, kLayer},
        // Add and Negative Add clamp the layer even with nothing added.
        {"Add on a float layer", kCompositeBlend, kBlendAdd, floatLayer, {1, 0, 0.5, 0.8}},
        {"Negative Add on a float layer",
         kCompositeBlend,
         kBlendNegativeAdd,
         floatLayer,
         {1, 0, 0.5, 0.8}},
        {"Normal on a float layer", kCompositeBlend, kBlendNormal, floatLayer, floatLayer},
        // Threshold 0 at the origin with seed 0, yet f = 0 is not above it.
        {"Dither", kCompositeBlend, kBlendDither, kLayer, kLayer},
        {"Dither Only", kCompositeBlend, kBlendDitherOnly, kLayer, {0, 0, 0, 0}},
    };
    for (const auto& row : rows) {
        // Tolerance 0 demands that f = 0 hands the layer back bit for bit where it is kept, with
        // no rounding from a mix such as layer + (fill - layer) * f.
        ExpectRgba(Composite(fill, row.layer, 0, 0, Settings(row.compositeClass, row.blendOp)),
                   row.expected, 0, row.what);
    }
}

// At f = 1 the mix must land exactly on the fill in Normal, and Silhouette Alpha must reach alpha
// 0 exactly. Dither shows the fill at seed 0 because the origin's threshold is 0 and 1 is above
// it.
TEST(CompositeFill, AmountOne) {
    const FillSample fill = {0.9, 0.2, 0.1, 1.0};
    // Seed 4188764587 puts the largest hash, threshold exactly 1, at the
    // origin: even f = 1 is not above it.
    constexpr std::uint32_t kSeedOfThresholdOne = 4188764587u;
    const struct {
        const char* what;
        std::uint32_t compositeClass;
        std::uint32_t blendOp;
        std::uint32_t seed;
        Rgba expected;
    } rows[] = {
        {"None", kCompositeNone, 0, 0, {0.9, 0.2, 0.1, 0.8}},
        {"Stencil Alpha", kCompositeStencil, 0, 0, kLayer},
        {"Silhouette Alpha", kCompositeSilhouette, 0, 0, {0.25, 0.5, 0.75, 0}},
        {"Normal", kCompositeBlend, kBlendNormal, 0, {0.9, 0.2, 0.1, 0.8}},
        {"Dither", kCompositeBlend, kBlendDither, 0, {0.9, 0.2, 0.1, 0.8}},
        {"Dither at threshold 1", kCompositeBlend, kBlendDither, kSeedOfThresholdOne, kLayer},
        {"Dither Only at threshold 1",
         kCompositeBlend,
         kBlendDitherOnly,
         kSeedOfThresholdOne,
         {0, 0, 0, 0}},
    };
    for (const auto& row : rows) {
        ExpectRgba(
            Composite(fill, kLayer, 0, 0, Settings(row.compositeClass, row.blendOp, 1.0, row.seed)),
            row.expected, 0, row.what);
    }
}

// Where the layer is fully transparent the fill never shows, whatever the
// class, mode, amount or position.
TEST(CompositeFill, AlphaZeroStaysTransparent) {
    const Rgba clear = {0.25, 0.5, 0.75, 0.0};
    // The last entry, 9, is not a known class and so takes the fallback to blending.
    const std::uint32_t classes[] = {kCompositeNone, kCompositeStencil, kCompositeBlend,
                                     kCompositeSilhouette, 9};
    for (std::uint32_t compositeClass : classes) {
        // The bound is inclusive on purpose: valid ops run from 0 to kBlendOpCount - 1, so the
        // last pass exercises the fallback for an unknown op.
        for (std::uint32_t op = 0; op <= kBlendOpCount; ++op) {
            for (double coverage : {0.0, 0.5, 1.0}) {
                // Several positions matter for the dither modes, where the threshold changes from
                // pixel to pixel. At x = 0 with seed 0 it is 0, so coverage 0.5 picks the fill
                // there and alpha must still be 0.
                for (std::int32_t x = 0; x < 4; ++x) {
                    const FillSample fill = {0.9, 0.2, 0.1, coverage};
                    const Rgba got =
                        Composite(fill, clear, x, 0, Settings(compositeClass, op, 1.0, 0));
                    // Colour is left unchecked because it depends on the class: None returns the
                    // fill's colour and Stencil Alpha the layer's, both with alpha 0.
                    EXPECT_EQ(got.alpha, 0.0)
                        << "class " << compositeClass << " " << BlendOpName(op) << " coverage "
                        << coverage << " at pixel " << x << ",0";
                }
            }
        }
    }
}

// Position and offset are kept apart so that rows with the same sum can be compared: (5, 7) with
// offsets (100, 40) must hash like (105, 47) with none.
struct ThresholdRow {
    std::int32_t x;
    std::int32_t y;
    std::int32_t offsetX;
    std::int32_t offsetY;
    std::uint32_t seed;
    std::uint32_t v;  // the 31-bit hash; the threshold is v / (2^31 - 1)
};

// These pin the hash itself. A change to any value moves the dither pattern in existing renders,
// even if the share of shown pixels stays right.
TEST(DitherThreshold, HashValues) {
    const ThresholdRow rows[] = {
        {0, 0, 0, 0, 1000, 60206654},
        {1, 0, 0, 0, 1000, 196635654},
        {0, 1, 0, 0, 1000, 912689644},
        {0, 0, 0, 0, 1, 1810414705},
        {0, 0, 0, 0, 0, 0},
        // Offsets shift the pattern with the layer.
        {5, 7, 100, 40, 1000, 2139932981},
        {105, 47, 0, 0, 1000, 2139932981},
        // Negative positions act as their two's complement.
        {-1, 0, 0, 0, 1000, 541761309},
        {0, -1, 0, 0, 1000, 563969880},
        {-1, -1, 0, 0, 0, 1318019569},
        {kMinPos, kMinPos, 0, 0, 7, 1334422182},
        {kMaxPos, 3, 0, 0, 1000, 1992258783},
        // A position plus its offset past 2^31 wraps.
        {kMaxPos, 3, 1, 0, 1000, 24400971},
        {kMinPos, 3, 0, 0, 1000, 24400971},
        {-7, -9, 7, 9, 1000, 60206654},
        {0, 0, 0, 0, 4188764587u, 2147483647},
    };
    for (const ThresholdRow& row : rows) {
        RenderSettings s = Settings(kCompositeBlend, kBlendDither, 1.0, row.seed);
        s.ditherOffsetX = row.offsetX;
        s.ditherOffsetY = row.offsetY;
        // Exact comparison works because a 31-bit integer fits a double without loss and the
        // single division is correctly rounded. For example, 60206654 / 2147483647.0 gives about
        // 0.028036.
        EXPECT_EQ(DitherThreshold(row.x, row.y, s), row.v / 2147483647.0)
            << "at pixel " << row.x << "," << row.y << " offsets " << row.offsetX << ","
            << row.offsetY << " seed " << row.seed;
    }
}

// The thresholds are written out as decimals, with enough digits to identify one double, so this
// check does not rest on the division used in the test above.
TEST(DitherThreshold, PrintedThresholds) {
    const struct {
        std::int32_t x;
        std::int32_t y;
        std::uint32_t seed;
        double threshold;
    } rows[] = {
        {0, 0, 1000, 0.028035908019186886},
        {1, 0, 1000, 0.09156561181487777},
        {0, 1, 1000, 0.4250042347353903},
        {0, 0, 1, 0.8430400424837321},
        {0, 0, 0, 0.0},
        {105, 47, 1000, 0.996483947148772},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(
            DitherThreshold(row.x, row.y, Settings(kCompositeBlend, kBlendDither, 1.0, row.seed)),
            row.threshold)
            << "at pixel " << row.x << "," << row.y << " seed " << row.seed;
    }
}

// A tile rendered with offsets sees exactly the thresholds of the same
// layer pixels rendered whole, also across negative positions.
TEST(DitherThreshold, OffsetsMoveThePatternWithTheLayer) {
    // The sums below stay small, at most 19 + 4096, so adding the offset in the test cannot
    // overflow a signed integer. Wrapping is covered by the hash rows instead.
    const std::int32_t offsets[][2] = {{0, 0}, {100, 40}, {1, 0}, {0, 1}, {4096, 2160}};
    for (const auto& offset : offsets) {
        RenderSettings tile = Settings(kCompositeBlend, kBlendDither, 1.0, 1000);
        tile.ditherOffsetX = offset[0];
        tile.ditherOffsetY = offset[1];
        const RenderSettings whole = Settings(kCompositeBlend, kBlendDither, 1.0, 1000);
        for (std::int32_t y = -20; y < 20; ++y) {
            for (std::int32_t x = -20; x < 20; ++x) {
                // For instance, pixel (-20, -20) of the tile with offsets (100, 40) must match
                // pixel (80, 20) of the whole layer.
                EXPECT_EQ(DitherThreshold(x, y, tile),
                          DitherThreshold(x + offset[0], y + offset[1], whole))
                    << "at pixel " << x << "," << y << " offsets " << offset[0] << "," << offset[1];
            }
        }
    }
}

TEST(CompositeFill, DitherDecisions) {
    // The same division that yields the threshold, so the "equal" row compares two identical
    // doubles and tests that the comparison is strict. std::nextafter then gives the smallest
    // double above it, which must show the fill.
    const double atOrigin = 60206654 / 2147483647.0;  // seed 1000
    const struct {
        const char* what;
        std::int32_t x;
        std::int32_t y;
        std::uint32_t seed;
        double f;
        bool showsFill;
    } rows[] = {
        {"f 0.03 over threshold 0.028", 0, 0, 1000, 0.03, true},
        {"f 0.03 under threshold 0.092", 1, 0, 1000, 0.03, false},
        {"f 0.03 under threshold 0.425", 0, 1, 1000, 0.03, false},
        {"f 0.5 over threshold 0.028", 0, 0, 1000, 0.5, true},
        {"f 0.5 over threshold 0.092", 1, 0, 1000, 0.5, true},
        {"f 0.5 over threshold 0.425", 0, 1, 1000, 0.5, true},
        {"f equal to the threshold", 0, 0, 1000, atOrigin, false},
        {"f one step above the threshold", 0, 0, 1000, std::nextafter(atOrigin, 1.0), true},
        {"seed 0 at the origin, tiny f", 0, 0, 0, 1e-300, true},
        {"seed 0 at the origin, f 0", 0, 0, 0, 0.0, false},
    };
    const FillSample base = {0.9, 0.2, 0.1, 1.0};
    for (const auto& row : rows) {
        FillSample fill = base;
        fill.coverage = row.f;  // master opacity 1: f is the coverage itself
        // A shown fill takes the layer's alpha, not its own coverage: dithering decides between
        // whole pixels and does not mix.
        const Rgba fillShown = {0.9, 0.2, 0.1, kLayer.alpha};
        const Rgba dither = Composite(fill, kLayer, row.x, row.y,
                                      Settings(kCompositeBlend, kBlendDither, 1.0, row.seed));
        const Rgba only = Composite(fill, kLayer, row.x, row.y,
                                    Settings(kCompositeBlend, kBlendDitherOnly, 1.0, row.seed));
        // Both modes must take the same decision at a pixel and differ just in what is left when
        // the fill loses: Dither keeps the layer, Dither Only gives transparent black.
        ExpectRgba(dither, row.showsFill ? fillShown : kLayer, 0,
                   std::string("Dither, ") + row.what);
        ExpectRgba(only, row.showsFill ? fillShown : Rgba{0, 0, 0, 0}, 0,
                   std::string("Dither Only, ") + row.what);
    }
}

// Over a 256 x 256 area of constant f, the share of pixels showing the fill
// is f within 0.005: in the ordinary frame, across negative positions, and
// where position plus offset wraps past 2^31.
TEST(CompositeFill, DitherShareMatchesAmount) {
    // In the wrapping area the x offset is 2^31 - 128 and the y offset 2^31 - 48, so the sums wrap
    // from x = 128 and y = 48 on. The area therefore holds pixels on both sides of each wrap.
    const struct {
        const char* what;
        std::int32_t x0;
        std::int32_t y0;
        std::int32_t offsetX;
        std::int32_t offsetY;
    } areas[] = {
        {"frame corner", 0, 0, 0, 0},
        {"around the origin", -128, -128, 0, 0},
        {"wrapping", 0, 0, 2147483520, 2147483600},
    };
    const std::uint32_t seeds[] = {0, 1000, 0xDEADBEEF};
    const double amounts[] = {0.05, 0.25, 0.5, 0.75, 0.95};
    for (const auto& area : areas) {
        for (std::uint32_t seed : seeds) {
            // Dither Only is used because its alpha tells the outcome: 0.8 where the fill shows
            // and 0 where it does not. Plain Dither would give 0.8 in both cases.
            RenderSettings s = Settings(kCompositeBlend, kBlendDitherOnly, 1.0, seed);
            s.ditherOffsetX = area.offsetX;
            s.ditherOffsetY = area.offsetY;
            for (double f : amounts) {
                const FillSample fill = {0.9, 0.2, 0.1, f};
                int shown = 0;
                for (std::int32_t y = area.y0; y < area.y0 + 256; ++y) {
                    for (std::int32_t x = area.x0; x < area.x0 + 256; ++x) {
                        if (Composite(fill, kLayer, x, y, s).alpha != 0) ++shown;
                    }
                }
                // The tolerance of 0.005 is about 328 of the 65536 pixels. Independent random
                // draws at f = 0.5 would have a standard deviation of 128 pixels, so the bound is
                // fairly tight; the hash is deterministic, so a passing set of seeds keeps
                // passing.
                EXPECT_NEAR(shown / 65536.0, f, 0.005)
                    << area.what << ", seed " << seed << ", f " << f;
            }
        }
    }
}

// A float layer can carry NaN or infinity in any channel. Nothing crashes;
// alpha and the classes that keep the layer's colour pass the values along.
TEST(CompositeFill, NonFiniteLayerValuesPassThrough) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const FillSample fill = {0.9, 0.2, 0.1, 0.5};
    // Alpha is finite here, so a NaN in the result's alpha could come only from a colour channel
    // leaking into it.
    const Rgba layer = {nan, std::numeric_limits<double>::infinity(), 0.5, 0.8};
    for (std::uint32_t compositeClass : {0u, 1u, 2u, 3u}) {
        for (std::uint32_t op = 0; op < kBlendOpCount; ++op) {
            const Rgba got = Composite(fill, layer, 1, 2, Settings(compositeClass, op, 1.0, 1000));
            // Colour is not checked in this loop, since blending with NaN or infinity may leave
            // either in the colour.
            EXPECT_FALSE(std::isnan(got.alpha))
                << "class " << compositeClass << " " << BlendOpName(op);
        }
    }
    const Rgba stencil = Composite(fill, layer, 0, 0, Settings(kCompositeStencil, 0));
    // NaN compares unequal to itself, so ExpectRgba cannot be used and the channels are classified
    // instead.
    EXPECT_TRUE(std::isnan(stencil.red) && std::isinf(stencil.green))
        << "Stencil Alpha: " << stencil;
}

// The blend tables name their modes as the "Blend Mode" popup does, so a
// failure message or a benchmark label reads like the menu.
TEST(BlendOpName, MatchesThePopup) {
    for (const BlendModeChoice& choice : kBlendModeChoices) {
        // Other classes carry no meaningful blend op, and separators are menu lines without a
        // mode. Building a std::string makes the comparison look at the text rather than at
        // pointers.
        if (choice.compositeClass != kCompositeBlend || std::string(choice.name) == kMenuSeparator)
            continue;
        EXPECT_STREQ(BlendOpName(choice.blendOp), choice.name) << "popup value " << choice.value;
    }
}

}  // namespace
