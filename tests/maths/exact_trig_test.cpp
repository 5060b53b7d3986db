// The module's own sine and cosine give the correctly rounded double, so the
// Linux and Windows builds agree bit for bit whatever their C libraries do.
// The expected values were computed with 100-digit decimal arithmetic.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "host_api.h"
#include "maths/exact_trig.h"

using namespace vexa::plugin;

namespace {

// "Grid Rotation" as the host delivers it (16.16 fixed-point degrees) and
// the radians the render settings make of it.
double Degrees(std::int32_t fixedDegrees) {
    return fixedDegrees / static_cast<double>(A_Fixed_ONE);
}

double Radians(std::int32_t fixedDegrees) { return Degrees(fixedDegrees) * kRadiansPerDegree; }

std::string Bits(double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    char text[64];
    std::snprintf(text, sizeof text, "%a (0x%016llx)", value,
                  static_cast<unsigned long long>(bits));
    return text;
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

struct TrigCase {
    std::int32_t fixedDegrees;
    double sin;
    double cos;
};

// Whole and fractional degrees, the ends of the control's range, and
// random values. 90, 297 and 351 degrees are among the angles where the C
// libraries of Linux and of MinGW-w64 each round differently.
constexpr TrigCase kCases[] = {
    {0, 0.0, 0x1.0000000000000p+0},
    {1, 0x1.1df46a2529cfep-22, 0x1.ffffffffffec1p-1},
    {-1, -0x1.1df46a2529cfep-22, 0x1.ffffffffffec1p-1},
    {1966080, 0x1.fffffffffffffp-2, 0x1.bb67ae8584cabp-1},
    {2949120, 0x1.6a09e667f3bccp-1, 0x1.6a09e667f3bcdp-1},
    {3932160, 0x1.bb67ae8584caap-1, 0x1.0000000000001p-1},
    {5898240, 0x1.0000000000000p+0, 0x1.1a62633145c07p-54},
    {-5898240, -0x1.0000000000000p+0, 0x1.1a62633145c07p-54},
    {11796480, 0x1.1a62633145c07p-53, -0x1.0000000000000p+0},
    {17694720, -0x1.0000000000000p+0, -0x1.a79394c9e8a0ap-53},
    {19464192, -0x1.c83201d3d2c6dp-1, 0x1.d0e2e2b44ddfep-2},
    {23003136, -0x1.4060b67a8537dp-3, 0x1.f9b24942fe45bp-1},
    {-23003136, 0x1.4060b67a8537dp-3, 0x1.f9b24942fe45bp-1},
    {-19464192, 0x1.c83201d3d2c6dp-1, 0x1.d0e2e2b44ddfep-2},
    {819200, 0x1.bb44b13b62571p-3, 0x1.f3dd11fb974b6p-1},
    {-1130496, -0x1.2fa89839b2985p-2, 0x1.e8f85fc8f1553p-1},
    {8847360, 0x1.6a09e667f3bcdp-1, -0x1.6a09e667f3bccp-1},
    {458752, 0x1.f32d44c4f62d3p-4, 0x1.fc2f025a23e8bp-1},
    {235929600, -0x1.60fafbfd97309p-49, 0x1.0000000000000p+0},
    {2147483647, 0x1.1d06a6035a33ap-3, 0x1.fb046bd169e11p-1},
    {-2147483648, -0x1.1d06c968d9cc0p-3, 0x1.fb046a9309486p-1},
    {-147531839, -0x1.ffe544640ab51p-1, -0x1.4ae3377f6f123p-6},
    {375314994, -0x1.17f603cc47f2dp-1, 0x1.acaddede0ae1fp-1},
    {51147202, 0x1.bd60899d2ce08p-1, 0x1.f91b5c33a1d03p-2},
    {1258326099, 0x1.b901af778b6a2p-1, -0x1.041c26931dc5fp-1},
    {-1743226477, 0x1.4c58c86c1e6e1p-1, 0x1.8579369cca064p-1},
    {-844385151, 0x1.f025b51a4ea41p-1, 0x1.f9ad74669b664p-3},
    {2071004980, -0x1.f68b8a6d4d3c4p-1, 0x1.87c39851dd194p-3},
    {1996119480, -0x1.3dca4580340d5p-1, -0x1.91706fef985bcp-1},
    {121896630, 0x1.bb61ebf487199p-1, 0x1.0009f9c3c4191p-1},
    {-1891713581, -0x1.d10047dfbe1dcp-1, 0x1.ac91d2b24361bp-2},
    {-154900306, 0x1.99cfc29ba73ebp-2, -0x1.d535a662991d2p-1},
    {1470713325, 0x1.b57666ab40a73p-1, -0x1.0a0701378f00ap-1},
    {11244869, 0x1.2bc6b46b92416p-3, -0x1.fa7c3e99e5216p-1},
    {-7913267, -0x1.b807c696b3de3p-1, -0x1.05c20eb7ffd90p-1},
    {19376289, -0x1.cd82e6e448faep-1, 0x1.bb66dbc7fc965p-2},
    {-3852783, -0x1.b5e5087f12fa5p-1, 0x1.0950be9baa33fp-1},
    {9946248, 0x1.e46691476ad12p-2, -0x1.c3174554462d8p-1},
    {-23284678, 0x1.4fe7e4ed3dfe7p-4, 0x1.fe4680eb06d0dp-1},
    {20863275, -0x1.544685cede7c4p-1, 0x1.7e90d8dbef858p-1},
    {-17889461, 0x1.ff4fc3d4beaecp-1, 0x1.a8ab242c2b137p-5},
};

TEST(ExactTrig, CorrectlyRoundedAtRotationAngles) {
    for (const TrigCase& c : kCases) {
        const double r = Radians(c.fixedDegrees);
        double s = 0, co = 0;
        exact_trig::SinCos(r, &s, &co);
        EXPECT_TRUE(SameBits(s, c.sin)) << "sin at " << Degrees(c.fixedDegrees) << " degrees: got "
                                        << Bits(s) << ", want " << Bits(c.sin);
        EXPECT_TRUE(SameBits(co, c.cos)) << "cos at " << Degrees(c.fixedDegrees) << " degrees: got "
                                         << Bits(co) << ", want " << Bits(c.cos);
    }
}

// Over the whole range of the control: odd and even symmetry hold exactly
// and sin^2 + cos^2 stays within a few rounding errors of 1.
TEST(ExactTrig, SymmetricAndOnTheUnitCircle) {
    constexpr std::int64_t kStep = 104729;  // a prime: lands on every fraction pattern
    for (std::int64_t v = -2147483647; v <= 2147483647; v += kStep) {
        const double r = Radians(static_cast<std::int32_t>(v));
        double s = 0, c = 0, sn = 0, cn = 0;
        exact_trig::SinCos(r, &s, &c);
        exact_trig::SinCos(-r, &sn, &cn);
        ASSERT_TRUE(SameBits(sn, -s)) << "sin(-r) != -sin(r) at r = " << Bits(r);
        ASSERT_TRUE(SameBits(cn, c)) << "cos(-r) != cos(r) at r = " << Bits(r);
        ASSERT_NEAR(s * s + c * c, 1.0, 4e-16) << "at r = " << Bits(r);
        ASSERT_LE(std::fabs(s), 1.0) << "at r = " << Bits(r);
        ASSERT_LE(std::fabs(c), 1.0) << "at r = " << Bits(r);
    }
}

TEST(ExactTrig, ZeroKeepsItsSign) {
    double s = 1, c = 0;
    exact_trig::SinCos(-0.0, &s, &c);
    EXPECT_TRUE(std::signbit(s)) << Bits(s);
    EXPECT_EQ(c, 1.0);
}

}  // namespace
