// The host's worlds: padded rows, pixel access at every depth, the sentinel,
// copies and pastes, and sizes that cannot be made.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host_error.h"
#include "world.h"

namespace {

using vexa::host::BytesPerPixel;
using vexa::host::DepthName;
using vexa::host::HostError;
using vexa::host::PixelDepth;
using vexa::host::World;

TEST(World, RowsArePaddedPastWidthAtEveryDepth) {
    for (PixelDepth depth : vexa::host::kAllDepths) {
        for (A_long width : {0, 1, 7, 64}) {
            World world(width, 3, depth);
            const A_long tight = width * static_cast<A_long>(BytesPerPixel(depth));
            EXPECT_GT(world.rowbytes(), tight) << DepthName(depth) << " width " << width;
            if (BytesPerPixel(depth) > 4) {
                EXPECT_NE(world.rowbytes() % static_cast<A_long>(BytesPerPixel(depth)), 0)
                    << DepthName(depth) << ": rows are not a whole number of pixels apart";
            }
            EXPECT_EQ(world.rowbytes() % 4, 0) << "rows stay aligned for every channel type";
            EXPECT_NE(world.def()->data, nullptr);
            EXPECT_TRUE(world.PaddingIntact());
        }
    }
}

TEST(World, WritingPastARowIsCaught) {
    for (PixelDepth depth : vexa::host::kAllDepths) {
        World world(5, 4, depth);
        std::memset(world.PixelAddress(5, 2), 0, 1);  // one byte past row 2's last pixel
        EXPECT_FALSE(world.PaddingIntact()) << DepthName(depth);
    }
}

TEST(World, PixelsReadBackAtEveryDepth) {
    struct ReadCase {
        PixelDepth depth;
        PF_PixelFloat set;
        PF_PixelFloat expected;
    };
    const ReadCase cases[] = {
        {PixelDepth::k8, {1, 0.5f, 2, -1}, {1, 128 / 255.0f, 1, 0}},
        {PixelDepth::k16, {1, 0.5f, 2, -1}, {1, 0.5f, 1, 0}},
        {PixelDepth::kFloat, {1, 0.5f, 2, -1}, {1, 0.5f, 2, -1}},
    };
    for (const ReadCase& c : cases) {
        World world(4, 3, c.depth);
        world.SetPixel(3, 2, c.set);
        const PF_PixelFloat got = world.GetPixel(3, 2);
        EXPECT_EQ(got.alpha, c.expected.alpha) << DepthName(c.depth);
        EXPECT_EQ(got.red, c.expected.red) << DepthName(c.depth);
        EXPECT_EQ(got.green, c.expected.green) << DepthName(c.depth);
        EXPECT_EQ(got.blue, c.expected.blue) << DepthName(c.depth);
        EXPECT_TRUE(world.PaddingIntact()) << DepthName(c.depth);
    }
}

TEST(World, SentinelIsFoundAndCounted) {
    for (PixelDepth depth : vexa::host::kAllDepths) {
        World world(6, 5, depth);
        world.FillSentinel();
        EXPECT_EQ(world.CountSentinels(), 30) << DepthName(depth);
        for (A_long y = 0; y < 5; ++y) {
            for (A_long x = 0; x < 6; ++x) world.SetPixel(x, y, PF_PixelFloat{0, 0, 0, 0});
        }
        world.FillSentinel();
        world.SetPixel(0, 0, PF_PixelFloat{1, 1, 1, 1});
        A_long x = -1;
        A_long y = -1;
        EXPECT_EQ(world.CountSentinels(&x, &y), 29) << DepthName(depth);
        EXPECT_EQ(x, 1);
        EXPECT_EQ(y, 0);
    }
}

TEST(World, CopyAndPasteMoveThePixelsOfARectangle) {
    for (PixelDepth depth : vexa::host::kAllDepths) {
        World source(9, 7, depth);
        for (A_long y = 0; y < 7; ++y) {
            for (A_long x = 0; x < 9; ++x) {
                source.SetPixel(x, y, PF_PixelFloat{1, x / 8.0f, y / 8.0f, 0});
            }
        }
        const World part = source.Copy(PF_LRect{2, 3, 7, 6});
        ASSERT_EQ(part.width(), 5);
        ASSERT_EQ(part.height(), 3);
        EXPECT_EQ(std::memcmp(part.PixelAddress(0, 0), source.PixelAddress(2, 3),
                              BytesPerPixel(depth)),
                  0);
        World target(9, 7, depth);
        target.Paste(part, 2, 3);
        EXPECT_TRUE(target.Copy(PF_LRect{2, 3, 7, 6}).SameBytes(part)) << DepthName(depth);
        EXPECT_TRUE(target.PaddingIntact());
        // Pasting partly outside drops what does not fit.
        target.Paste(part, 7, -1);
        EXPECT_TRUE(target.PaddingIntact()) << DepthName(depth);
        EXPECT_EQ(std::memcmp(target.PixelAddress(8, 0), part.PixelAddress(1, 1),
                              BytesPerPixel(depth)),
                  0);
        EXPECT_THROW(source.Copy(PF_LRect{5, 0, 10, 2}), HostError) << "outside the world";
    }
}

TEST(World, ImpossibleSizesAreRefused) {
    EXPECT_THROW(World(-1, 4, PixelDepth::k8), HostError);
    EXPECT_THROW(World(4, -1, PixelDepth::k8), HostError);
    // Rows longer than a 32-bit rowbytes can say.
    EXPECT_THROW(World(200000000, 1, PixelDepth::kFloat), HostError);
}

}  // namespace
