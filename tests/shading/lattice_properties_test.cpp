// Properties of the lattices over many sample points, with fixed seeds and a
// spread of rotations, scales and origins.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>

#include "settings/render_settings.h"
#include "shading/cell_hit.h"
#include "shading/locate_cell.h"
#include "test_random.h"
#include "test_settings.h"

using namespace vexa::plugin;

namespace {

using shading_test::Layout;
using shading_test::Params;

constexpr double kTwoPi = 6.283185307179586;

using test_support::Random;

const Layout kLayouts[] = {
    {"plain", 100, 100, 100, 0, 0, 0, kAnchorVertex},
    {"rotated 30, origin (200, 100)", 37.5, 100, 100, 30, 200, 100, kAnchorFace},
    {"stretched along U, rotated 90", 60, 200, 100, 90, -13.25, 40.5, kAnchorVertex},
    {"squeezed along U, rotated -123", 24, 60, 140, -123, 1000.7, -400.2, kAnchorFace},
    {"small cells", 8, 100, 100, 17.5, 3.3, 7.9, kAnchorVertex},
    {"large stretched cells", 300, 150, 80, 245, -2000, 1500, kAnchorFace},
};

const std::int32_t kGeometries[] = {kSquare, kDiamond, kTriangle, kHex};

const char* GeometryName(std::int32_t geometry) {
    switch (geometry) {
        case kSquare:
            return "square";
        case kDiamond:
            return "diamond";
        case kTriangle:
            return "triangle";
        case kHex:
            return "hex";
        default:
            return "unknown";
    }
}

Params ParamsFor(std::int32_t geometry, const Layout& layout) { return layout.For(geometry); }

CellHit HitAt(const RenderSettings& s, double px, double py) {
    return LocateCell(shading_test::SampleAt(s, px, py), 0, 0);
}

// The record itself is consistent: valid indices, distances never negative,
// the two-colour lattices using colours 0 and 1 only.
void CheckRecord(std::int32_t geometry, const CellHit& hit, const char* where, double px,
                 double py) {
    SCOPED_TRACE(::testing::Message() << where << " at " << px << "," << py);
    ASSERT_GE(hit.primary, 0);
    ASSERT_LE(hit.primary, geometry == kHex ? 2 : 1);
    ASSERT_GE(hit.neighbour, 0);
    ASSERT_LE(hit.neighbour, geometry == kHex ? 2 : 1);
    EXPECT_NE(hit.primary, hit.neighbour);
    EXPECT_GE(hit.edgeDistA, 0.0);
    EXPECT_GE(hit.edgeDistB, 0.0);
    EXPECT_GE(hit.edgeDist, 0.0);
    if (geometry == kSquare || geometry == kDiamond) {
        EXPECT_EQ(hit.edgeDist, hit.edgeDistB < hit.edgeDistA ? hit.edgeDistB : hit.edgeDistA);
    } else {
        EXPECT_EQ(hit.edgeDistA, hit.edgeDist);
        EXPECT_EQ(hit.edgeDistB, hit.edgeDist);
    }
}

// edgeDist is the distance to the nearest edge and neighbour the colour
// beyond it: every point of the disc just inside that distance keeps the
// pixel's colour, and on the circle just outside it some direction, the one
// towards the nearest edge, has crossed into the neighbour's colour. Checked
// by probing the plane around the sample, not by redoing the lattice's sums.
//
// Hex measures only the two sides that bound the pixel's sixth of the
// hexagon. With equal scales one of them is the nearest side; stretched
// unequally, a side of the other family can come nearer in pixels, so there
// edgeDist may exceed the true distance and the disc is not checked.
TEST(LatticeProperties, EdgeDistanceAndNeighbourMatchThePlane) {
    constexpr int kSamples = 250;
    constexpr int kDiscProbes = 48;
    constexpr int kCircleProbes =
        3600;  // fine enough that a probe lands within 0.05 degree of the edge normal
    Random random(20240611);
    for (std::int32_t geometry : kGeometries) {
        for (const Layout& layout : kLayouts) {
            const RenderSettings s = shading_test::MakeSettings(ParamsFor(geometry, layout));
            const double reach = 4 * layout.cellSize;
            for (int n = 0; n < kSamples; ++n) {
                const double px = s.originX + random.Uniform(-reach, reach);
                const double py = s.originY + random.Uniform(-reach, reach);
                const CellHit hit = HitAt(s, px, py);
                CheckRecord(geometry, hit, layout.name, px, py);
                const double d = hit.edgeDist;
                SCOPED_TRACE(::testing::Message()
                             << GeometryName(geometry) << ", " << layout.name << ", sample at "
                             << px << "," << py << ", edgeDist " << d);

                const bool exactDistance = geometry != kHex || layout.scaleU == layout.scaleV;
                const double inside = d - 1e-6 * (1 + d);
                for (int k = 0; exactDistance && inside > 0 && k < kDiscProbes; ++k) {
                    const double angle = kTwoPi * k / kDiscProbes;
                    for (double r : {inside, 0.5 * inside}) {
                        const CellHit probe =
                            HitAt(s, px + r * std::cos(angle), py + r * std::sin(angle));
                        ASSERT_EQ(probe.primary, hit.primary)
                            << "colour changes " << r << " px away at angle " << angle;
                    }
                }

                const double outside = d + 1e-5 * (1 + d);
                bool crossed = false;
                for (int k = 0; !crossed && k < kCircleProbes; ++k) {
                    const double angle = kTwoPi * k / kCircleProbes;
                    const CellHit probe =
                        HitAt(s, px + outside * std::cos(angle), py + outside * std::sin(angle));
                    crossed = probe.primary == hit.neighbour;
                }
                EXPECT_TRUE(crossed)
                    << "no neighbour colour " << hit.neighbour << " just beyond the edge";
            }
        }
    }
}

// Far from the origin, and at negative cells, the record stays consistent.
TEST(LatticeProperties, RecordHoldsFarFromTheOrigin) {
    Random random(7);
    for (std::int32_t geometry : kGeometries) {
        for (const Layout& layout : kLayouts) {
            const RenderSettings s = shading_test::MakeSettings(ParamsFor(geometry, layout));
            for (int n = 0; n < 2000; ++n) {
                const auto x = static_cast<std::int32_t>(random.Uniform(-30000, 30000));
                const auto y = static_cast<std::int32_t>(random.Uniform(-30000, 30000));
                CheckRecord(geometry, LocateCell(s, x, y), layout.name, x, y);
            }
        }
    }
}

// Over a few cells' worth of pixels, Hex shows all three fills as cell and
// as neighbour colour; Square, Diamond and Triangle only the first two.
TEST(LatticeProperties, HexUsesThreeColorsTheOthersTwo) {
    for (std::int32_t geometry : kGeometries) {
        for (const Layout& layout : kLayouts) {
            const RenderSettings s = shading_test::MakeSettings(ParamsFor(geometry, layout));
            std::set<std::int32_t> primaries;
            std::set<std::int32_t> neighbours;
            const auto reach = static_cast<std::int32_t>(3 * layout.cellSize);
            const auto ox = static_cast<std::int32_t>(s.originX);
            const auto oy = static_cast<std::int32_t>(s.originY);
            for (std::int32_t y = oy - reach; y <= oy + reach; y += 3) {
                for (std::int32_t x = ox - reach; x <= ox + reach; x += 3) {
                    const CellHit hit = LocateCell(s, x, y);
                    primaries.insert(hit.primary);
                    neighbours.insert(hit.neighbour);
                }
            }
            const std::set<std::int32_t> want =
                geometry == kHex ? std::set<std::int32_t>{0, 1, 2} : std::set<std::int32_t>{0, 1};
            EXPECT_EQ(primaries, want) << GeometryName(geometry) << ", " << layout.name;
            EXPECT_EQ(neighbours, want) << GeometryName(geometry) << ", " << layout.name;
        }
    }
}

// Neighbouring pixels: when a one-pixel step changes colour, the step crossed
// an edge, so the start pixel was within a pixel of one.
TEST(LatticeProperties, ColorChangesOnlyNearAnEdge) {
    for (std::int32_t geometry : kGeometries) {
        for (const Layout& layout : kLayouts) {
            const RenderSettings s = shading_test::MakeSettings(ParamsFor(geometry, layout));
            const auto reach = static_cast<std::int32_t>(2 * layout.cellSize);
            const auto ox = static_cast<std::int32_t>(s.originX);
            const auto oy = static_cast<std::int32_t>(s.originY);
            for (std::int32_t y = oy - reach; y <= oy + reach; ++y) {
                for (std::int32_t x = ox - reach; x <= ox + reach; ++x) {
                    const CellHit here = LocateCell(s, x, y);
                    for (const CellHit& next : {LocateCell(s, x + 1, y), LocateCell(s, x, y + 1)}) {
                        if (next.primary != here.primary) {
                            ASSERT_LE(here.edgeDist, 1.0 + 1e-9)
                                << GeometryName(geometry) << ", " << layout.name << " at pixel "
                                << x << "," << y;
                        }
                    }
                }
            }
        }
    }
}

// Around every hexagon the six neighbours carry the two other colours,
// alternating, so no two hexagons that share a side look alike.
TEST(LatticeProperties, HexNeighboursAlternateTheOtherTwoColors) {
    // Neighbour steps in (column, row), going round the hexagon.
    const std::int32_t ring[6][2] = {{1, 0}, {0, 1}, {-1, 1}, {-1, 0}, {0, -1}, {1, -1}};
    Random random(99);
    for (const Layout& layout : kLayouts) {
        const RenderSettings s = shading_test::MakeSettings(ParamsFor(kHex, layout));
        for (int n = 0; n < 200; ++n) {
            const auto p = static_cast<std::int32_t>(std::floor(random.Uniform(-50, 50)));
            const auto q = static_cast<std::int32_t>(std::floor(random.Uniform(-50, 50)));
            auto colorOf = [&](std::int32_t cp, std::int32_t cq) {
                double px = 0;
                double py = 0;
                shading_test::LatticeToOutput(s, cp + 0.5 * cq, cq * kSqrt3Over2, px, py);
                return HitAt(s, px, py).primary;
            };
            const std::int32_t center = colorOf(p, q);
            std::int32_t around[6];
            for (int k = 0; k < 6; ++k) {
                around[k] = colorOf(p + ring[k][0], q + ring[k][1]);
            }
            for (int k = 0; k < 6; ++k) {
                EXPECT_NE(around[k], center)
                    << layout.name << ", hexagon " << p << "," << q << ", neighbour " << k;
                EXPECT_NE(around[k], around[(k + 1) % 6])
                    << layout.name << ", hexagon " << p << "," << q << ", neighbours " << k
                    << " and " << (k + 1) % 6;
            }
        }
    }
}

}  // namespace
