/*
 * Checks the integer rescaling between channel ranges, the conversion of whole pictures between
 * 8-bit, 16-bit and float, and the generated swatch layer. Rescale is tried on single values and
 * then over the full 16-bit range. The ConvertDepth test makes each picture from the one before
 * and ends by comparing the last with the first.
 */
#include "depth_conversion.h"

#include <gtest/gtest.h>

#include "test_layer.h"

namespace vexa::cli {
namespace {

TEST(Rescale, RoundsToNearestInWholeNumbers) {
    struct Case {
        std::uint32_t value, from, to, expected;
    };
    const Case cases[] = {
        {16384, 32768, 65535, 32768},  // 32767.5: halves go up
        {32768, 32768, 65535, 65535}, {1, 32768, 65535, 2},
        {32768, 65535, 32768, 16384},  // 16384.25
        {65535, 65535, 32768, 32768}, {128, 255, 32768, 16448},
        {40000, 32768, 255, 255},  // above full scale: clamped
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Rescale(c.value, c.from, c.to), c.expected)
            << c.value << " from " << c.from << " to " << c.to;
    }
}

TEST(Rescale, SixteenBitValuesSurviveTheTripThroughSixteenBitFiles) {
    // Full scale is 32768 here and 65535 in files, so neighbouring values land about two file
    // steps apart and none can merge.
    for (std::uint32_t world = 0; world <= 32768; ++world) {
        const std::uint32_t file = Rescale(world, 32768, 65535);
        ASSERT_EQ(Rescale(file, 65535, 32768), world) << "world value " << world;
    }
}

TEST(ConvertDepth, IntegerDepthsRescaleAndFloatGoesThroughFractions) {
    World eight(1, 1, PixelDepth::k8);
    eight.Set(0, 0, Rgba{128 / 255.0, 1.0, 0.0, 64 / 255.0});
    const World sixteen = ConvertDepth(eight, PixelDepth::k16);
    EXPECT_EQ(sixteen.Channel(0, 0, 1), 16448);  // round(128 × 32768 ÷ 255)
    EXPECT_EQ(sixteen.Channel(0, 0, 2), 32768);
    EXPECT_EQ(sixteen.Channel(0, 0, 0), 8224);
    const World floats = ConvertDepth(sixteen, PixelDepth::kFloat);
    EXPECT_EQ(floats.Channel(0, 0, 1), float(16448 / 32768.0));
    const World back = ConvertDepth(floats, PixelDepth::k8);
    // 16448 / 32768 × 255 is about 127.998 and rounds back to 128, so the way through all three
    // depths loses nothing.
    EXPECT_TRUE(back.SameBytes(eight));
    EXPECT_TRUE(ConvertDepth(eight, PixelDepth::k8).SameBytes(eight));
}

TEST(SwatchLayer, HasRampsShapesAndPartialAlpha) {
    const World layer = MakeSwatchLayer(480, 270, PixelDepth::kFloat);
    bool opaque = false, clear = false, partial = false;
    // Start at the opposite ends, so that the scan has to find the real extremes.
    double minRed = 1, maxRed = 0;
    for (int y = 0; y < layer.height(); ++y) {
        for (int x = 0; x < layer.width(); ++x) {
            const Rgba p = layer.Get(x, y);
            ASSERT_GE(p.alpha, 0.0) << "at pixel " << x << "," << y;
            ASSERT_LE(p.alpha, 1.0) << "at pixel " << x << "," << y;
            opaque |= p.alpha == 1.0;
            clear |= p.alpha == 0.0;
            partial |= p.alpha > 0.0 && p.alpha < 1.0;
            minRed = std::min(minRed, p.red);
            maxRed = std::max(maxRed, p.red);
        }
    }
    EXPECT_TRUE(opaque && clear && partial);
    EXPECT_EQ(minRed, 0.0);
    EXPECT_GT(maxRed, 0.99);
}

}  // namespace
}  // namespace vexa::cli
