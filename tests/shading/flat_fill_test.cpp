// The flat fill: from FlatFillFrom on, ComputeFillSample must give exactly the
// flat sample of the two colour indices, bit for bit, whatever the distances;
// and the threshold must sit on the boundary of each branch it stands for.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "settings/render_settings.h"
#include "shading/cell_hit.h"
#include "shading/fill_sample.h"
#include "shading/flat_fill.h"
#include "test_random.h"
#include "test_settings.h"

using namespace vexa::plugin;

namespace {

using shading_test::FillColor;
using shading_test::Lattice;
using shading_test::Params;

constexpr double kInfinity = std::numeric_limits<double>::infinity();

bool SameBits(const FillSample& a, const FillSample& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

struct Coverage {
    const char* name;
    bool antialias;
    double gapWidth;
    double expectedFrom;  // FlatFillFrom for "Gap Width" at full resolution
    double below;         // a distance under it where the sample still changes; NaN: none
};

const Coverage kCoverages[] = {
    {"antialiasing, no gap", true, 0, 0.5, 0.49},
    {"antialiasing and a gap of 2", true, 2, 1.5, 1.49},
    {"antialiasing and a gap of 0.3", true, 0.3, 0.15 + 0.5, 0.64},
    // A centre exactly halfGap from an edge is in the gap.
    {"no antialiasing, a gap of 2", false, 2, std::nextafter(1.0, kInfinity), 1.0},
    {"no antialiasing, no gap", false, 0, -kInfinity, std::nan("")},
};

// Fills with every weight that matters: opaque, half, none.
const FillColor kFills[] = {{1, 0, 0, 1}, {0.2, 0.4, 1, 0.5}, {0, 0.7, 0.3, 0}};

TEST(FlatFill, FromMarksTheBranchBoundaries) {
    for (const Coverage& c : kCoverages) {
        Params params = Lattice(kSquare);
        params.antialias = c.antialias;
        params.gapWidth = c.gapWidth;
        EXPECT_EQ(FlatFillFrom(shading_test::MakeSettings(params)), c.expectedFrom) << c.name;
    }
    RenderSettings endless{};
    endless.halfGap = kInfinity;
    EXPECT_EQ(FlatFillFrom(endless), kInfinity) << "a gap without end leaves nothing flat";
}

// Distances at, just past and far past the threshold, and every pairing of
// unequal distances a Square or Diamond hit can bring, in every geometry.
TEST(FlatFill, EveryDistanceFromTheThresholdOnGivesTheFlatSample) {
    test_support::Random random(0x2545F4914F6CDD1Dull);
    for (const Coverage& c : kCoverages) {
        for (std::int32_t geometry : {kSquare, kDiamond, kTriangle, kHex}) {
            Params params = Lattice(geometry);
            params.antialias = c.antialias;
            params.gapWidth = c.gapWidth;
            std::copy(std::begin(kFills), std::end(kFills), std::begin(params.fills));
            const RenderSettings settings = shading_test::MakeSettings(params);
            const double from = FlatFillFrom(settings);
            const double start = std::isfinite(from) ? from : 0.0;
            for (int i = 0; i < 400; ++i) {
                const std::int32_t primary = i % 3;
                const std::int32_t neighbour = (i / 3) % 3;
                double near = start;
                if (i % 4 == 1) near = std::nextafter(start, kInfinity);
                if (i % 4 == 2) near = start + random.Uniform(0, 3);
                if (i % 4 == 3) near = start + random.Uniform(0, 200);
                const double other = near + (i % 5 == 0 ? 0.0 : random.Uniform(0, 60));
                const bool twoFamilies = geometry == kSquare || geometry == kDiamond;
                CellHit hit{primary, neighbour, near, near, near};
                if (twoFamilies && i % 2 == 0) hit.edgeDistA = other;
                if (twoFamilies && i % 2 == 1) hit.edgeDistB = other;
                const FillSample full = ComputeFillSample(settings, hit);
                const FillSample flat = FlatFillSample(settings, primary, neighbour);
                EXPECT_TRUE(SameBits(full, flat))
                    << c.name << ", geometry " << geometry << ", indices " << primary << "/"
                    << neighbour << ", distances " << hit.edgeDistA << ", " << hit.edgeDistB << ", "
                    << hit.edgeDist << ": coverage " << full.coverage << " against "
                    << flat.coverage;
            }
        }
    }
}

// The threshold is where the branches change: just under it antialiasing or
// the gap still shapes the sample.
TEST(FlatFill, UnderTheThresholdTheSampleStillChanges) {
    for (const Coverage& c : kCoverages) {
        if (std::isnan(c.below)) continue;  // every distance is flat
        Params params = Lattice(kTriangle);
        params.antialias = c.antialias;
        params.gapWidth = c.gapWidth;
        std::copy(std::begin(kFills), std::end(kFills), std::begin(params.fills));
        const RenderSettings settings = shading_test::MakeSettings(params);
        const CellHit hit{0, 1, c.below, c.below, c.below};
        EXPECT_FALSE(SameBits(ComputeFillSample(settings, hit), FlatFillSample(settings, 0, 1)))
            << c.name << ": distance " << c.below;
    }
}

// A distance that is not a number never reaches the flat sample's test.
TEST(FlatFill, NotANumberIsNeverFlat) {
    for (const Coverage& c : kCoverages) {
        Params params = Lattice(kHex);
        params.antialias = c.antialias;
        params.gapWidth = c.gapWidth;
        EXPECT_FALSE(std::nan("") >= FlatFillFrom(shading_test::MakeSettings(params))) << c.name;
    }
}

}  // namespace
