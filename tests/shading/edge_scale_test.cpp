// EdgeScale, and the settings the other shading tests build on.
#include <gtest/gtest.h>

#include <cstdint>

#include "shading/edge_scale.h"
#include "settings/render_settings.h"
#include "test_settings.h"

namespace {

using shading_test::kInvSqrt3;
using shading_test::kSqrt3Over2;
using shading_test::kTwoOverSqrt3;

struct EdgeScaleCase {
    const char* name;
    double cellU;
    double cellV;
    double a;
    double b;
    double expected;  // exact
};

TEST(EdgeScale, PixelsPerLatticeUnitAcrossEachFamily) {
    const EdgeScaleCase cases[] = {
        // Equal cells of 100: the triangle height, the hex centre spacing,
        // half the square diagonal.
        {"triangle N", 100, 100, 1, -kInvSqrt3, 86.60254037844386},
        // One unit in the last place higher: reached through other arguments.
        {"triangle O", 100, 100, 0, kTwoOverSqrt3, 86.60254037844388},
        {"triangle N+O", 100, 100, 1, kInvSqrt3, 86.60254037844386},
        {"hex row", 100, 100, 1, 0, 100},
        {"hex column", 100, 100, 0.5, kSqrt3Over2, 100},
        {"hex diagonal", 100, 100, -0.5, kSqrt3Over2, 100},
        {"diamond U+V", 100, 100, 1, 1, 70.71067811865476},
        {"diamond V-U", 100, 100, -1, 1, 70.71067811865476},
        // Stretched twice along U.
        {"stretched hex row", 200, 100, 1, 0, 200},
        {"stretched hex column", 200, 100, 0.5, kSqrt3Over2, 110.94003924504581},
        {"stretched hex diagonal", 200, 100, -0.5, kSqrt3Over2, 110.94003924504581},
        {"stretched diamond", 200, 100, 1, 1, 89.44271909999159},
        {"stretched triangle N", 200, 100, 1, -kInvSqrt3, 130.93073414159542},
        {"stretched triangle O", 200, 100, 0, kTwoOverSqrt3, 86.60254037844388},
        {"stretched triangle N+O", 200, 100, 1, kInvSqrt3, 130.93073414159542},
        // Signs do not matter.
        {"both signs flipped", 200, 100, -1, kInvSqrt3, 130.93073414159542},
        {"negative b", 100, 100, 0, -kTwoOverSqrt3, 86.60254037844388},
        // No edge family, or one so fine its root vanishes: no division.
        {"zero function", 100, 100, 0, 0, 1e30},
        {"vanishing root", 1e13, 1e13, 1, 0, 1e30},
        {"root just large enough", 1e11, 1e11, 1, 0, 1e11},
    };
    for (const EdgeScaleCase& c : cases) {
        RenderSettings s{};
        s.cellU = c.cellU;
        s.cellV = c.cellV;
        EXPECT_EQ(EdgeScale(s, c.a, c.b), c.expected)
            << c.name << ": a=" << c.a << " b=" << c.b << " cells " << c.cellU << "x" << c.cellV;
    }
}

// The shading tests derive their settings the way a render does; if that
// derivation drifted, every worked example would be measured against the
// wrong lattice.
struct OriginCase {
    const char* name;
    shading_test::Params params;
    double originX;
    double originY;
};

TEST(TestSettings, OriginsMatchTheRenderDerivation) {
    using shading_test::Anchor;
    using shading_test::Lattice;
    const OriginCase cases[] = {
        {"square face rotated 30, cell 75x50", Lattice(kSquare).Cell(50, 150, 100).Rotated(30).Centred(300, 200).Anchored(Anchor::kFace),
         280.0240473580835, 159.59936490538905},
        {"triangle face", Lattice(kTriangle).Anchored(Anchor::kFace), -100, -57.735026918962575},
        {"triangle vertex", Lattice(kTriangle), 0, 0},
        {"hex vertex", Lattice(kHex), -100, -57.735026918962575},
        {"hex face", Lattice(kHex).Anchored(Anchor::kFace), 0, 0},
        {"square vertex", Lattice(kSquare).Centred(15, 13), 15, 13},
    };
    for (const OriginCase& c : cases) {
        const RenderSettings s = shading_test::MakeSettings(c.params);
        EXPECT_EQ(s.originX, c.originX) << c.name;
        EXPECT_EQ(s.originY, c.originY) << c.name;
    }
}

}  // namespace
