// The image must not depend on how the host renders it: whole or in tiles,
// any region on its own, on any number of threads, through the smart path or
// the classic render. Every output world starts filled with a sentinel, so a
// pixel the effect leaves unwritten shows up.
#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "render_test_support.h"

namespace render_test {
namespace {

using vexa::host::DepthName;
using vexa::host::RenderClassic;
using vexa::host::RenderControlOf;
using vexa::host::RenderSmart;

// Tiles of uneven sizes at odd offsets, single-pixel rows and columns among
// them, plus one request that spills past the layer's top-left corner and
// overlaps its neighbours.
std::vector<PF_LRect> UnevenTiles(A_long width, A_long height) {
    // Keeps the cuts below the size and ends the list with the size itself, so the tiles meet the
    // image edge exactly. The strict comparison drops a cut equal to the size, which would give an
    // empty tile. The cuts must be ascending and start at 0. A width of 200 gives 0, 1, 38, 39,
    // 101, 163, 200, which is six columns; a height of 120 gives five rows, so 30 tiles.
    const auto cuts = [](std::vector<A_long> at, A_long size) {
        std::vector<A_long> inside;
        for (A_long cut : at) {
            if (cut < size) inside.push_back(cut);
        }
        inside.push_back(size);
        return inside;
    };
    const std::vector<A_long> columns = cuts({0, 1, 38, 39, 101, 163}, width);
    const std::vector<A_long> rows = cuts({0, 13, 14, 59, 97}, height);
    std::vector<PF_LRect> tiles;
    for (std::size_t r = 0; r + 1 < rows.size(); ++r) {
        for (std::size_t c = 0; c + 1 < columns.size(); ++c) {
            tiles.push_back(PF_LRect{columns[c], rows[r], columns[c + 1], rows[r + 1]});
        }
    }
    // Of its 42 by 25 pixels, 35 by 20 lie inside a full-size frame, and the grid above already
    // covers those, so they are requested twice and must come out the same both times.
    tiles.push_back(PF_LRect{-7, -5, 35, 20});
    return tiles;
}

// Each of the four geometries is paired with Normal, Dither and Dither Only; the last three rows
// add one sample each of None, a stencil and another blend.
const Scene kScenes[] = {
    {"Square", "Normal"},
    {"Diamond", "Normal"},
    {"Triangle", "Normal"},
    {"Hex", "Normal"},
    {"Square", "Dither"},
    {"Diamond", "Dither"},
    {"Triangle", "Dither"},
    {"Hex", "Dither"},
    {"Square", "Dither Only"},
    {"Diamond", "Dither Only"},
    {"Triangle", "Dither Only"},
    {"Hex", "Dither Only"},
    {"Hex", "None"},
    {"Triangle", "Stencil Alpha"},
    {"Square", "Soft Light"},
};

// Holds no state: each test starts its own hosts, so a setting changed in one case cannot reach
// another.
class RenderInvariance : public ::testing::TestWithParam<std::tuple<Scene, PixelDepth>> {};

TEST_P(RenderInvariance, EveryWayOfRenderingGivesTheSameBits) {
    const Scene scene = std::get<0>(GetParam());
    const PixelDepth depth = std::get<1>(GetParam());
    const std::string label = SceneName(scene) + " at " + DepthName(depth);
    auto host = StartedHost();
    ApplyScene(*host, scene);
    const World layer = PatternLayer(kFrameWidth, kFrameHeight, depth);

    // The reference for the rest of the test. It is checked by itself first, because the later
    // comparisons only show that two images agree.
    const RenderOutcome whole = RenderSmart(*host, Job(layer));
    ExpectGoodRender(whole, label + ", whole frame");
    EXPECT_GT(DistinctPixels(whole.image), 10u) << label << ": the frame is nearly blank";

    RenderJob tiled_job = Job(layer);
    tiled_job.requests = UnevenTiles(kFrameWidth, kFrameHeight);
    const RenderOutcome tiled = RenderSmart(*host, tiled_job);
    ExpectGoodRender(tiled, label + ", tiles");
    ExpectSameImage(tiled.image, whole.image, label + ", tiles against the whole frame");

    // Starts at column 100, one before the tile cut at 101, so this region crosses tile borders
    // and does not repeat a tile of the list above.
    const PF_LRect region{100, 40, 163, 97};
    RenderJob region_job = Job(layer);
    region_job.requests = {region};
    const RenderOutcome alone = RenderSmart(*host, region_job);
    // ExpectGoodRender does not fit here: it wants no sentinel in the whole image, and a lone
    // region leaves the rest of the frame unwritten. Its checks are made one by one instead, with
    // sentinels counted in the region alone.
    EXPECT_EQ(alone.err, PF_Err_NONE) << label;
    EXPECT_TRUE(alone.clean()) << label << "\n" << alone.Problems();
    ExpectSameImage(alone.image.Copy(region), whole.image.Copy(region),
                    label + ", region (100, 40)-(163, 97) against the whole frame");
    EXPECT_EQ(alone.image.Copy(region).CountSentinels(), 0) << label;

    const RenderOutcome classic = RenderClassic(*host, Job(layer));
    ExpectGoodRender(classic, label + ", classic render");
    ExpectSameImage(classic.image, whole.image, label + ", classic against smart");

    // The reference is still the image rendered before the thread count was touched, so these
    // renders are compared across counts as well as across paths.
    for (int threads : {1, 2, 7}) {
        RenderControlOf(*host).threads = threads;
        const std::string with = label + " on " + std::to_string(threads) + " threads";
        const RenderOutcome smart = RenderSmart(*host, tiled_job);
        ExpectGoodRender(smart, with + ", smart");
        ExpectSameImage(smart.image, whole.image, with + ", smart");
        // Shows that the setting took effect; without it the comparisons would also pass if the
        // host had ignored the count. It is read before the classic render below can replace it.
        EXPECT_EQ(RenderControlOf(*host).lastIterateThreads.load(), threads) << with;
        const RenderOutcome again = RenderClassic(*host, Job(layer));
        ExpectGoodRender(again, with + ", classic");
        ExpectSameImage(again.image, whole.image, with + ", classic");
    }
}

// Without the host's checks the effect reads the layer and writes the frame
// in place, into the host's frame or into pixels of the caller's own, as
// tessel renders: every way of rendering still gives the bits of the checked
// render, every pixel is written, and the layer is left as it was.
TEST_P(RenderInvariance, InPlaceWithoutTheHostsChecksGivesTheSameBits) {
    const Scene scene = std::get<0>(GetParam());
    const PixelDepth depth = std::get<1>(GetParam());
    const std::string label = SceneName(scene) + " at " + DepthName(depth);
    const World layer = PatternLayer(kFrameWidth, kFrameHeight, depth);
    // Taken before the first render, as the renders in place work on the layer's own pixels. The
    // last line of the test compares against it.
    const World untouched = layer.Copy();
    auto checked = StartedHost();
    ApplyScene(*checked, scene);
    const RenderOutcome reference = RenderSmart(*checked, Job(layer));
    ExpectGoodRender(reference, label + ", checked");

    HostOptions options;
    options.layerWidth = kFrameWidth;
    options.layerHeight = kFrameHeight;
    options.renderChecks = false;
    auto host = test_support::StartedHost(options);
    ApplyScene(*host, scene);
    // Leaves out the sentinel count of ExpectGoodRender, since a render into the caller's pixels
    // has no image of its own to count in. An unwritten pixel shows up in the comparison with the
    // reference, which was itself checked for sentinels.
    const auto expect_rendered = [&](const RenderOutcome& outcome, const std::string& what) {
        EXPECT_EQ(outcome.err, PF_Err_NONE) << label << ", " << what;
        EXPECT_TRUE(outcome.clean()) << label << ", " << what << "\n" << outcome.Problems();
    };

    RenderJob tiled_job = Job(layer);
    tiled_job.requests = UnevenTiles(kFrameWidth, kFrameHeight);
    for (const bool tiled : {false, true}) {
        const std::string what = tiled ? "tiles in place" : "whole frame in place";
        const RenderOutcome smart = RenderSmart(*host, tiled ? tiled_job : Job(layer));
        expect_rendered(smart, what);
        ExpectSameImage(smart.image, reference.image, label + ", " + what);
    }
    const RenderOutcome classic = RenderClassic(*host, Job(layer));
    expect_rendered(classic, "classic in place");
    ExpectSameImage(classic.image, reference.image, label + ", classic in place");

    // The caller's pixels, packed without padding and filled with a value
    // the effect does not write, so that a pixel left alone shows. A target
    // at an offset takes the request's part; a request spilling past it is
    // rendered aside and clipped.
    const std::size_t pixel = vexa::host::BytesPerPixel(depth);
    struct TargetCase {
        const char* what;
        PF_LRect target;  // in frame pixels
        std::vector<PF_LRect> requests;
        bool classic;
    };
    const PF_LRect frame{0, 0, kFrameWidth, kFrameHeight};
    const PF_LRect region{100, 40, 163, 97};
    // In the last case the request is 80 by 70 and the target 63 by 57: it spills 10 pixels past
    // the left and top edges, 7 past the right and 3 past the bottom.
    const TargetCase targets[] = {
        {"tiles into the caller's frame", frame, UnevenTiles(kFrameWidth, kFrameHeight), false},
        {"classic into the caller's frame", frame, {}, true},
        {"a region into the caller's region", region, {region}, false},
        {"a spilling request clipped to the caller's region", region, {{90, 30, 170, 100}}, false},
    };
    for (const bool checks : {false, true}) {
        Host& renderer = checks ? *checked : *host;
        for (const TargetCase& c : targets) {
            const std::string what = std::string(c.what) + (checks ? ", checked" : ", in place");
            const A_long width = c.target.right - c.target.left;
            const A_long height = c.target.bottom - c.target.top;
            // Allocated and filled anew for each case, so pixels from an earlier one cannot stand
            // in for pixels left unwritten. The size is exact: at four bytes a pixel the region
            // takes 63 * 4 = 252 bytes a row and 57 rows, 14364 bytes.
            std::vector<unsigned char> pixels(std::size_t(width) * std::size_t(height) * pixel,
                                              0xA5);
            // The vector owns the bytes and must outlive this world; being declared first, it is
            // destroyed last.
            World target =
                World::Borrow(pixels.data(), width, height, A_long(width * pixel), depth);
            RenderJob job = Job(layer);
            job.requests = c.requests;
            job.target = &target;
            // Places the target's top-left corner in the frame: for the region, frame pixel (100,
            // 40) lands on target pixel (0, 0).
            job.targetX = c.target.left;
            job.targetY = c.target.top;
            const RenderOutcome outcome =
                c.classic ? RenderClassic(renderer, job) : RenderSmart(renderer, job);
            expect_rendered(outcome, what);
            // An empty image shows that the result went to the caller's pixels and not into a
            // frame of the outcome's own.
            EXPECT_EQ(outcome.image.width(), 0) << label << ", " << what;
            ExpectSameImage(target, reference.image.Copy(c.target), label + ", " + what);
        }
    }
    ExpectSameImage(layer, untouched, label + ": the layer after rendering from it in place");
}

// GoogleTest accepts only letters, digits and underscores in these names and wants them unique, so
// "Hex / Dither Only" becomes "HexDitherOnly" and the depth's number follows to tell the depths
// apart.
std::string CaseName(const std::string& text, PixelDepth depth) {
    std::string name;
    for (char c : text) {
        // std::isalnum is undefined for negative values, which a plain char may hold, hence the
        // cast.
        if (std::isalnum(static_cast<unsigned char>(c))) name += c;
    }
    return name + "_" + std::to_string(static_cast<int>(depth));
}

INSTANTIATE_TEST_SUITE_P(ScenesAndDepths, RenderInvariance,
                         ::testing::Combine(::testing::ValuesIn(kScenes),
                                            ::testing::ValuesIn(vexa::host::kAllDepths)),
                         [](const auto& info) {
                             return CaseName(SceneName(std::get<0>(info.param)),
                                             std::get<1>(info.param));
                         });

// At a downsampling factor the host hands the effect a smaller layer and
// points in its pixels; tiles, the whole frame and the classic render still
// agree.
struct DownsampleCase {
    PF_RationalScale x;
    PF_RationalScale y;
};

// A fixture of its own because its parameter is a factor, not a scene; the scene is fixed in the
// test.
class DownsampledInvariance
    : public ::testing::TestWithParam<std::tuple<DownsampleCase, PixelDepth>> {};

TEST_P(DownsampledInvariance, TilesWholeAndClassicAgree) {
    const DownsampleCase factor = std::get<0>(GetParam());
    const PixelDepth depth = std::get<1>(GetParam());
    const std::string label = std::to_string(factor.x.num) + "/" + std::to_string(factor.x.den) +
                              " by " + std::to_string(factor.y.num) + "/" +
                              std::to_string(factor.y.den) + " at " + DepthName(depth);
    auto host = StartedHost();
    ApplyScene(*host, Scene{"Hex", "Dither"});
    const World layer = PatternLayer(kFrameWidth, kFrameHeight, depth);
    // One job serves all three renders and only its requests change: none for the whole frame,
    // then the tiles, then none again.
    RenderJob job = Job(layer);
    job.downsampleX = factor.x;
    job.downsampleY = factor.y;

    const RenderOutcome whole = RenderSmart(*host, job);
    ExpectGoodRender(whole, label);
    EXPECT_EQ(whole.image.width(), vexa::host::DownsampledSize(kFrameWidth, factor.x)) << label;
    EXPECT_EQ(whole.image.height(), vexa::host::DownsampledSize(kFrameHeight, factor.y)) << label;

    // Cut from the size of the rendered image, not of the full layer, because requests are in
    // downsampled pixels. At a width of 100 the cuts at 101 and 163 drop out, leaving columns 0,
    // 1, 38, 39, 100.
    job.requests = UnevenTiles(whole.image.width(), whole.image.height());
    const RenderOutcome tiled = RenderSmart(*host, job);
    ExpectGoodRender(tiled, label + ", tiles");
    ExpectSameImage(tiled.image, whole.image, label + ", tiles");

    // Without this the classic render would be handed the tile list of the smart one.
    job.requests.clear();
    const RenderOutcome classic = RenderClassic(*host, job);
    ExpectGoodRender(classic, label + ", classic");
    ExpectSameImage(classic.image, whole.image, label + ", classic");
}

// The second case scales the axes differently, and 200 / 3 leaves a remainder, so the rounding of
// the size matters too.
const DownsampleCase kFactors[] = {
    {{1, 2}, {1, 2}},
    {{1, 3}, {1, 4}},
};

INSTANTIATE_TEST_SUITE_P(Factors, DownsampledInvariance,
                         ::testing::Combine(::testing::ValuesIn(kFactors),
                                            ::testing::ValuesIn(vexa::host::kAllDepths)),
                         [](const auto& info) {
                             const DownsampleCase& f = std::get<0>(info.param);
                             // Half by half gives "1of2by1of2" before the depth suffix.
                             return CaseName(
                                 std::to_string(f.x.num) + "of" + std::to_string(f.x.den) + "by" +
                                     std::to_string(f.y.num) + "of" + std::to_string(f.y.den),
                                 std::get<1>(info.param));
                         });

// A host may send render commands of one effect from several threads at
// once; each must come out as it does alone.
TEST(ConcurrentRenders, CommandsOnSeveralThreadsMatchTheirRendersAlone) {
    auto host = StartedHost();
    ApplyScene(*host, Scene{"Hex", "Dither Only"});
    // Two iterate threads for each render, on top of the threads that send the commands below.
    RenderControlOf(*host).threads = 2;
    // Each command has its own layer and its own outcomes, so the threads share the host but no
    // image.
    struct Work {
        PixelDepth depth;
        bool smart;
        World layer;
        RenderOutcome alone;
        RenderOutcome together;
    };
    std::vector<Work> work;
    for (PixelDepth depth : vexa::host::kAllDepths) {
        for (bool smart : {false, true}) {
            work.push_back(Work{depth, smart, PatternLayer(kFrameWidth, kFrameHeight, depth),
                                RenderOutcome{}, RenderOutcome{}});
        }
    }
    // Called from several threads at once: the job is a local of each call, and what is captured
    // is just the host.
    const auto render = [&host](Work& w) {
        RenderJob job = Job(w.layer);
        if (w.smart) job.requests = UnevenTiles(kFrameWidth, kFrameHeight);
        return w.smart ? RenderSmart(*host, job) : RenderClassic(*host, job);
    };
    // Rendered one after another before any thread starts, to give the results the concurrent ones
    // must match.
    for (Work& w : work) w.alone = render(w);
    std::vector<std::thread> threads;
    for (Work& w : work) {
        // Each thread keeps a reference to its element, so `work` must not grow from here on, and
        // each writes only its own `together`.
        threads.emplace_back([&render, &w] { w.together = render(w); });
    }
    // The results may be read only after the joins, and destroying a thread that is still joinable
    // would end the program.
    for (std::thread& t : threads) t.join();
    for (const Work& w : work) {
        const std::string label =
            std::string(w.smart ? "smart" : "classic") + " at " + DepthName(w.depth);
        ExpectGoodRender(w.together, label);
        ExpectSameImage(w.together.image, w.alone.image, label);
    }
}

}  // namespace
}  // namespace render_test
