// EdgeScale: pixels per lattice unit across each family of cell edges.
#include <gtest/gtest.h>

#include "settings/render_settings.h"
#include "shading/edge_scale.h"
#include "shading/triangular_grid.h"

using namespace vexa::plugin;

namespace {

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

}  // namespace
