// The pixel adapters, called directly: channel conversions at each depth,
// what a pixel without alpha becomes, the null reference constant, and the
// lookup of input pixels in a source world.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "pixel_adapter_call.h"
#include "render/iterate_context.h"
#include "render/pixel_adapters.h"
#include "render/pixel_conversions.h"
#include "settings/render_settings.h"
#include "world.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

using namespace vexa::plugin;

namespace {

using test_support::CallAdapter;
using vexa::host::BytesPerPixel;
using vexa::host::DepthName;
using vexa::host::PixelDepth;
using vexa::host::World;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// ---------------------------------------------------------------------------
// Channel conversions
// ---------------------------------------------------------------------------

struct StoreCase {
    double value;
    int expected8;
    int expected16;
};

const StoreCase kStoreCases[] = {
    {1.0, 255, 32768},
    {0.5, 128, 16384},  // half rounds up
    {0.0, 0, 0},
    {-0.0, 0, 0},
    {1.2, 255, 32768},
    {-0.1, 0, 0},
    {1.0 / 255.0, 1, 129},
    {0.998, 254, 32702},
    {1.0 / 32768.0, 0, 1},
    {std::numeric_limits<double>::quiet_NaN(), 0, 0},
    {-std::numeric_limits<double>::quiet_NaN(), 0, 0},
    {1.0 + 1e-15, 255, 32768},  // a clip to 1 that rounded past it
    {-1e-17, 0, 0},             // and one to 0 that rounded below
    {1e300, 255, 32768},
    {std::numeric_limits<double>::infinity(), 255, 32768},
    {-std::numeric_limits<double>::infinity(), 0, 0},
};

TEST(ChannelConversion, IntegerChannelsClampRoundAndSendNaNToZero) {
    for (const StoreCase& c : kStoreCases) {
        A_u_char channel8 = 77;
        A_u_short channel16 = 77;
        StoreChannel(c.value, &channel8);
        StoreChannel(c.value, &channel16);
        EXPECT_EQ(channel8, c.expected8) << "8-bit store of " << c.value;
        EXPECT_EQ(channel16, c.expected16) << "16-bit store of " << c.value;
    }
}

#if defined(__SSE2__) || defined(_M_X64)
// The pair stores put each lane's channels where StoreChannel puts each
// alone, for the table's values and every 16-bit input value, each channel
// of the two pixels a different value; the 8-bit store copies the alphas.
TEST(ChannelConversion, PairStoresMatchEachChannelStoredAlone) {
    std::vector<double> values;
    for (const StoreCase& c : kStoreCases) values.push_back(c.value);
    for (int v = 0; v <= 65535; ++v) values.push_back(ChannelToDouble(static_cast<A_u_short>(v)));
    const std::size_t n = values.size();
    for (std::size_t i = 0; i < n; ++i) {
        double v[8];  // alpha, red, green, blue of the first pixel, then the second's
        for (std::size_t k = 0; k < 8; ++k) v[k] = values[(i + k * 977) % n];
        const auto lanes = [&](int channel) { return _mm_set_pd(v[4 + channel], v[channel]); };

        PF_Pixel16 words[2];
        StorePixelPair(lanes(0), lanes(1), lanes(2), lanes(3), words);
        const PF_Pixel alphas[2] = {{static_cast<A_u_char>(i), 1, 2, 3},
                                     {static_cast<A_u_char>(i * 7), 4, 5, 6}};
        PF_Pixel bytes[2];
        StorePixelPair(alphas, lanes(1), lanes(2), lanes(3), bytes);

        for (int p = 0; p < 2; ++p) {
            PF_Pixel16 word{};
            StoreChannel(v[4 * p], &word.alpha);
            StoreChannel(v[4 * p + 1], &word.red);
            StoreChannel(v[4 * p + 2], &word.green);
            StoreChannel(v[4 * p + 3], &word.blue);
            PF_Pixel byte{alphas[p].alpha, 0, 0, 0};
            StoreChannel(v[4 * p + 1], &byte.red);
            StoreChannel(v[4 * p + 2], &byte.green);
            StoreChannel(v[4 * p + 3], &byte.blue);
            EXPECT_EQ(std::memcmp(&words[p], &word, sizeof word), 0)
                << "16-bit pixel " << p << " of a, r, g, b " << v[4 * p] << ", " << v[4 * p + 1]
                << ", " << v[4 * p + 2] << ", " << v[4 * p + 3];
            EXPECT_EQ(std::memcmp(&bytes[p], &byte, sizeof byte), 0)
                << "8-bit pixel " << p << " of r, g, b " << v[4 * p + 1] << ", " << v[4 * p + 2]
                << ", " << v[4 * p + 3];
        }
    }
}
#endif

TEST(ChannelConversion, FloatChannelsKeepEveryValue) {
    for (double value : {1.5, -0.25, 0.1, 1e6, -3.0}) {
        float channel = 0.0f;
        StoreChannel(value, &channel);
        EXPECT_EQ(channel, static_cast<float>(value)) << "float store of " << value;
    }
    float channel = 0.0f;
    StoreChannel(std::numeric_limits<double>::quiet_NaN(), &channel);
    EXPECT_TRUE(std::isnan(channel));
}

TEST(ChannelConversion, InputScales) {
    EXPECT_EQ(ChannelToDouble(A_u_char{255}), 1.0);
    EXPECT_EQ(ChannelToDouble(A_u_char{128}), 128 / 255.0);
    EXPECT_EQ(ChannelToDouble(A_u_char{0}), 0.0);
    EXPECT_EQ(ChannelToDouble(A_u_short{32768}), 1.0);
    EXPECT_EQ(ChannelToDouble(A_u_short{16384}), 0.5);
    EXPECT_EQ(ChannelToDouble(A_u_short{65535}), 65535.0 / 32768.0);
    EXPECT_EQ(ChannelToDouble(1.5f), 1.5);
    EXPECT_EQ(ChannelToDouble(-0.25f), -0.25);
}

// ---------------------------------------------------------------------------
// Adapters
// ---------------------------------------------------------------------------

// Cells far larger than any test position, fills opaque, no gap, no
// antialiasing: every pixel is fully covered by fill 0.
RenderSettings FullCoverage(std::uint32_t composite_class) {
    RenderSettings s{};
    s.geometry = kSquare;
    s.cosRotation = 1.0;
    s.cellU = 1e6;
    s.cellV = 1e6;
    s.invCellU = 1e-6;
    s.invCellV = 1e-6;
    for (double& e : s.edgeScale) e = 1e6;
    for (FillEntry& fill : s.fills) fill = FillEntry{1.0, 1.0, 1.0, 1.0};
    s.compositeClass = composite_class;
    s.blendOp = kBlendNormal;
    s.opacity = 1.0;
    return s;
}

// "Stencil Alpha" with full coverage hands the layer pixel through as it is.
RenderSettings PassThrough() { return FullCoverage(kCompositeStencil); }

// Calls the adapter of `depth` with the reference constant an iterate over
// `settings` passes, the input pixels taken as `source` says and no render
// plan.
PF_Err Shade(PixelDepth depth, const RenderSettings& settings, const PixelSource& source, A_long x,
             A_long y, void* in, void* out) {
    IterateContext context = MakeIterateContext(settings, source, nullptr, RowRuns{});
    return CallAdapter(depth, &context, x, y, in, out);
}

struct RoundTripCase {
    PixelDepth depth;
    PF_PixelFloat stored;  // channel values as stored at that depth
};

TEST(PixelAdapters, PassThroughKeepsStoredValuesAtEveryDepth) {
    const RoundTripCase cases[] = {
        {PixelDepth::k8, {255, 128, 0, 77}},
        {PixelDepth::k8, {1, 255, 254, 3}},
        {PixelDepth::k16, {32768, 16384, 0, 12345}},
        {PixelDepth::k16, {1, 32768, 32767, 3}},
        {PixelDepth::kFloat, {1.0f, 1.5f, -0.25f, 0.3f}},
        {PixelDepth::kFloat, {0.25f, 7.0f, 0.0f, -2.0f}},
    };
    const RenderSettings settings = PassThrough();
    for (const RoundTripCase& c : cases) {
        World in(1, 1, c.depth);
        World out(1, 1, c.depth);
        switch (c.depth) {
            case PixelDepth::k8:
                in.At<PF_Pixel>(0, 0) = PF_Pixel{
                    static_cast<A_u_char>(c.stored.alpha), static_cast<A_u_char>(c.stored.red),
                    static_cast<A_u_char>(c.stored.green), static_cast<A_u_char>(c.stored.blue)};
                break;
            case PixelDepth::k16:
                in.At<PF_Pixel16>(0, 0) = PF_Pixel16{
                    static_cast<A_u_short>(c.stored.alpha), static_cast<A_u_short>(c.stored.red),
                    static_cast<A_u_short>(c.stored.green), static_cast<A_u_short>(c.stored.blue)};
                break;
            case PixelDepth::kFloat:
                in.At<PF_PixelFloat>(0, 0) = c.stored;
                break;
        }
        out.FillSentinel();
        EXPECT_EQ(Shade(c.depth, settings, PixelSource{}, 0, 0, in.PixelAddress(0, 0),
                        out.PixelAddress(0, 0)),
                  PF_Err_NONE);
        std::string where;
        EXPECT_TRUE(out.SameBytes(in, &where))
            << DepthName(c.depth) << " pass-through of " << vexa::host::DescribePixel(in, 0, 0)
            << ": " << where;
    }
}

// "Normal" at master opacity 0.5 of a white fill over an opaque black layer:
// the shaded colour is exactly 0.5.
TEST(PixelAdapters, HalfGreyLandsOnTheRoundedChannelValue) {
    RenderSettings settings = FullCoverage(kCompositeBlend);
    settings.opacity = 0.5;
    for (PixelDepth depth : vexa::host::kAllDepths) {
        World in(1, 1, depth);
        in.SetPixel(0, 0, PF_PixelFloat{1, 0, 0, 0});
        World out(1, 1, depth);
        Shade(depth, settings, PixelSource{}, 0, 0, in.PixelAddress(0, 0), out.PixelAddress(0, 0));
        World expected(1, 1, depth);
        switch (depth) {
            case PixelDepth::k8:
                expected.At<PF_Pixel>(0, 0) = PF_Pixel{255, 128, 128, 128};
                break;
            case PixelDepth::k16:
                expected.At<PF_Pixel16>(0, 0) = PF_Pixel16{32768, 16384, 16384, 16384};
                break;
            case PixelDepth::kFloat:
                expected.At<PF_PixelFloat>(0, 0) = PF_PixelFloat{1, 0.5f, 0.5f, 0.5f};
                break;
        }
        std::string where;
        EXPECT_TRUE(out.SameBytes(expected, &where)) << DepthName(depth) << ": " << where;
    }
}

struct NoAlphaCase {
    const char* what;
    RenderSettings settings;
    PF_PixelFloat input;  // normalised
    bool float_only;      // the input exists only in float
};

TEST(PixelAdapters, PixelWithoutAlphaIsWrittenAllZero) {
    // "None" shows the fill's colour; with fill opacity 0 its alpha is 0.
    RenderSettings invisible_fill = FullCoverage(kCompositeNone);
    for (FillEntry& fill : invisible_fill.fills) fill = FillEntry{1.0, 0.5, 0.25, 0.0};
    const NoAlphaCase cases[] = {
        {"coloured fill with zero alpha", invisible_fill, {1, 0.2f, 0.4f, 0.6f}, false},
        {"coloured layer with zero alpha", PassThrough(), {0, 0.9f, 0.8f, 0.7f}, false},
        {"negative alpha", PassThrough(), {-0.5f, 0.9f, 0.8f, 0.7f}, true},
        {"NaN alpha", PassThrough(), {kNaN, 0.9f, 0.8f, 0.7f}, true},
    };
    for (const NoAlphaCase& c : cases) {
        for (PixelDepth depth : vexa::host::kAllDepths) {
            if (c.float_only && depth != PixelDepth::kFloat) continue;
            World in(1, 1, depth);
            in.SetPixel(0, 0, c.input);
            World out(1, 1, depth);
            out.FillSentinel();
            Shade(depth, c.settings, PixelSource{}, 0, 0, in.PixelAddress(0, 0),
                  out.PixelAddress(0, 0));
            const World zero(1, 1, depth);
            std::string where;
            EXPECT_TRUE(out.SameBytes(zero, &where))
                << c.what << " at " << DepthName(depth) << ": " << where;
        }
    }
}

TEST(PixelAdapters, NullReferenceConstantLeavesTheOutputAlone) {
    for (PixelDepth depth : vexa::host::kAllDepths) {
        World in(1, 1, depth);
        in.SetPixel(0, 0, PF_PixelFloat{1, 1, 1, 1});
        World out(1, 1, depth);
        out.FillSentinel();
        EXPECT_EQ(CallAdapter(depth, nullptr, 0, 0, in.PixelAddress(0, 0), out.PixelAddress(0, 0)),
                  PF_Err_NONE)
            << DepthName(depth);
        EXPECT_TRUE(out.IsSentinel(0, 0)) << DepthName(depth);
    }
}

// ---------------------------------------------------------------------------
// Source lookup
// ---------------------------------------------------------------------------

// A source world whose every pixel is opaque and tells its column and row.
World NumberedSource(A_long width, A_long height, PixelDepth depth) {
    World source(width, height, depth);
    for (A_long y = 0; y < height; ++y) {
        for (A_long x = 0; x < width; ++x) {
            source.SetPixel(x, y, PF_PixelFloat{1, (x + 1) / 16.0f, (y + 1) / 16.0f, 0.5f});
        }
    }
    return source;
}

struct LookupCase {
    A_long x;
    A_long y;
    A_long source_x;  // -1: transparent
    A_long source_y;
};

TEST(SourceLookup, ReadsInsideTheReadableAreaAndTransparentOutside) {
    // The world is larger than the readable area, so a lookup that ignored
    // sourceWidth or sourceHeight would still find a pixel.
    constexpr A_long kOffsetX = 3;
    constexpr A_long kOffsetY = 2;
    const LookupCase cases[] = {
        {3, 2, 0, 0},  // first column and row
        {6, 4, 3, 2},  // last column and row
        {4, 3, 1, 1},
        {7, 3, -1, -1},  // right border: x = offset + width
        {2, 3, -1, -1},  // left border: x = offset - 1
        {4, 5, -1, -1},  // bottom border: y = offset + height
        {4, 1, -1, -1},  // top border: y = offset - 1
        {-100, -100, -1, -1},
        {std::numeric_limits<A_long>::max(), 3, -1, -1},
        {std::numeric_limits<A_long>::min(), 3, -1, -1},
    };
    for (PixelDepth depth : vexa::host::kAllDepths) {
        const World source = NumberedSource(6, 5, depth);
        const PixelSource lookup{1, source.def(), kOffsetX, kOffsetY, 4, 3};
        for (const LookupCase& c : cases) {
            // The iterate's own pixel must never be read in this mode.
            World iterated(1, 1, depth);
            iterated.SetPixel(0, 0, PF_PixelFloat{1, 0.9f, 0.9f, 0.9f});
            World out(1, 1, depth);
            out.FillSentinel();
            Shade(depth, PassThrough(), lookup, c.x, c.y, iterated.PixelAddress(0, 0),
                  out.PixelAddress(0, 0));
            const World expected =
                c.source_x < 0
                    ? World(1, 1, depth)
                    : source.Copy(PF_LRect{c.source_x, c.source_y, c.source_x + 1, c.source_y + 1});
            std::string where;
            EXPECT_TRUE(out.SameBytes(expected, &where))
                << DepthName(depth) << " at " << c.x << "," << c.y << ": " << where;
        }
    }
}

TEST(SourceLookup, EmptyReadableAreaIsTransparentEverywhere) {
    struct Extent {
        A_long width;
        A_long height;
    };
    for (const Extent extent : {Extent{0, 3}, Extent{4, 0}, Extent{0, 0}}) {
        for (PixelDepth depth : vexa::host::kAllDepths) {
            const World source = NumberedSource(6, 5, depth);
            const PixelSource lookup{1, source.def(), 0, 0, extent.width, extent.height};
            for (A_long y = 0; y < 5; ++y) {
                for (A_long x = 0; x < 6; ++x) {
                    World iterated = NumberedSource(1, 1, depth);
                    World out(1, 1, depth);
                    out.FillSentinel();
                    Shade(depth, PassThrough(), lookup, x, y, iterated.PixelAddress(0, 0),
                          out.PixelAddress(0, 0));
                    EXPECT_TRUE(out.SameBytes(World(1, 1, depth)))
                        << DepthName(depth) << " readable " << extent.width << " x "
                        << extent.height << ", pixel " << x << "," << y;
                }
            }
        }
    }
}

TEST(SourceLookup, NoSourceWorldAtAllIsTransparent) {
    const PixelSource lookup{1, nullptr, 0, 0, 0, 0};
    World iterated = NumberedSource(1, 1, PixelDepth::k8);
    World out(1, 1, PixelDepth::k8);
    out.FillSentinel();
    Shade(PixelDepth::k8, PassThrough(), lookup, 0, 0, iterated.PixelAddress(0, 0),
          out.PixelAddress(0, 0));
    EXPECT_TRUE(out.SameBytes(World(1, 1, PixelDepth::k8)));
}

#if defined(__linux__)
// A float world 30000 pixels wide has rows of 480000 bytes; its last rows
// lie more than 2^31 bytes past the first. Only the touched page of the
// reservation is ever backed by memory.
TEST(SourceLookup, AddressesPastTwoGigabytesInLargeWorlds) {
    constexpr A_long kWidth = 30000;
    constexpr A_long kHeight = 30000;
    constexpr std::size_t kRowBytes = std::size_t(kWidth) * sizeof(PF_PixelFloat);
    constexpr std::size_t kBytes = kRowBytes * kHeight;
    void* base = mmap(nullptr, kBytes, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (base == MAP_FAILED) {
        GTEST_SKIP() << "cannot reserve " << kBytes << " bytes of address space";
    }
    PF_EffectWorld world{};
    world.data = static_cast<PF_PixelPtr>(base);
    world.rowbytes = static_cast<A_long>(kRowBytes);
    world.width = kWidth;
    world.height = kHeight;
    const A_long x = 29995;
    const A_long y = 29998;
    auto* pixel =
        reinterpret_cast<PF_PixelFloat*>(static_cast<char*>(base) + std::size_t(y) * kRowBytes) + x;
    *pixel = PF_PixelFloat{1.0f, 0.25f, 0.5f, 0.75f};

    const PixelSource lookup{1, &world, 0, 0, kWidth, kHeight};
    PF_PixelFloat iterated{0, 0, 0, 0};
    PF_PixelFloat out{0, 0, 0, 0};
    Shade(PixelDepth::kFloat, PassThrough(), lookup, x, y, &iterated, &out);
    munmap(base, kBytes);
    EXPECT_EQ(out.alpha, 1.0f);
    EXPECT_EQ(out.red, 0.25f);
    EXPECT_EQ(out.green, 0.5f);
    EXPECT_EQ(out.blue, 0.75f);
}
#endif

}  // namespace
