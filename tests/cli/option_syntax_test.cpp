/*
 * Checks the parsers that turn command-line option text into sizes, colours, downsample factors,
 * regions, depths and frame rates. Good values are compared field by field and without tolerance,
 * because factors and rates are kept as integer ratios rather than as rounded decimals. Bad values
 * have to raise a usage error whose message contains a given fragment. The parsers are called
 * directly on strings, and no test depends on another.
 */
#include "option_syntax.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "cli_error.h"

namespace vexa::cli {
namespace {

TEST(OptionSyntax, ReadsGoodValues) {
    const LayerSize size = ParseLayerSize("640x360");
    EXPECT_EQ(size.width, 640);
    EXPECT_EQ(size.height, 360);

    const Rgba color = ParseLayerColor("0.5, 0.25,0,1", PixelDepth::k8);
    EXPECT_EQ(color.red, 0.5);
    EXPECT_EQ(color.green, 0.25);
    EXPECT_EQ(color.alpha, 1.0);
    EXPECT_EQ(ParseLayerColor("2.0,0,0,1", PixelDepth::kFloat).red,
              2.0);  // float layers may be brighter

    // A single factor applies to both axes; with two, the first is x and the second is y.
    const Downsample one = ParseDownsample("1/2");
    EXPECT_EQ(one.x.num, 1);
    EXPECT_EQ(one.y.den, 2);
    const Downsample two = ParseDownsample("1/2,1/4");
    EXPECT_EQ(two.x.den, 2);
    EXPECT_EQ(two.y.den, 4);

    // Edges may be negative, so a region can start left of or above the origin; what is required
    // is L < R and T < B.
    const Rect rect = ParseRegion("-10,-5,100,50");
    EXPECT_EQ(rect.left, -10);
    EXPECT_EQ(rect.top, -5);
    EXPECT_EQ(rect.right, 100);
    EXPECT_EQ(rect.bottom, 50);

    EXPECT_EQ(ParseDepth("16"), PixelDepth::k16);
}

// --layer-color reads the syntax every colour option reads; the command
// lines written before it ("1,1,1,1" for white) keep their meaning.
TEST(OptionSyntax, LayerColourSpellings) {
    struct Case {
        const char* text;
        PixelDepth depth;
        Rgba color;
    };
    // The spelling picks the scale. "255,51,0,102" counts in 255ths, so 51 gives 0.2 and the alpha
    // 102 gives 0.4, while "1.0,0.5,0" already holds fractions. Hex pairs are 255ths as well: 33,
    // 66 and 99 are 51, 102 and 153, giving 0.2, 0.4 and 0.6. Where alpha is left out it becomes
    // 1. The float row keeps 4.0 and -0.5, which lie outside 0 to 1.
    const Case cases[] = {
        {"1,1,1,1", PixelDepth::k8, {1.0, 1.0, 1.0, 1.0}},
        {"0,0,0,0", PixelDepth::k8, {0.0, 0.0, 0.0, 0.0}},
        {"0.1,0.2,0.3,1", PixelDepth::k16, {0.1, 0.2, 0.3, 1.0}},
        {"255,51,0", PixelDepth::k8, {1.0, 0.2, 0.0, 1.0}},
        {"255,51,0,102", PixelDepth::k8, {1.0, 0.2, 0.0, 0.4}},
        {"1.0,0.5,0", PixelDepth::k8, {1.0, 0.5, 0.0, 1.0}},
        {"#f00", PixelDepth::k8, {1.0, 0.0, 0.0, 1.0}},
        {"#33669966", PixelDepth::k16, {0.2, 0.4, 0.6, 0.4}},
        {"4.0,-0.5,0,0.5", PixelDepth::kFloat, {4.0, -0.5, 0.0, 0.5}},
    };
    for (const Case& c : cases) {
        const Rgba color = ParseLayerColor(c.text, c.depth);
        // There is no tolerance here: 51 / 255 has to arrive at the same stored value as the
        // literal 0.2.
        EXPECT_EQ(color.red, c.color.red) << c.text;
        EXPECT_EQ(color.green, c.color.green) << c.text;
        EXPECT_EQ(color.blue, c.color.blue) << c.text;
        EXPECT_EQ(color.alpha, c.color.alpha) << c.text;
    }
}

// A decimal factor becomes the fraction it names exactly, in lowest terms;
// a fraction typed as NUM/DEN goes to the host as typed.
TEST(OptionSyntax, DownsampleDecimalsAreExactFractions) {
    struct Case {
        const char* text;
        Ratio x;
        Ratio y;
    };
    // The digits after the point become a numerator over a power of ten, which is then reduced:
    // 0.125 is 125/1000, so 1/8, while 333/1000 has no common factor and stays. Nine decimals give
    // a denominator of 1000000000, which still fits in 32 signed bits; ten would not.
    const Case cases[] = {
        {"0.5", {1, 2}, {1, 2}},
        {"0.25", {1, 4}, {1, 4}},
        {".5", {1, 2}, {1, 2}},
        {"1", {1, 1}, {1, 1}},
        {"1.000", {1, 1}, {1, 1}},
        {"0.333", {333, 1000}, {333, 1000}},
        {"0.5,1/3", {1, 2}, {1, 3}},
        {"0.125, 0.2", {1, 8}, {1, 5}},
        {"2/4", {2, 4}, {2, 4}},
        {"0.000000001", {1, 1000000000}, {1, 1000000000}},
        // Zeros that end the decimals do not count towards the nine.
        {"0.2500000000", {1, 4}, {1, 4}},
    };
    for (const Case& c : cases) {
        const Downsample d = ParseDownsample(c.text);
        // Numerator and denominator are checked separately, because comparing quotients could not
        // tell 2/4 from 1/2.
        EXPECT_EQ(d.x.num, c.x.num) << c.text;
        EXPECT_EQ(d.x.den, c.x.den) << c.text;
        EXPECT_EQ(d.y.num, c.y.num) << c.text;
        EXPECT_EQ(d.y.den, c.y.den) << c.text;
    }
}

TEST(OptionSyntax, FrameRatesAreExactTicks) {
    struct Case {
        const char* text;
        long long scale;
        long long step;
    };
    // Unlike downsample factors, rates typed as NUM/DEN are reduced too, so 48/2 gives 24 and 1.
    // The limit of 2147483647 applies after reduction: 50000.123456 starts as 50000123456/1000000,
    // too large for 32 bits, and dividing both by 64 gives 781251929/15625, which fits.
    const Case cases[] = {
        {"30", 30, 1},
        {"29.97", 2997, 100},
        {"23.976", 2997, 125},  // 23976/1000 in lowest terms
        {"24000/1001", 24000, 1001},
        {"48/2", 24, 1},
        {"30.000", 30, 1},
        {".5", 1, 2},
        {"50000.123456", 781251929, 15625},
        {"2147483647", 2147483647, 1},
    };
    for (const auto& c : cases) {
        const FrameRate rate = ParseFrameRate(c.text);
        EXPECT_EQ(rate.scale, c.scale) << c.text;
        EXPECT_EQ(rate.step, c.step) << c.text;
    }
}

// Wrapping the call in a function lets parsers with different return types share one table, and
// delays the throw until the loop is inside its try block.
struct BadCase {
    const char* label;
    std::function<void()> parse;
    const char* message;
};

TEST(OptionSyntax, RefusesBadValuesNamingTheOption) {
    // Several rows sit just past a limit. 2147483648 is one above the largest rate accepted, and
    // 4294967296 is 2^32, which would wrap to 0 if cut to 32 bits before the check. "10,10,10,20"
    // has zero width, so equal edges are refused like reversed ones. "5e-1" would equal 0.5, but
    // exponents are not part of the syntax.
    const BadCase cases[] = {
        {"size without x", [] { ParseLayerSize("1920"); }, "--size"},
        {"size words", [] { ParseLayerSize("wide x tall"); }, "WxH"},
        {"colour two channels", [] { ParseLayerColor("1,1", PixelDepth::k8); }, "R,G,B,A"},
        {"colour above 255", [] { ParseLayerColor("256,0,0", PixelDepth::kFloat); }, "0 to 255"},
        {"colour above 1 at 8 bits", [] { ParseLayerColor("1.5,0,0,1", PixelDepth::k8); },
         "0 to 1"},
        {"alpha above 1 in float", [] { ParseLayerColor("1,0,0,2.0", PixelDepth::kFloat); },
         "alpha"},
        {"downsample not a number", [] { ParseDownsample("half"); }, "NUM/DEN"},
        {"downsample a whole number above 1", [] { ParseDownsample("2"); }, "above 0 to 1"},
        {"downsample decimal zero", [] { ParseDownsample("0.0"); }, "above 0 to 1"},
        {"downsample decimal above 1", [] { ParseDownsample("1.5"); }, "above 0 to 1"},
        {"downsample ten decimals", [] { ParseDownsample("0.1234567891"); }, "at most 9"},
        {"downsample exponent", [] { ParseDownsample("5e-1"); }, "NUM/DEN"},
        {"downsample negative decimal", [] { ParseDownsample("-0.5"); }, "NUM/DEN"},
        {"downsample above 1", [] { ParseDownsample("3/2"); }, "above 0 to 1"},
        {"downsample zero", [] { ParseDownsample("0/2"); }, "above 0 to 1"},
        {"downsample zero denominator", [] { ParseDownsample("1/0"); }, "above 0 to 1"},
        {"downsample three", [] { ParseDownsample("1/2,1/2,1/2"); }, "one for x and one for y"},
        {"region three numbers", [] { ParseRegion("1,2,3"); }, "L,T,R,B"},
        {"region empty", [] { ParseRegion("10,10,10,20"); }, "L < R"},
        {"region reversed", [] { ParseRegion("0,20,10,10"); }, "T < B"},
        {"depth 12", [] { ParseDepth("12"); }, "8, 16 or 32"},
        {"fps past 32 bits", [] { ParseFrameRate("2147483648"); }, "32-bit"},
        {"fps ratio past 32 bits", [] { ParseFrameRate("1/4294967296"); }, "32-bit"},
        {"fps with an exponent", [] { ParseFrameRate("1e10"); }, "NUM/DEN"},
        {"fps NaN", [] { ParseFrameRate("nan"); }, "NUM/DEN"},
        {"fps infinity", [] { ParseFrameRate("inf"); }, "NUM/DEN"},
        {"fps negative", [] { ParseFrameRate("-24"); }, "NUM/DEN"},
        {"fps zero", [] { ParseFrameRate("0.0"); }, "above 0"},
        {"fps zero denominator", [] { ParseFrameRate("24/0"); }, "above 0"},
        {"fps too many decimals", [] { ParseFrameRate("29.9700000001"); }, "decimals"},
        {"fps a lone point", [] { ParseFrameRate("."); }, "NUM/DEN"},
    };
    for (const auto& c : cases) {
        try {
            c.parse();
            ADD_FAILURE() << c.label << " was accepted";
        } catch (const CliError& e) {
            EXPECT_EQ(e.code(), ExitCode::kUsage) << c.label;
            // Looks for a fragment rather than the whole message, so the surrounding wording can
            // change without breaking the row.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
                << c.label << ": " << e.what();
        }
    }
}

}  // namespace
}  // namespace vexa::cli
