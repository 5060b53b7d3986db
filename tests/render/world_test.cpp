// The host's worlds: padded rows, pixel access at every depth, the sentinel,
// copies and pastes, views and borrowed pixels, and sizes that cannot be
// made.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "host_error.h"
#include "world.h"

namespace {

using vexa::host::BytesPerPixel;
using vexa::host::DepthName;
using vexa::host::HostError;
using vexa::host::PixelDepth;
using vexa::host::World;

// Width 0 is among the sizes because a world without pixels must still have padding in its rows
// and a data pointer that is not null.
TEST(World, RowsArePaddedPastWidthAtEveryDepth) {
    for (PixelDepth depth : vexa::host::kAllDepths) {
        for (A_long width : {0, 1, 7, 64}) {
            World world(width, 3, depth);
            const A_long tight = width * static_cast<A_long>(BytesPerPixel(depth));
            // The comparison is strict, so at width 0, where the tight size is 0, a row must still
            // take up some bytes.
            EXPECT_GT(world.rowbytes(), tight) << DepthName(depth) << " width " << width;
            // Four-byte pixels are left out because the alignment check below makes rowbytes a
            // multiple of 4, which is always a whole number of such pixels. With 8-byte pixels
            // both checks can hold: 60 bytes leave 4 over when divided by 8 and nothing when
            // divided by 4.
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
        // Columns run from 0 to 4, so column 5 is where the padding starts. PixelAddress has to
        // accept an x equal to the width, and the zero is noticed only if the padding holds
        // something else there.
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
    // Values are in the order alpha, red, green, blue. At 8 bits 0.5 * 255 = 127.5 is stored as
    // 128 and reads back as 128/255, while at 16 bits 0.5 * 32768 = 16384 is exact. The integer
    // depths clamp 2 and -1 to 1 and 0; float keeps them.
    const ReadCase cases[] = {
        {PixelDepth::k8, {1, 0.5f, 2, -1}, {1, 128 / 255.0f, 1, 0}},
        {PixelDepth::k16, {1, 0.5f, 2, -1}, {1, 0.5f, 1, 0}},
        {PixelDepth::kFloat, {1, 0.5f, 2, -1}, {1, 0.5f, 2, -1}},
    };
    for (const ReadCase& c : cases) {
        World world(4, 3, c.depth);
        // This is the last pixel of the last row, so a write wider than one pixel would run into
        // the padding that is checked at the end.
        world.SetPixel(3, 2, c.set);
        const PF_PixelFloat got = world.GetPixel(3, 2);
        EXPECT_EQ(got.alpha, c.expected.alpha) << DepthName(c.depth);
        EXPECT_EQ(got.red, c.expected.red) << DepthName(c.depth);
        EXPECT_EQ(got.green, c.expected.green) << DepthName(c.depth);
        EXPECT_EQ(got.blue, c.expected.blue) << DepthName(c.depth);
        EXPECT_TRUE(world.PaddingIntact()) << DepthName(c.depth);
    }
}

TEST(World, SettingRoundsHalvesUpAndClampsIntegerDepths) {
    struct SetCase {
        PixelDepth depth;
        double value;
        double stored;
    };
    // The two small 16-bit values tell rounding halves up from rounding to even: 1/65536 * 32768 =
    // 0.5 must give 1, not 0, and 5/65536 * 32768 = 2.5 must give 3, not 2. NaN has no nearest
    // integer and has to end up as 0.
    const SetCase cases[] = {
        {PixelDepth::k8, 0.5, 128},        {PixelDepth::k8, 1.2, 255},
        {PixelDepth::k8, -0.1, 0},         {PixelDepth::k8, std::nan(""), 0},
        {PixelDepth::k16, 0.5, 16384},     {PixelDepth::k16, 1.0, 32768},
        {PixelDepth::k16, 1.0 / 65536, 1}, {PixelDepth::k16, 5.0 / 65536, 3},
        {PixelDepth::kFloat, 1.5, 1.5},    {PixelDepth::kFloat, -0.25, -0.25},
    };
    for (const SetCase& c : cases) {
        World world(1, 1, c.depth);
        // Rgba starts with red and ends with alpha, whereas PF_PixelFloat starts with alpha.
        // Either way red is channel 1, and Channel returns it in stored units such as 128 or
        // 16384, not as a fraction.
        world.Set(0, 0, vexa::host::Rgba{c.value, 0, 0, 1});
        EXPECT_EQ(world.Channel(0, 0, 1), c.stored) << DepthName(c.depth) << " " << c.value;
        // The float form rounds the same way.
        world.SetPixel(0, 0, PF_PixelFloat{1, float(c.value), 0, 0});
        EXPECT_EQ(world.Channel(0, 0, 1), c.stored) << DepthName(c.depth) << " " << c.value;
    }
}

TEST(World, DepthsAreSpelledAndReadFromOneTable) {
    for (PixelDepth depth : vexa::host::kAllDepths) {
        // Spelling a depth and parsing it again must give the same depth, so a depth added to
        // kAllDepths needs both directions.
        EXPECT_EQ(vexa::host::ParseDepth(vexa::host::DepthBits(depth)), depth) << DepthName(depth);
    }
    EXPECT_STREQ(DepthName(PixelDepth::kFloat), "32-bit float");
    for (const char* text : {"", "7", "24", "32.0", "float", "-8"}) {
        EXPECT_FALSE(vexa::host::ParseDepth(text).has_value()) << "\"" << text << "\"";
    }
}

TEST(World, SentinelIsFoundAndCounted) {
    for (PixelDepth depth : vexa::host::kAllDepths) {
        World world(6, 5, depth);
        world.FillSentinel();
        EXPECT_EQ(world.CountSentinels(), 30) << DepthName(depth);
        // Every sentinel is overwritten first, so the second fill has to work over pixels already
        // in use, not just on a new world.
        for (A_long y = 0; y < 5; ++y) {
            for (A_long x = 0; x < 6; ++x) world.SetPixel(x, y, PF_PixelFloat{0, 0, 0, 0});
        }
        world.FillSentinel();
        world.SetPixel(0, 0, PF_PixelFloat{1, 1, 1, 1});
        // Neither coordinate can be -1, so the checks below pass only if CountSentinels writes
        // both.
        A_long x = -1;
        A_long y = -1;
        // One of 30 pixels was replaced, leaving 29. The position reported is the first sentinel
        // in row order: (1, 0), where a search down the columns would give (0, 1).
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
                // Red depends on the column and green on the row, so each pixel is unique and a
                // shifted copy shows up. Dividing by 8 keeps every value within 0 to 1, where no
                // depth clamps.
                source.SetPixel(x, y, PF_PixelFloat{1, x / 8.0f, y / 8.0f, 0});
            }
        }
        // The rectangle is left, top, right, bottom with the last two exclusive, which gives 7 - 2
        // = 5 columns and 6 - 3 = 3 rows.
        const World part = source.Copy(PF_LRect{2, 3, 7, 6});
        ASSERT_EQ(part.width(), 5);
        ASSERT_EQ(part.height(), 3);
        EXPECT_EQ(
            std::memcmp(part.PixelAddress(0, 0), source.PixelAddress(2, 3), BytesPerPixel(depth)),
            0);
        World target(9, 7, depth);
        target.Paste(part, 2, 3);
        EXPECT_TRUE(target.Copy(PF_LRect{2, 3, 7, 6}).SameBytes(part)) << DepthName(depth);
        EXPECT_TRUE(target.PaddingIntact());
        // Pasting partly outside drops what does not fit.
        target.Paste(part, 7, -1);
        EXPECT_TRUE(target.PaddingIntact()) << DepthName(depth);
        // With the paste at (7, -1), pixel (1, 1) of the part lands at (8, 0), the top right
        // corner of the target. Only the part's columns 0 and 1 and rows 1 and 2 fit.
        EXPECT_EQ(
            std::memcmp(target.PixelAddress(8, 0), part.PixelAddress(1, 1), BytesPerPixel(depth)),
            0);
        // Unlike Paste, Copy does not clip: a right edge of 10 in a world 9 wide is refused.
        EXPECT_THROW(source.Copy(PF_LRect{5, 0, 10, 2}), HostError) << "outside the world";
    }
}

TEST(World, ViewsAndBorrowedWorldsReadAndWriteTheirOwnersPixels) {
    for (PixelDepth depth : vexa::host::kAllDepths) {
        World owner(9, 7, depth);
        for (A_long y = 0; y < 7; ++y) {
            for (A_long x = 0; x < 9; ++x) {
                owner.SetPixel(x, y, PF_PixelFloat{1, x / 8.0f, y / 8.0f, 0});
            }
        }
        const PF_LRect rect{2, 3, 7, 6};
        // Pixel (x, y) of the view is pixel (x + 2, y + 3) of the owner, so the owner has to
        // outlive the view.
        World view = owner.View(rect);
        EXPECT_TRUE(view.borrowed());
        EXPECT_FALSE(owner.borrowed());
        ASSERT_EQ(view.width(), 5);
        ASSERT_EQ(view.height(), 3);
        EXPECT_EQ(view.rowbytes(), owner.rowbytes()) << "the owner's rows, not a copy's";
        EXPECT_TRUE(view.SameBytes(owner.Copy(rect))) << DepthName(depth);
        PixelDepth seen = PixelDepth::k8;
        EXPECT_TRUE(vexa::host::DepthOfWorld(*view.def(), &seen)) << "a world of this host";
        EXPECT_EQ(seen, depth);

        // A write through the view lands in the owner, at the view's offset.
        view.SetPixel(4, 2, PF_PixelFloat{1, 1, 1, 1});
        // View pixel (4, 2) is owner pixel (6, 5). Its blue was 0 in the pattern above, so a 1 can
        // only have come through the view.
        EXPECT_EQ(owner.GetPixel(6, 5).blue, 1.0f) << DepthName(depth);
        // The view's last pixel is followed by the owner's next one, not by
        // padding of its own, so nothing can be told from it; the owner
        // still guards its rows.
        std::memset(view.PixelAddress(5, 0), 0, BytesPerPixel(depth));
        EXPECT_TRUE(view.PaddingIntact());
        // Column 5 of the view is column 7 of the owner, still one of its nine pixels, so the
        // owner's padding was never touched.
        EXPECT_TRUE(owner.PaddingIntact());

        // Tightly packed pixels of someone else's, as an image file's.
        const std::size_t pixel = BytesPerPixel(depth);
        // These rows have no padding at all, so Borrow must accept a rowbytes of exactly width
        // times pixel size, which a world with its own pixels never has.
        std::vector<unsigned char> pixels(4 * 2 * pixel, 0);
        World borrowed = World::Borrow(pixels.data(), 4, 2, A_long(4 * pixel), depth);
        borrowed.SetPixel(3, 1, PF_PixelFloat{1, 0, 0, 0});
        World copy = borrowed.Copy();
        EXPECT_FALSE(copy.borrowed());
        EXPECT_EQ(copy.GetPixel(3, 1).alpha, 1.0f) << DepthName(depth);
        // Row 1 begins right after row 0's four pixels.
        EXPECT_EQ(std::memcmp(pixels.data() + 7 * pixel, copy.PixelAddress(3, 1), pixel), 0)
            << DepthName(depth);

        // Moving keeps borrowing: the pixels stay where they are.
        World moved = std::move(borrowed);
        EXPECT_EQ(static_cast<void*>(moved.def()->data), pixels.data());
        EXPECT_THROW(owner.View(PF_LRect{5, 0, 10, 2}), HostError) << "outside the world";
    }
    unsigned char byte = 0;
    struct BadBorrow {
        const char* what;
        void* pixels;
        A_long width, height, rowbytes;
    };
    // A float pixel takes 16 bytes, so 16 is just enough for one column and each case has a single
    // fault. Two columns need 32 bytes, which makes 31 one too few.
    const BadBorrow refused[] = {
        {"null pixels", nullptr, 1, 1, 16},      {"negative width", &byte, -1, 1, 16},
        {"negative height", &byte, 1, -1, 16},   {"rows shorter than the width", &byte, 2, 1, 31},
        {"negative rowbytes", &byte, 1, 1, -16},
    };
    for (const BadBorrow& c : refused) {
        EXPECT_THROW(World::Borrow(c.pixels, c.width, c.height, c.rowbytes, PixelDepth::kFloat),
                     HostError)
            << c.what;
    }
}

// The last size fails on its product, not its width: 200000000 * 16 = 3200000000 bytes a row,
// beyond the signed 32-bit maximum of 2147483647.
TEST(World, ImpossibleSizesAreRefused) {
    EXPECT_THROW(World(-1, 4, PixelDepth::k8), HostError);
    EXPECT_THROW(World(4, -1, PixelDepth::k8), HostError);
    // Rows longer than a 32-bit rowbytes can say.
    EXPECT_THROW(World(200000000, 1, PixelDepth::kFloat), HostError);
}

}  // namespace
