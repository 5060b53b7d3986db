// Pixel blends: the four non-separable modes with their luminance and
// saturation operations, the clip, the zero divisors float layers can reach,
// and the hand-off to the separable modes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <sstream>
#include <string>

#include "compositing/blend_channel.h"
#include "compositing/blend_pixel.h"
#include "compositing/color.h"
#include "compositing/composite.h"
#include "settings/render_settings.h"

namespace vexa::plugin {

// Lets gtest print the colours of a failing case.
std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    return os << "(" << c.red << ", " << c.green << ", " << c.blue << ")";
}

}  // namespace vexa::plugin

using namespace vexa::plugin;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// tolerance 0: bit for bit (but +0 and -0 are the same)
void ExpectRgb(const Rgb& got, const Rgb& expected, double tolerance, const std::string& what) {
    if (tolerance == 0) {
        EXPECT_EQ(got.red, expected.red) << what << ": red of " << got;
        EXPECT_EQ(got.green, expected.green) << what << ": green of " << got;
        EXPECT_EQ(got.blue, expected.blue) << what << ": blue of " << got;
    } else {
        EXPECT_NEAR(got.red, expected.red, tolerance) << what << ": red of " << got;
        EXPECT_NEAR(got.green, expected.green, tolerance) << what << ": green of " << got;
        EXPECT_NEAR(got.blue, expected.blue, tolerance) << what << ": blue of " << got;
    }
}

bool Finite(const Rgb& c) {
    return std::isfinite(c.red) && std::isfinite(c.green) && std::isfinite(c.blue);
}

const Rgb kBackdrop = {0.2, 0.4, 0.6};  // Lum 0.363, Sat 0.4
const Rgb kSource = {0.9, 0.1, 0.3};    // Lum 0.362, Sat 0.8

TEST(BlendPixel, NonSeparableModesAtTwoAmounts) {
    const struct {
        BlendOp op;
        Rgb full;  // amount 1
        Rgb half;  // amount 0.5
    } rows[] = {
        {kBlendHue, {0.632, 0.232, 0.332}, {0.416, 0.316, 0.466}},
        {kBlendSaturation, {0.037, 0.437, 0.837}, {0.1185, 0.4185, 0.7185}},
        {kBlendColor, {0.901, 0.101, 0.301}, {0.5505, 0.2505, 0.4505}},
        {kBlendLuminosity, {0.199, 0.399, 0.599}, {0.1995, 0.3995, 0.5995}},
    };
    for (const auto& row : rows) {
        ExpectRgb(BlendPixel(kBackdrop, kSource, row.op, 1.0), row.full, 1e-15,
                  std::string(BlendOpName(row.op)) + " at amount 1");
        ExpectRgb(BlendPixel(kBackdrop, kSource, row.op, 0.5), row.half, 1e-15,
                  std::string(BlendOpName(row.op)) + " at amount 0.5");
    }
}

TEST(BlendPixel, Clipping) {
    const struct {
        const char* what;
        BlendOp op;
        Rgb backdrop;
        Rgb source;
        Rgb expected;
    } rows[] = {
        // shifted to (1.601, 0.601, 0.601): pulled down to 1
        {"Color over light grey",
         kBlendColor,
         {0.9, 0.9, 0.9},
         {1, 0, 0},
         {1.0, 0.8573466476462196, 0.8573466476462196}},
        // shifted to (0.801, -0.199, -0.199): pulled up to 0
        {"Luminosity of dark grey on red",
         kBlendLuminosity,
         {1, 0, 0},
         {0.1, 0.1, 0.1},
         {0.33444816053511717, 0, 0}},
    };
    for (const auto& row : rows) {
        ExpectRgb(BlendPixel(row.backdrop, row.source, row.op, 1.0), row.expected, 0, row.what);
    }
}

TEST(BlendPixel, EdgeCases) {
    const struct {
        const char* what;
        BlendOp op;
        Rgb backdrop;
        Rgb source;
        double t;
        Rgb expected;
        double tolerance;  // 0: exact
    } rows[] = {
        // SetSat has nothing to stretch in a grey: the backdrop's luminance
        // comes back as a grey.
        {"Hue with a grey source",
         kBlendHue,
         kBackdrop,
         {0.5, 0.5, 0.5},
         1.0,
         {0.363, 0.363, 0.363},
         1e-15},
        {"Saturation over a grey backdrop",
         kBlendSaturation,
         {0.4, 0.4, 0.4},
         kSource,
         1.0,
         {0.4, 0.4, 0.4},
         1e-16},
        // Lum(0.34, 0.36, 0.43) equals Lum(kSource) in doubles.
        {"Color at equal luminance", kBlendColor, {0.34, 0.36, 0.43}, kSource, 1.0, kSource, 0},
        {"Luminosity at its own luminance", kBlendLuminosity, kBackdrop, kBackdrop, 1.0, kBackdrop,
         0},
    };
    for (const auto& row : rows) {
        ExpectRgb(BlendPixel(row.backdrop, row.source, row.op, row.t), row.expected, row.tolerance,
                  row.what);
    }
}

TEST(BlendPixel, AmountZeroLeavesTheBackdrop) {
    const Rgb backdrops[] = {kBackdrop,        {0.9, 0.9, 0.9}, {1, 0, 0},
                             {-0.3, 0.5, 1.7}, {-3, -3, -3},    {2, 3, 4}};
    const Rgb sources[] = {kSource, {0.5, 0.5, 0.5}, {0, 0, 1}};
    for (std::uint32_t op = kBlendHue; op <= kLastNonSeparableBlend; ++op) {
        for (const Rgb& b : backdrops) {
            for (const Rgb& s : sources) {
                std::ostringstream what;
                what << BlendOpName(op) << " backdrop " << b << " source " << s;
                ExpectRgb(BlendPixel(b, s, op, 0.0), b, 0, what.str());
            }
        }
    }
}

// Every op that is not one of the four goes channel by channel: red with
// red, green with green, blue with blue.
TEST(BlendPixel, OtherOpsAreThreeChannelBlends) {
    const std::uint32_t ops[] = {
        0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, kBlendDither, kBlendDitherOnly, 99};
    for (std::uint32_t op : ops) {
        const Rgb got = BlendPixel(kBackdrop, kSource, op, 0.7);
        const Rgb expected = {BlendChannel(0.2, 0.9, op, 0.7), BlendChannel(0.4, 0.1, op, 0.7),
                              BlendChannel(0.6, 0.3, op, 0.7)};
        ExpectRgb(got, expected, 0, std::string("op ") + std::to_string(op));
    }
}

// In-range colours give in-range results in every mode, up to rounding.
TEST(BlendPixel, InRangeStaysInRange) {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    constexpr double kSlack = 1e-14;
    for (int i = 0; i < 20000; ++i) {
        const Rgb b = {unit(rng), unit(rng), unit(rng)};
        const Rgb s = {unit(rng), unit(rng), unit(rng)};
        const double t = unit(rng);
        for (std::uint32_t op = 0; op <= kLastNonSeparableBlend; ++op) {
            const Rgb got = BlendPixel(b, s, op, t);
            for (double v : {got.red, got.green, got.blue}) {
                ASSERT_GE(v, -kSlack)
                    << BlendOpName(op) << " backdrop " << b << " source " << s << " t " << t;
                ASSERT_LE(v, 1 + kSlack)
                    << BlendOpName(op) << " backdrop " << b << " source " << s << " t " << t;
            }
        }
    }
}

TEST(SetSat, RolesAndTies) {
    const struct {
        const char* what;
        Rgb c;
        double s;
        Rgb expected;
        double tolerance;
    } rows[] = {
        {"two equal smallest", {0.3, 0.3, 0.8}, 0.5, {0, 0, 0.5}, 0},
        {"two equal largest", {0.8, 0.3, 0.8}, 0.5, {0.5, 0, 0.5}, 0},
        {"equal red and green largest", {0.8, 0.8, 0.3}, 0.5, {0.5, 0.5, 0}, 0},
        {"equal red and blue smallest", {0.3, 0.8, 0.3}, 0.5, {0, 0.5, 0}, 0},
        {"equal green and blue largest", {0.3, 0.8, 0.8}, 0.5, {0, 0.5, 0.5}, 0},
        {"equal green and blue smallest", {0.8, 0.3, 0.3}, 0.5, {0.5, 0, 0}, 0},
        {"grey", {0.6, 0.6, 0.6}, 0.5, {0, 0, 0}, 0},
        {"green smallest, red largest", kSource, 0.4, {0.4, 0, 0.1}, 1e-15},
        {"blue smallest, green largest", {0.5, 0.9, 0.1}, 0.4, {0.2, 0.4, 0}, 1e-15},
        {"red smallest, blue largest", {0.1, 0.5, 0.9}, 0.8, {0, 0.4, 0.8}, 1e-15},
    };
    for (const auto& row : rows) {
        ExpectRgb(SetSat(row.c, row.s), row.expected, row.tolerance, row.what);
    }
}

// The clip's divisors vanish only for a grey outside 0..1, which a float
// layer can bring. The result is finite: black below 0, white above 1.
TEST(SetLum, GreyOutsideTheRangeClipsToBlackOrWhite) {
    const struct {
        const char* what;
        Rgb c;
        double l;
        Rgb expected;
        double tolerance;
    } rows[] = {
        // Lum of a grey at -3 or 1.5 is exactly its level: a divisor of 0.
        {"grey at -3, divisor exactly 0", {0, 0, 0}, -3.0, {0, 0, 0}, 0},
        {"grey at 1.5, divisor exactly 0", {0, 0, 0}, 1.5, {1, 1, 1}, 0},
        {"grey at 3, divisor exactly 0", {0.2, 0.2, 0.2}, 3.0, {1, 1, 1}, 0},
        // Lum of a grey at -0.5 rounds to just above it: a divisor of 6e-17.
        {"grey at -0.5, divisor a rounding error", {0, 0, 0}, -0.5, {0, 0, 0}, 1e-15},
        {"grey at 2, divisor a rounding error", {0, 0, 0}, 2.0, {1, 1, 1}, 1e-15},
    };
    for (const auto& row : rows) {
        const Rgb got = SetLum(row.c, row.l);
        EXPECT_TRUE(Finite(got)) << row.what << ": " << got;
        ExpectRgb(got, row.expected, row.tolerance, row.what);
    }
}

// The same through the modes: a grey gets no hue from SetSat, so Hue,
// Saturation and Color over an out-of-range grey (or with a grey source)
// meet the zero divisor.
TEST(BlendPixel, OutOfRangeGreyBackdropsStayFinite) {
    const struct {
        const char* what;
        BlendOp op;
        Rgb backdrop;
        Rgb source;
        double t;
        Rgb expected;
    } rows[] = {
        {"Hue over grey -3", kBlendHue, {-3, -3, -3}, kSource, 1.0, {0, 0, 0}},
        {"Hue over grey 1.5", kBlendHue, {1.5, 1.5, 1.5}, kSource, 1.0, {1, 1, 1}},
        {"Hue over grey 1.5 at half amount",
         kBlendHue,
         {1.5, 1.5, 1.5},
         kSource,
         0.5,
         {1.25, 1.25, 1.25}},
        {"Saturation over grey -3", kBlendSaturation, {-3, -3, -3}, kSource, 1.0, {0, 0, 0}},
        {"Saturation of a grey source over (3, 3, 3)",
         kBlendSaturation,
         {3, 3, 3},
         {0.5, 0.5, 0.5},
         1.0,
         {1, 1, 1}},
        {"Color of a grey source over grey -3",
         kBlendColor,
         {-3, -3, -3},
         {0.5, 0.5, 0.5},
         1.0,
         {0, 0, 0}},
        {"Color of a grey source over grey 1.5",
         kBlendColor,
         {1.5, 1.5, 1.5},
         {0.2, 0.2, 0.2},
         1.0,
         {1, 1, 1}},
    };
    for (const auto& row : rows) {
        const Rgb got = BlendPixel(row.backdrop, row.source, row.op, row.t);
        EXPECT_TRUE(Finite(got)) << row.what << ": " << got;
        ExpectRgb(got, row.expected, 1e-15, row.what);
    }
}

// Finite but wild float backdrops, near-greys included, never produce an
// infinity or a NaN in any mode.
TEST(BlendPixel, FiniteFloatBackdropsGiveFiniteResults) {
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> wide(-1e6, 1e6);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int i = 0; i < 20000; ++i) {
        const double g = wide(rng);
        // Every third backdrop is a grey nudged by an ulp or two.
        const Rgb b =
            i % 3 == 0 ? Rgb{g, std::nextafter(g, 2 * g), g} : Rgb{wide(rng), wide(rng), wide(rng)};
        const Rgb s = {unit(rng), unit(rng), unit(rng)};
        for (std::uint32_t op = 0; op < kBlendOpCount; ++op) {
            const Rgb got = BlendPixel(b, s, op, unit(rng));
            ASSERT_TRUE(Finite(got))
                << BlendOpName(op) << " backdrop " << b << " source " << s << ": " << got;
        }
    }
}

// Non-finite backdrop channels (a float layer can carry them) are passed
// along, not hidden: in the separable modes only their own channel is
// touched; the non-separable modes, which need the whole colour's luminance,
// give no finite channel at all rather than a made-up colour.
TEST(BlendPixel, NonFiniteBackdropChannels) {
    const double bad[] = {kNaN, kInf, -kInf};
    for (double v : bad) {
        for (int channel = 0; channel < 3; ++channel) {
            Rgb b = kBackdrop;
            (channel == 0 ? b.red : channel == 1 ? b.green : b.blue) = v;
            for (std::uint32_t op = 0; op < kBlendOpCount; ++op) {
                const Rgb got = BlendPixel(b, kSource, op, 0.5);
                std::ostringstream what;
                what << BlendOpName(op) << " backdrop " << b;
                if (op >= kBlendHue && op <= kLastNonSeparableBlend) {
                    EXPECT_TRUE(!std::isfinite(got.red) && !std::isfinite(got.green) &&
                                !std::isfinite(got.blue))
                        << what.str() << ": " << got;
                } else {
                    const Rgb clean = BlendPixel(kBackdrop, kSource, op, 0.5);
                    if (channel != 0) {
                        EXPECT_EQ(got.red, clean.red) << what.str();
                    }
                    if (channel != 1) {
                        EXPECT_EQ(got.green, clean.green) << what.str();
                    }
                    if (channel != 2) {
                        EXPECT_EQ(got.blue, clean.blue) << what.str();
                    }
                }
            }
        }
    }
}

}  // namespace

#if defined(VEXA_LUM_PAIRS)
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Two colours shifted together give, lane by lane, the bits each gives
// alone, or are declined; over 8-bit colours (what the pairs serve), greys
// at the ends of the range among them, shifted to every kind of target.
TEST(SetLumFromPair, EachLaneIsTheOnePixelShiftOrThePairIsDeclined) {
    std::mt19937_64 rng(26);
    std::uniform_int_distribution<int> byte(0, 255);
    const auto colour = [&]() {
        if (byte(rng) < 16) {
            const double level = byte(rng) < 128 ? 0.0 : 1.0;
            return Rgb{level, level, level};
        }
        return Rgb{byte(rng) / 255.0, byte(rng) / 255.0, byte(rng) / 255.0};
    };
    int paired = 0;
    constexpr int kPairs = 200000;
    for (int i = 0; i < kPairs; ++i) {
        const Rgb c0 = colour();
        const Rgb c1 = byte(rng) < 64 ? c0 : colour();
        // The target luminance of another 8-bit colour, as Color and
        // Luminosity take it, or one of the ends.
        const double l0 = byte(rng) < 16 ? 0.0 : Lum(colour());
        const double l1 = byte(rng) < 64 ? l0 : Lum(colour());
        const RgbPair c{DoublePair{c0.red, c1.red}, DoublePair{c0.green, c1.green},
                        DoublePair{c0.blue, c1.blue}};
        RgbPair out;
        if (!SetLumFromPair(c, DoublePair{Lum(c0), Lum(c1)}, DoublePair{l0, l1}, &out)) continue;
        ++paired;
        const Rgb alone[2] = {SetLumFrom(c0, Lum(c0), l0), SetLumFrom(c1, Lum(c1), l1)};
        for (int lane = 0; lane < 2; ++lane) {
            std::ostringstream what;
            what << "pair " << i << " lane " << lane << ": " << (lane == 0 ? c0 : c1)
                 << " to luminance " << (lane == 0 ? l0 : l1);
            EXPECT_TRUE(SameBits(out.red[lane], alone[lane].red)) << what.str();
            EXPECT_TRUE(SameBits(out.green[lane], alone[lane].green)) << what.str();
            EXPECT_TRUE(SameBits(out.blue[lane], alone[lane].blue)) << what.str();
        }
    }
    // Identical neighbours always take the same branches, so a good share
    // pairs; the test is about the bits, this only shows it ran.
    EXPECT_GT(paired, kPairs / 4);
}

// The four whole-colour blends on two 8-bit backdrops at once give, lane by
// lane, the bits of the one-pixel blend, whatever branches each lane takes.
// Channels are often drawn from a few levels, so that ties (which decide
// SetSat's roles) and greys come up in every arrangement.
TEST(NonSeparableBlendedPair, EachLaneIsTheOnePixelBlend) {
    struct Op {
        const char* name;
        bool (*pair)(const RgbPair&, const BlendSource&, RgbPair*);
        Rgb (*alone)(const Rgb&, const BlendSource&);
    };
    const Op ops[] = {
        {"Hue", &NonSeparableBlendedPair<kBlendHue>, &NonSeparableBlended<kBlendHue>},
        {"Saturation", &NonSeparableBlendedPair<kBlendSaturation>,
         &NonSeparableBlended<kBlendSaturation>},
        {"Color", &NonSeparableBlendedPair<kBlendColor>, &NonSeparableBlended<kBlendColor>},
        {"Luminosity", &NonSeparableBlendedPair<kBlendLuminosity>,
         &NonSeparableBlended<kBlendLuminosity>},
    };
    std::mt19937_64 rng(2612);
    std::uniform_int_distribution<int> byte(0, 255);
    const int levels[] = {0, 51, 128, 255};
    const auto channel = [&](bool fewLevels) {
        return (fewLevels ? levels[byte(rng) & 3] : byte(rng)) / 255.0;
    };
    const auto colour = [&]() {
        const bool fewLevels = byte(rng) < 96;
        return Rgb{channel(fewLevels), channel(fewLevels), channel(fewLevels)};
    };
    for (const Op& op : ops) {
        int paired = 0;
        constexpr int kPairs = 100000;
        for (int i = 0; i < kPairs; ++i) {
            const BlendSource source = MakeBlendSource(colour());
            const Rgb b0 = colour();
            const Rgb b1 = byte(rng) < 32 ? b0 : colour();
            const RgbPair b{DoublePair{b0.red, b1.red}, DoublePair{b0.green, b1.green},
                            DoublePair{b0.blue, b1.blue}};
            RgbPair out;
            if (!op.pair(b, source, &out)) continue;
            ++paired;
            const Rgb alone[2] = {op.alone(b0, source), op.alone(b1, source)};
            for (int lane = 0; lane < 2; ++lane) {
                std::ostringstream what;
                what << op.name << ", pair " << i << " lane " << lane << ": backdrop "
                     << (lane == 0 ? b0 : b1) << ", source " << source.color;
                EXPECT_TRUE(SameBits(out.red[lane], alone[lane].red)) << what.str();
                EXPECT_TRUE(SameBits(out.green[lane], alone[lane].green)) << what.str();
                EXPECT_TRUE(SameBits(out.blue[lane], alone[lane].blue)) << what.str();
            }
        }
        // Colours in range clip on one side at most and never by zero, so
        // no pair is declined; were some, the renders would only be slower,
        // but the lanes checked above would be fewer.
        EXPECT_EQ(paired, kPairs) << op.name;
    }
}
#endif
