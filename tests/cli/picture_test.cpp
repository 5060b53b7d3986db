/*
 * Pins down how Picture converts and stores numbers, and the synthetic layer from MakeTestLayer.
 * Rescale is checked against hand-worked values and then over the whole 0..32768 range; Set is
 * checked by reading back the stored channel. The crop test uses MakeTestLayer as its source, so
 * the last test makes sure that layer really has varied content.
 */
#include "picture.h"

#include <gtest/gtest.h>

#include "test_layer.h"

namespace vexa::cli {
namespace {

TEST(Picture, RescaleRoundsToNearestInWholeNumbers) {
    struct Case {
        std::uint32_t value, from, to, expected;
    };
    const Case cases[] = {
        {16384, 32768, 65535, 32768},  // 32767.5: halves go up
        {32768, 32768, 65535, 65535},
        {1, 32768, 65535, 2},
        {32768, 65535, 32768, 16384},  // 16384.25
        {65535, 65535, 32768, 32768},
        {128, 255, 32768, 16448},
        {40000, 32768, 255, 255},      // above full scale: clamped
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Rescale(c.value, c.from, c.to), c.expected)
            << c.value << " from " << c.from << " to " << c.to;
    }
}

TEST(Picture, SixteenBitValuesSurviveTheTripThroughSixteenBitFiles) {
    // The file scale has almost two steps for each world step, so rounding to a file value moves
    // it by about a quarter of a world step at most. World 1 becomes file 2, which scales back to
    // 1.00002 and rounds to 1.
    for (std::uint32_t world = 0; world <= 32768; ++world) {
        const std::uint32_t file = Rescale(world, 32768, 65535);
        ASSERT_EQ(Rescale(file, 65535, 32768), world) << "world value " << world;
    }
}

TEST(Picture, SetUsesTheAdaptersRounding) {
    struct Case {
        Depth depth;
        double value;
        double stored;
    };
    // Integer depths clamp and round halves up: 0.5 × 255 = 127.5 is stored as 128. Full scale at
    // 16 bits is 32768, and 32-bit values outside 0..1 are kept.
    const Case cases[] = {
        {Depth::k8, 0.5, 128},   {Depth::k8, 1.2, 255},      {Depth::k8, -0.1, 0},
        {Depth::k16, 0.5, 16384}, {Depth::k16, 1.0, 32768},  {Depth::k32, 1.5, 1.5},
        {Depth::k32, -0.25, -0.25},
    };
    for (const auto& c : cases) {
        Picture p(1, 1, c.depth);
        p.Set(0, 0, Rgba{c.value, 0, 0, 1});
        EXPECT_EQ(p.Channel(0, 0, 1), c.stored) << int(c.depth) << "-bit " << c.value;
    }
}

TEST(Picture, CropAndPasteAreInverse) {
    for (const Depth depth : {Depth::k8, Depth::k16, Depth::k32}) {
        const Picture whole = MakeTestLayer(40, 30, depth);
        Picture rebuilt(40, 30, depth);
        // The three pieces tile the picture without overlap: 17 + 23 = 40 columns, and 11 + 19 =
        // 30 rows on the right.
        rebuilt.Paste(whole.Crop(0, 0, 17, 30), 0, 0);
        rebuilt.Paste(whole.Crop(17, 0, 23, 11), 17, 0);
        rebuilt.Paste(whole.Crop(17, 11, 23, 19), 17, 11);
        EXPECT_TRUE(rebuilt == whole) << int(depth) << "-bit";
    }
}

TEST(TestLayer, HasRampsShapesAndPartialAlpha) {
    const Picture layer = MakeTestLayer(480, 270, Depth::k32);
    bool opaque = false, clear = false, partial = false;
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
