// The separable blend modes: worked values, the amount at its ends, the
// three clamping modes, the branch points, and the out-of-range ops.
#include <gtest/gtest.h>

#include <cstdint>

#include "compositing/blend_channel.h"
#include "compositing/composite.h"
#include "settings/render_settings.h"

using namespace vexa::plugin;

namespace {

// Backdrop a, source b and amount t of the four worked columns.
struct Column {
    double a;
    double b;
    double t;
};
constexpr Column kColumns[4] = {
    {0.25, 0.75, 1.0}, {0.75, 0.25, 1.0}, {0.25, 0.75, 0.5}, {0.75, 0.25, 0.5}};

struct ModeRow {
    BlendOp op;
    double expected[4];  // one per column, exact in doubles
};

TEST(BlendChannel, TwelveModesAtTwoAmountsAndBothOrders) {
    const ModeRow rows[] = {
        {kBlendNormal, {0.75, 0.25, 0.5, 0.5}},
        {kBlendAdd, {1, 1, 0.625, 0.875}},
        {kBlendNegativeAdd, {0, 0, 0.125, 0.375}},
        {kBlendMultiply, {0.1875, 0.1875, 0.21875, 0.46875}},
        {kBlendScreen, {0.8125, 0.8125, 0.53125, 0.78125}},
        {kBlendOverlay, {0.375, 0.625, 0.3125, 0.6875}},
        {kBlendHardLight, {0.625, 0.375, 0.4375, 0.5625}},
        {kBlendLighten, {0.75, 0.75, 0.5, 0.75}},
        {kBlendDarken, {0.25, 0.25, 0.25, 0.5}},
        {kBlendDifference, {0.5, 0.5, 0.375, 0.625}},
        {kBlendSoftLight, {0.375, 0.65625, 0.3125, 0.703125}},
        {kBlendLinearLight, {0.75, 0.25, 0.5, 0.5}},
    };
    for (const ModeRow& row : rows) {
        for (int c = 0; c < 4; ++c) {
            const Column& col = kColumns[c];
            EXPECT_EQ(BlendChannel(col.a, col.b, row.op, col.t), row.expected[c])
                << BlendOpName(row.op) << " a " << col.a << " b " << col.b << " t " << col.t;
        }
    }
}

struct EdgeRow {
    const char* what;
    std::uint32_t op;
    double a;
    double b;
    double t;
    double expected;
    double tolerance;  // 0: exact
};

TEST(BlendChannel, EdgeCases) {
    const EdgeRow rows[] = {
        {"Add at full amount", kBlendAdd, 0.8, 0.6, 1.0, 1.0, 0},
        {"Add at a quarter", kBlendAdd, 0.8, 0.6, 0.25, 0.95, 1e-15},
        {"Add, amount 0, float backdrop above 1", kBlendAdd, 1.4, 0.6, 0.0, 1.0, 0},
        {"Add, amount 0, float backdrop below 0", kBlendAdd, -0.2, 0.6, 0.0, 0.0, 0},
        {"Negative Add at full amount", kBlendNegativeAdd, 0.3, 0.2, 1.0, 0.0, 0},
        {"Negative Add, amount 0, float backdrop above 1", kBlendNegativeAdd, 1.4, 0.2, 0.0, 1.0,
         0},
        {"Negative Add, amount 0, float backdrop below 0", kBlendNegativeAdd, -0.2, 0.2, 0.0, 0.0,
         0},
        // Linear Light clamps before the mix, Add after it.
        {"Linear Light clamps first", kBlendLinearLight, 0.9, 0.9, 0.5, 0.95, 1e-15},
        {"Add clamps last", kBlendAdd, 0.9, 0.9, 0.5, 1.0, 0},
        {"Linear Light keeps a float backdrop's excess", kBlendLinearLight, 1.4, 0.5, 0.5, 1.2,
         1e-15},
        // At exactly 0.5 the screen half is taken: the other operand comes
        // back but for rounding.
        {"Overlay, backdrop exactly 0.5", kBlendOverlay, 0.5, 0.2, 1.0, 0.19999999999999996, 0},
        {"Hard Light, source exactly 0.5", kBlendHardLight, 0.2, 0.5, 1.0, 0.19999999999999996, 0},
        {"Overlay, backdrop just below 0.5", kBlendOverlay, 0.49999999999999994, 0.2, 1.0,
         0.19999999999999998, 0},
        {"Soft Light, cubic at its end (D 0.5)", kBlendSoftLight, 0.25, 0.75, 1.0, 0.375, 0},
        {"Soft Light, cubic inside (D 0.296)", kBlendSoftLight, 0.1, 1.0, 1.0, 0.296, 1e-15},
        {"Soft Light, root (D 0.8)", kBlendSoftLight, 0.64, 0.75, 1.0, 0.72, 2e-7},
        {"Soft Light, root just above a quarter", kBlendSoftLight, 0.25000000000000006, 1.0, 1.0,
         0.5, 2e-7},
        {"Soft Light, source exactly 0.5 gives the backdrop", kBlendSoftLight, 0.64, 0.5, 1.0, 0.64,
         0},
        {"Lighten tie", kBlendLighten, 0.4, 0.4, 1.0, 0.4, 0},
        {"Darken tie", kBlendDarken, 0.4, 0.4, 1.0, 0.4, 0},
        {"Difference of a float backdrop", kBlendDifference, -0.5, 0.25, 1.0, 0.75, 0},
        {"Hue acts as Normal here", kBlendHue, 0.25, 0.75, 0.5, 0.5, 0},
        {"Dither Only acts as Normal here", kBlendDitherOnly, 0.25, 0.75, 0.5, 0.5, 0},
        {"op past the enumeration", kBlendOpCount, 0.25, 0.75, 0.5, 0.5, 0},
        {"largest op", 0xFFFFFFFFu, 0.25, 0.75, 1.0, 0.75, 0},
    };
    for (const EdgeRow& row : rows) {
        const double got = BlendChannel(row.a, row.b, row.op, row.t);
        if (row.tolerance == 0) {
            EXPECT_EQ(got, row.expected) << row.what;
        } else {
            EXPECT_NEAR(got, row.expected, row.tolerance) << row.what;
        }
    }
}

// Amount 0 is the backdrop, bit for bit, in every mode that does not clamp
// (also out of range); Add and Negative Add give it clamped.
TEST(BlendChannel, AmountZeroLeavesTheBackdrop) {
    const double backdrops[] = {-0.2, 0.0, 0.1, 0.25, 0.5, 0.64, 0.999, 1.0, 1.4, 7.5};
    const double sources[] = {0.0, 0.3, 0.5, 0.75, 1.0};
    for (std::uint32_t op = 0; op <= kLastSeparableBlend; ++op) {
        const bool clamps = op == kBlendAdd || op == kBlendNegativeAdd;
        for (double a : backdrops) {
            for (double b : sources) {
                const double expected = clamps ? (a < 0 ? 0.0 : a > 1 ? 1.0 : a) : a;
                EXPECT_EQ(BlendChannel(a, b, op, 0.0), expected)
                    << BlendOpName(op) << " a " << a << " b " << b;
            }
        }
    }
}

// Either side of the Soft Light branch points the blend moves by no more
// than the step (plus the root's single-precision error): the cubic and the
// root agree at a quarter, and the two source branches at a half.
TEST(BlendChannel, SoftLightIsContinuousAcrossItsBranches) {
    const struct {
        const char* what;
        double a;
        double b;
    } rows[] = {
        {"cubic to root at a = 0.25", 0.25, 0.9},
        {"first branch to second at b = 0.5, cubic side", 0.1, 0.5},
        {"first branch to second at b = 0.5, root side", 0.7, 0.5},
    };
    for (const auto& row : rows) {
        const double at = BlendChannel(row.a, row.b, kBlendSoftLight, 1.0);
        const double aboveA = BlendChannel(row.a + 1e-9, row.b, kBlendSoftLight, 1.0);
        const double aboveB = BlendChannel(row.a, row.b + 1e-9, kBlendSoftLight, 1.0);
        EXPECT_NEAR(aboveA, at, 5e-7) << row.what << ", backdrop step";
        EXPECT_NEAR(aboveB, at, 5e-7) << row.what << ", source step";
    }
}

}  // namespace
