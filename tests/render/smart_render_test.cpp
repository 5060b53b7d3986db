// The smart path and the render commands through the stand-in host and the
// built module: the pre-render's rectangles, where the smart render puts
// lattice, dither and source, parameters at a time, progress, and how both
// paths cope when the host fails them. After every command every suite must
// be released and everything checked in (outcome.clean()).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "iterate_suites.h"
#include "render/iterate_context.h"
#include "render_test_support.h"
#include "settings/render_settings.h"
#include "suite_registry.h"

using namespace vexa::plugin;

namespace render_test {
namespace {

using vexa::host::DepthName;
using vexa::host::PreRenderOutcome;
using vexa::host::RenderClassic;
using vexa::host::RenderControl;
using vexa::host::RenderControlOf;
using vexa::host::RenderSmart;
using vexa::host::SmartPreRenderOnly;

// Gives the edges in the order left, top, right, bottom, the same order the case tables use, so a
// failure message can be compared directly with the braces in the table.
std::string Text(const PF_LRect& r) {
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " +
           std::to_string(r.right) + ", " + std::to_string(r.bottom) + ")";
}

// Compares the four edges exactly, so two empty rectangles with different edges are not the same.
// The case wholly right of the layer depends on this: it expects (700, 10, 640, 20), not just some
// empty rectangle.
bool Same(const PF_LRect& a, const PF_LRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// ---------------------------------------------------------------------------
// Pre-render rectangles
// ---------------------------------------------------------------------------

struct PreRenderCase {
    const char* what;
    A_long width;
    A_long height;
    // Downsample factors as numerator over denominator, one per axis; {1, 2} means half
    // resolution. They apply to the layer size above, while the rectangles below are already in
    // downsampled pixels.
    PF_RationalScale x;
    PF_RationalScale y;
    PF_LRect request;
    // Checked twice: against the result rectangle the pre-render reports and against the rectangle
    // it asks the host for when it checks out the layer.
    PF_LRect result;
    PF_LRect max_result;
};

// The expected values follow two steps. The layer size is scaled by the factors, rounded half up
// and kept at one pixel or more: 199 at 1/2 is 99.5 and becomes 100, 99 becomes 50, and 1 at 1/4
// is 0.25 but stays 1. Then left and top are raised to at least 0, and right and bottom lowered to
// at most the scaled size, so (-3, 5, 1000, 1000) becomes (0, 5, 100, 50).
TEST(SmartPreRender, ResultRectangleIsTheRequestClippedToTheDownsampledLayer) {
    const PreRenderCase cases[] = {
        {"full resolution",
         640,
         480,
         {1, 1},
         {1, 1},
         {-10, -10, 900, 300},
         {0, 0, 640, 300},
         {0, 0, 640, 480}},
        {"half resolution rounds half up",
         199,
         99,
         {1, 2},
         {1, 2},
         {-3, 5, 1000, 1000},
         {0, 5, 100, 50},
         {0, 0, 100, 50}},
        {"quarter resolution keeps one pixel",
         1,
         1,
         {1, 4},
         {1, 4},
         {0, 0, 9, 9},
         {0, 0, 1, 1},
         {0, 0, 1, 1}},
        {"factors differ per axis",
         640,
         480,
         {1, 2},
         {1, 4},
         {0, 0, 1000, 1000},
         {0, 0, 320, 120},
         {0, 0, 320, 120}},
        {"zero denominator counts as one",
         640,
         480,
         {1, 0},
         {1, 0},
         {0, 0, 700, 500},
         {0, 0, 640, 480},
         {0, 0, 640, 480}},
        {"inside the layer",
         640,
         480,
         {1, 1},
         {1, 1},
         {100, 40, 300, 200},
         {100, 40, 300, 200},
         {0, 0, 640, 480}},
        // Wholly outside: left > right stays; the host sees an empty rectangle.
        {"wholly right of the layer",
         640,
         480,
         {1, 1},
         {1, 1},
         {700, 10, 800, 20},
         {700, 10, 640, 20},
         {0, 0, 640, 480}},
    };
    for (const PreRenderCase& c : cases) {
        // The host is started with the same layer size as the case, and a new one per case keeps
        // state from carrying over.
        auto host = StartedHost(c.width, c.height);
        const World layer = PatternLayer(c.width, c.height, PixelDepth::k8);
        RenderJob job = Job(layer);
        job.downsampleX = c.x;
        job.downsampleY = c.y;
        // Runs the pre-render without the render after it, so even a rectangle with left greater
        // than right can be looked at as the effect reported it.
        const PreRenderOutcome pre = SmartPreRenderOnly(*host, job, c.request);
        EXPECT_EQ(pre.err, PF_Err_NONE) << c.what;
        EXPECT_TRUE(Same(pre.output.result_rect, c.result))
            << c.what << ": result " << Text(pre.output.result_rect) << ", expected "
            << Text(c.result);
        EXPECT_TRUE(Same(pre.output.max_result_rect, c.max_result))
            << c.what << ": max result " << Text(pre.output.max_result_rect);
        // A nonzero solid flag would promise the host that the output is fully opaque; the effect
        // makes no such promise.
        EXPECT_EQ(pre.output.solid, 0) << c.what;
        // Holds for the empty rectangle too: the pre-render hands over its data whether or not
        // there is anything to draw.
        EXPECT_TRUE(pre.madePreRenderData) << c.what;
        // The layer request below means something only if a checkout took place, hence ASSERT
        // rather than EXPECT.
        ASSERT_TRUE(pre.layerCheckedOut) << c.what;
        EXPECT_TRUE(Same(pre.layerRequest, c.result))
            << c.what << ": the layer was asked for " << Text(pre.layerRequest);
        EXPECT_TRUE(pre.report.clean()) << c.what << "\n" << pre.report.ToString();
    }
}

// One request starts 5 pixels right of the frame, the other ends 2 rows above it, so both clip to
// nothing on a different axis. The pre-render still allocates data for both, and that data must be
// freed although no iterate runs.
TEST(SmartPreRender, RequestOutsideTheLayerRendersNothingAndFreesItsData) {
    auto host = StartedHost();
    const World layer = PatternLayer(kFrameWidth, kFrameHeight, PixelDepth::k8);
    RenderJob job = Job(layer);
    job.requests = std::vector<PF_LRect>{PF_LRect{kFrameWidth + 5, 0, kFrameWidth + 50, 30},
                                         PF_LRect{0, -40, 50, -2}};
    const RenderOutcome outcome = RenderSmart(*host, job);
    EXPECT_EQ(outcome.err, PF_Err_NONE);
    EXPECT_TRUE(outcome.clean()) << outcome.Problems();
    EXPECT_EQ(RenderControlOf(*host).iterateCalls.load(), 0);
    EXPECT_EQ(outcome.preRenderDataMade, 2);
    EXPECT_EQ(outcome.preRenderDataDeleted, 2);
    // The comparison is with a newly constructed World, so a single byte written for either
    // request would fail it.
    EXPECT_TRUE(outcome.image.SameBytes(World(kFrameWidth, kFrameHeight, PixelDepth::k8)));
}

// The three requests tile the frame without overlap: a 50 by 50 corner, the rest of the top 50
// rows, and the rows from 50 down. Right and bottom edges are exclusive, so neighbours share the
// values 50. Made and deleted counts must both be 3; a leak or a double delete would set them
// apart.
TEST(SmartPreRender, PreRenderDataIsDeletedOnceForEveryRequest) {
    auto host = StartedHost();
    const World layer = PatternLayer(kFrameWidth, kFrameHeight, PixelDepth::k16);
    RenderJob job = Job(layer);
    job.requests = std::vector<PF_LRect>{PF_LRect{0, 0, 50, 50}, PF_LRect{50, 0, kFrameWidth, 50},
                                         PF_LRect{0, 50, kFrameWidth, kFrameHeight}};
    const RenderOutcome outcome = RenderSmart(*host, job);
    ExpectGoodRender(outcome, "three requests");
    EXPECT_EQ(outcome.preRenderDataMade, 3);
    EXPECT_EQ(outcome.preRenderDataDeleted, 3);
}

// ---------------------------------------------------------------------------
// Where the smart render puts lattice, dither and source
// ---------------------------------------------------------------------------

// Iterate suites that keep a copy of the settings each render hands them and
// then iterate as the host does.
// What the module handed one iterate: its settings and where its input came
// from, copied while the iterate ran.
struct Captured {
    RenderSettings settings;
    // Copied by value, including its data pointer. The world behind that pointer may be gone once
    // the render returns, so the tests compare it with null and do not read through it.
    SourceView source;
};
// At namespace scope because the replacement iterate is a lambda without captures, turned into a
// plain function pointer, and has nowhere else to keep its results. One entry is added per iterate
// call, in call order.
std::vector<Captured> g_captured;

// Records the context, then forwards to the real suite. The suite and the pixel function are
// template parameters because their types differ between depths while the body stays the same.
template <typename Suite, typename Func>
PF_Err Capture(const Suite* real, PF_InData* in_data, A_long base, A_long final,
               PF_EffectWorld* src, const PF_Rect* area, void* refcon, Func pix_fn,
               PF_EffectWorld* dst) {
    // The cast is unchecked: it relies on the module passing an IterateContext as refcon. If the
    // module hands over another type, this has to change with it.
    const auto& context = *static_cast<const IterateContext*>(refcon);
    // Done before forwarding, on the calling thread, so the unguarded vector is not touched from
    // the pixel functions the real iterate may run on several threads.
    g_captured.push_back(Captured{context.settings, context.source});
    // The same refcon and pixel function go on and the result comes back unchanged, so the render
    // under test behaves as it would without the capture.
    return real->iterate(in_data, base, final, src, area, refcon, pix_fn, dst);
}

// Lives at namespace scope because the host is given its address and must be able to use it as
// long as it runs.
const PF_Iterate8Suite2 kCapturing8 = vexa::host::Replacing(
    *vexa::host::Iterate8Suite(), &PF_Iterate8Suite2::iterate,
    [](PF_InData* in_data, A_long base, A_long final, PF_EffectWorld* src, const PF_Rect* area,
       void* refcon, PF_IteratePixel8Func pix_fn, PF_EffectWorld* dst) {
        // Looks up the host's own suite again instead of using kCapturing8, which would make the
        // iterate call itself without end.
        return Capture(vexa::host::Iterate8Suite(), in_data, base, final, src, area, refcon, pix_fn,
                       dst);
    });

// Call it after the host is started and before the first render to be captured. Clearing here lets
// the tests count from zero: index 0 is the first render after this call. Just the 8-bit suite is
// replaced, so the tests that use it render 8-bit layers; another depth would record nothing.
void InstallCapturingIterate(Host& host) {
    g_captured.clear();
    host.suites().Provide(kPFIterate8Suite, kPFIterate8SuiteVersion2, &kCapturing8);
}

struct PlacementCase {
    const char* what;
    PF_LRect request;
    bool whole_layer_checkout;  // the host hands out more than asked for
    // The host refuses the input pixels, although the layer checkout in the pre-render succeeded.
    bool fail_layer_pixels;
    // Expected corner of the output within the full frame, after clipping. The same two numbers
    // are subtracted from the lattice origin.
    A_long dither_x, dither_y;
    // Expected position of the input's first pixel relative to the output's first pixel. With the
    // output at (100, 40) and the whole layer handed out this is (-100, -40); with the layer cut
    // to the request it is (0, 0).
    A_long source_x, source_y;
    // Expected size of the input the host handed out, which is 0 by 0 when it gave none.
    A_long source_width, source_height;
    bool has_source_world;
};

// A classic render of the whole frame supplies the unshifted origin, and the smart render of one
// request is measured against it. The request (-20, -10, 50, 30) is clipped first, so its corner
// is (0, 0), its size 50 by 30, and nothing shifts.
TEST(SmartRender, ShiftsOriginDitherAndSourceToTheRequestedCorner) {
    constexpr A_long W = kFrameWidth;
    constexpr A_long H = kFrameHeight;
    const PlacementCase cases[] = {
        {"request at (100, 40), whole layer checked out",
         {100, 40, W, H},
         true,
         false,
         100,
         40,
         -100,
         -40,
         W,
         H,
         true},
        {"request at (100, 40), layer checked out as asked",
         {100, 40, W, H},
         false,
         false,
         100,
         40,
         0,
         0,
         W - 100,
         H - 40,
         true},
        {"request at (100, 40) of one pixel",
         {100, 40, 101, 41},
         false,
         false,
         100,
         40,
         0,
         0,
         1,
         1,
         true},
        {"request hanging over the top-left corner",
         {-20, -10, 50, 30},
         false,
         false,
         0,
         0,
         0,
         0,
         50,
         30,
         true},
        {"input pixels not available", {100, 40, W, H}, false, true, 100, 40, 0, 0, 0, 0, false},
    };
    for (const PlacementCase& c : cases) {
        auto host = StartedHost();
        ApplyScene(*host, Scene{"Hex", "Dither"});
        InstallCapturingIterate(*host);
        const World layer = PatternLayer(W, H, PixelDepth::k8);

        ASSERT_EQ(RenderClassic(*host, Job(layer)).err, PF_Err_NONE) << c.what;
        // Must be an ASSERT, since the next line reads the first element. Exactly one entry also
        // shows that the classic path makes a single iterate call for the frame.
        ASSERT_EQ(g_captured.size(), 1u) << c.what;
        const RenderSettings classic = g_captured[0].settings;
        EXPECT_FALSE(g_captured[0].source.fromWorld) << c.what;
        EXPECT_EQ(classic.ditherOffsetX, 0) << c.what;
        EXPECT_EQ(classic.ditherOffsetY, 0) << c.what;

        // The controls are changed after the classic render, so the baseline is taken from a host
        // without faults.
        RenderControl& control = RenderControlOf(*host);
        control.checkoutWholeLayer = c.whole_layer_checkout;
        control.failCheckoutLayerPixels = c.fail_layer_pixels ? PF_Err_OUT_OF_MEMORY : 0;
        RenderJob job = Job(layer);
        job.requests.push_back(c.request);
        const RenderOutcome smart = RenderSmart(*host, job);
        // Expected for the refused input pixels too: missing input is not an error for the render.
        EXPECT_EQ(smart.err, PF_Err_NONE) << c.what;
        EXPECT_TRUE(smart.clean()) << c.what << "\n" << smart.Problems();
        ASSERT_EQ(g_captured.size(), 2u) << c.what;
        const RenderSettings& s = g_captured[1].settings;
        const SourceView& source = g_captured[1].source;
        // True even when no pixels came. The flag tells which path supplied the source, and a null
        // data pointer tells that the source is empty.
        EXPECT_TRUE(source.fromWorld) << c.what;
        EXPECT_EQ(s.ditherOffsetX, c.dither_x) << c.what;
        EXPECT_EQ(s.ditherOffsetY, c.dither_y) << c.what;
        // The lattice stays fixed in the frame while the output's own coordinates start at the
        // request's corner. A classic origin at 130 would be expected at 30 for a request that
        // starts at column 100.
        EXPECT_EQ(s.originX, classic.originX - c.dither_x) << c.what;
        EXPECT_EQ(s.originY, classic.originY - c.dither_y) << c.what;
        EXPECT_EQ(source.offsetX, c.source_x) << c.what;
        EXPECT_EQ(source.offsetY, c.source_y) << c.what;
        EXPECT_EQ(source.columns, static_cast<std::uint64_t>(c.source_width)) << c.what;
        EXPECT_EQ(source.rows, static_cast<std::uint64_t>(c.source_height)) << c.what;
        EXPECT_EQ(source.data != nullptr, c.has_source_world) << c.what;
    }
}

TEST(SmartRender, RequestAtAnOffsetMatchesThatPartOfTheWholeFrame) {
    // With the whole layer checked out the source offsets are not zero;
    // lattice, dither and input must still line up with the full frame.
    for (PixelDepth depth : vexa::host::kAllDepths) {
        for (const char* blend : {"Dither", "Dither Only", "Difference"}) {
            const std::string label = std::string(blend) + " at " + DepthName(depth);
            auto host = StartedHost();
            ApplyScene(*host, Scene{"Triangle", blend});
            const World layer = PatternLayer(kFrameWidth, kFrameHeight, depth);
            const RenderOutcome whole = RenderSmart(*host, Job(layer));
            // Set after the full frame is rendered, so the reference comes from the plain checkout
            // and just the partial render has to deal with source offsets.
            RenderControlOf(*host).checkoutWholeLayer = true;
            const PF_LRect region{100, 40, kFrameWidth, kFrameHeight};
            RenderJob job = Job(layer);
            job.requests.push_back(region);
            const RenderOutcome part = RenderSmart(*host, job);
            ExpectGoodRender(part, label);
            // Both images are cut to the region, because the partial job renders nothing outside
            // it and the rest of its image cannot match the full frame.
            ExpectSameImage(part.image.Copy(region), whole.image.Copy(region), label);
        }
    }
}

// ---------------------------------------------------------------------------
// Parameters at a time, downsampled points, progress
// ---------------------------------------------------------------------------

TEST(RenderParams, ValuesAreTakenAtTheFramesTime) {
    for (PixelDepth depth : vexa::host::kAllDepths) {
        auto host = StartedHost();
        ApplyScene(*host, Scene{"Square", "Normal"});
        const World layer = PatternLayer(kFrameWidth, kFrameHeight, depth);
        vexa::host::SetFromText(host->params(), "Cell Size", "31");
        const RenderOutcome fixed_smart = RenderSmart(*host, Job(layer));
        const RenderOutcome fixed_classic = RenderClassic(*host, Job(layer));

        // "Cell Size" grows with time; at time 7 it is 31 again.
        const int position = host->params().Find("Cell Size");
        vexa::host::SetFromText(host->params(), "Cell Size", "5");
        host->params().SetValueAtTime(position,
                                      [](A_long time, A_long, A_u_long, PF_ParamDef* def) {
                                          def->u.fs_d.value = 24.0 + time;
                                      });
        RenderJob job = Job(layer);
        job.currentTime = 7;
        const RenderOutcome animated_smart = RenderSmart(*host, job);
        const RenderOutcome animated_classic = RenderClassic(*host, job);
        ExpectGoodRender(animated_smart, DepthName(depth));
        ExpectSameImage(animated_smart.image, fixed_smart.image,
                        std::string("smart at ") + DepthName(depth));
        // Smart is compared with smart and classic with classic, so a failure names the path that
        // took its parameters at the wrong time.
        ExpectSameImage(animated_classic.image, fixed_classic.image,
                        std::string("classic at ") + DepthName(depth));
    }
}

TEST(RenderParams, ZeroTimeStepReachesTheCheckoutsAsOne) {
    HostOptions options;
    options.layerWidth = kFrameWidth;
    options.layerHeight = kFrameHeight;
    options.timeStep = 0;
    const auto started = test_support::StartedHost(options);
    Host& host = *started;
    std::vector<A_long> steps;
    // The callback records the time step and leaves the parameter definition alone, so the value
    // stays as it was and the render can still be checked as good.
    host.params().SetValueAtTime(
        host.params().Find("Cell Size"),
        [&steps](A_long, A_long time_step, A_u_long, PF_ParamDef*) { steps.push_back(time_step); });
    const World layer = PatternLayer(kFrameWidth, kFrameHeight, PixelDepth::k8);
    const RenderOutcome outcome = RenderSmart(host, Job(layer));
    ExpectGoodRender(outcome, "time step 0");
    // The host's own parameter arrays carry the input record's step (0);
    // the smart render's checkout asks with 1.
    EXPECT_EQ(std::count(steps.begin(), steps.end(), 1), 1);
    EXPECT_EQ(std::count_if(steps.begin(), steps.end(), [](A_long s) { return s < 0; }), 0);
}

// The point (60, 36) is multiplied by the factor of its own axis: at 1/2 it becomes (30, 18), and
// at 1/3 by 1/4 it becomes (20, 9). The numbers divide evenly, so the doubles can be compared
// exactly. Both paths must arrive at the same origin.
TEST(RenderParams, GridCenterIsDeliveredInDownsampledPixels) {
    // A Vertex-anchored square lattice without rotation puts its origin on
    // the grid centre, so the origin shows how the point arrived.
    struct Case {
        PF_RationalScale x, y;
        double origin_x, origin_y;
    };
    const Case cases[] = {
        {{1, 1}, {1, 1}, 60, 36},
        {{1, 2}, {1, 2}, 30, 18},
        {{1, 3}, {1, 4}, 20, 9},
    };
    for (const Case& c : cases) {
        auto host = StartedHost();
        vexa::host::SetFromText(host->params(), "Grid Geometry", "Square");
        vexa::host::SetFromText(host->params(), "Grid Anchor", "Vertex");
        vexa::host::SetFromText(host->params(), "Grid Center", "60,36");
        InstallCapturingIterate(*host);
        const World layer = PatternLayer(kFrameWidth, kFrameHeight, PixelDepth::k8);
        RenderJob job = Job(layer);
        job.downsampleX = c.x;
        job.downsampleY = c.y;
        ExpectGoodRender(RenderClassic(*host, job), "classic");
        ExpectGoodRender(RenderSmart(*host, job), "smart");
        // One capture from the classic render and one from the smart render; with fewer, the loop
        // below would pass without checking both paths.
        ASSERT_EQ(g_captured.size(), 2u);
        for (const Captured& captured : g_captured) {
            EXPECT_EQ(captured.settings.originX, c.origin_x) << c.x.num << "/" << c.x.den;
            EXPECT_EQ(captured.settings.originY, c.origin_y) << c.y.num << "/" << c.y.den;
        }
    }
}

// With three threads, rows may finish out of order, yet the reported progress must rise strictly
// and end at the full height.
TEST(RenderProgress, RisesToTheOutputHeight) {
    auto host = StartedHost();
    std::vector<std::pair<A_long, A_long>> steps;
    RenderControlOf(*host).threads = 3;
    // Appends without a lock, so it relies on the host reporting progress one call at a time.
    RenderControlOf(*host).progress = [&steps](A_long current, A_long final) {
        steps.emplace_back(current, final);
    };
    const World layer = PatternLayer(kFrameWidth, kFrameHeight, PixelDepth::k16);
    ExpectGoodRender(RenderClassic(*host, Job(layer)), "classic");
    // Calling back() on an empty vector is undefined, so the test has to stop here if no progress
    // was reported.
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.back(), std::make_pair(kFrameHeight, kFrameHeight));
    for (std::size_t i = 1; i < steps.size(); ++i) {
        EXPECT_LT(steps[i - 1].first, steps[i].first) << "step " << i;
    }
}

// ---------------------------------------------------------------------------
// When the host fails the effect
// ---------------------------------------------------------------------------

enum class Path { kClassic, kSmart };

const char* PathName(Path path) { return path == Path::kClassic ? "classic" : "smart"; }

// Lets the fault tests run the same job and the same checks over both render paths.
RenderOutcome RenderBy(Path path, Host& host, const RenderJob& job) {
    return path == Path::kClassic ? RenderClassic(host, job) : RenderSmart(host, job);
}

const char* IterateSuiteName(PixelDepth depth) {
    switch (depth) {
        case PixelDepth::k8:
            return kPFIterate8Suite;
        case PixelDepth::k16:
            return kPFIterate16Suite;
        case PixelDepth::kFloat:
            return kPFIterateFloatSuite;
    }
    // Reached only by a value outside the enumerators. The switch has no default label, so a
    // compiler can warn when a new depth is added without a case here.
    return kPFIterate8Suite;
}

// Withholds the suite for the layer's own depth, so the render learns its pixel format and then
// finds no iterate to run. The error must come back with the output untouched and with what was
// acquired on the way released again.
TEST(RenderFaults, MissingIterateSuiteFailsWith516AndRendersNothing) {
    for (Path path : {Path::kClassic, Path::kSmart}) {
        for (PixelDepth depth : vexa::host::kAllDepths) {
            const std::string label = std::string(PathName(path)) + " at " + DepthName(depth);
            auto host = StartedHost();
            host->suites().Withhold(IterateSuiteName(depth));
            const World layer = PatternLayer(kFrameWidth, kFrameHeight, depth);
            const RenderOutcome outcome = RenderBy(path, *host, Job(layer));
            EXPECT_EQ(outcome.err, PF_Err_BAD_CALLBACK_PARAM) << label;
            EXPECT_TRUE(outcome.clean()) << label << "\n" << outcome.Problems();
            EXPECT_EQ(RenderControlOf(*host).iterateCalls.load(), 0) << label;
            if (path == Path::kClassic) {
                // The classic output still holds its fill pattern in each pixel, which shows that
                // nothing was written before the failure.
                EXPECT_EQ(outcome.image.CountSentinels(), kFrameWidth * kFrameHeight) << label;
            } else {
                EXPECT_EQ(outcome.preRenderDataDeleted, 1) << label;
            }
            EXPECT_EQ(host->suites().TotalAcquired(), host->suites().TotalReleases()) << label;
        }
    }
}

TEST(RenderFaults, MissingBasicSuiteFailsWith516) {
    for (Path path : {Path::kClassic, Path::kSmart}) {
        auto host = StartedHost();
        // Set after the host has started, so setup still had the basic suite. Other suites are
        // acquired through it, so without it the render cannot get an iterate suite at all.
        host->faults().withholdBasicSuite = true;
        const World layer = PatternLayer(kFrameWidth, kFrameHeight, PixelDepth::k8);
        const RenderOutcome outcome = RenderBy(path, *host, Job(layer));
        EXPECT_EQ(outcome.err, PF_Err_BAD_CALLBACK_PARAM) << PathName(path);
        EXPECT_TRUE(outcome.clean()) << PathName(path) << "\n" << outcome.Problems();
        EXPECT_EQ(RenderControlOf(*host).iterateCalls.load(), 0) << PathName(path);
    }
}

// Without the pixel format the effect renders 8-bit: right for an 8-bit
// world, refused by the host's 8-bit iterate for any other.
TEST(RenderFaults, NoPixelFormatTakesThe8BitPath) {
    const std::vector<std::pair<const char*, std::function<void(Host&)>>> faults = {
        {"world suite withheld", [](Host& h) { h.suites().Withhold(kPFWorldSuite); }},
        {"pixel format query fails", [](Host& h) { RenderControlOf(h).failPixelFormat = true; }},
    };
    for (const auto& [what, inject] : faults) {
        for (Path path : {Path::kClassic, Path::kSmart}) {
            for (PixelDepth depth : vexa::host::kAllDepths) {
                const std::string label =
                    std::string(what) + ", " + PathName(path) + " at " + DepthName(depth);
                auto host = StartedHost();
                ApplyScene(*host, Scene{"Diamond", "Normal"});
                const World layer = PatternLayer(kFrameWidth, kFrameHeight, depth);
                // Rendered before the fault is injected, as the reference for the 8-bit case.
                const RenderOutcome normal = RenderBy(path, *host, Job(layer));
                // Drops the counts of the reference render; otherwise the single acquire expected
                // below would include those of an 8-bit reference.
                host->suites().ResetCounts();
                inject(*host);
                const RenderOutcome outcome = RenderBy(path, *host, Job(layer));
                // Holds at each depth: without a known format the effect asks for the 8-bit suite
                // even when the layer is 16-bit or float, and the host's refusal then becomes the
                // error checked below.
                EXPECT_EQ(
                    host->suites().Counts(kPFIterate8Suite, kPFIterate8SuiteVersion2).acquired, 1)
                    << label;
                EXPECT_EQ(host->suites().TotalAcquired(), host->suites().TotalReleases()) << label;
                if (depth == PixelDepth::k8) {
                    ExpectGoodRender(outcome, label);
                    ExpectSameImage(outcome.image, normal.image, label);
                } else {
                    EXPECT_EQ(outcome.err, PF_Err_BAD_CALLBACK_PARAM) << label;
                }
            }
        }
    }
}

// By the time the output checkout fails, the input may already be checked out, so the early return
// must still check it in, which clean() covers. The host's own error code is passed on, and the
// pre-render data is deleted as after a good render.
TEST(RenderFaults, OutputCheckoutFailureIsReturnedAndTheInputCheckedIn) {
    auto host = StartedHost();
    RenderControlOf(*host).failCheckoutOutput = PF_Err_OUT_OF_MEMORY;
    const World layer = PatternLayer(kFrameWidth, kFrameHeight, PixelDepth::k8);
    const RenderOutcome outcome = RenderSmart(*host, Job(layer));
    EXPECT_EQ(outcome.err, PF_Err_OUT_OF_MEMORY);
    EXPECT_TRUE(outcome.clean()) << outcome.Problems();
    EXPECT_EQ(RenderControlOf(*host).iterateCalls.load(), 0);
    EXPECT_EQ(outcome.preRenderDataDeleted, 1);
}

// Here the output checkout itself succeeds but yields no world. That counts as nothing to draw, so
// the result is no error and no iterate, unlike the failed checkout above.
TEST(RenderFaults, OutputWithoutAWorldRendersNothing) {
    auto host = StartedHost();
    RenderControlOf(*host).outputWithoutWorld = true;
    const World layer = PatternLayer(kFrameWidth, kFrameHeight, PixelDepth::k8);
    const RenderOutcome outcome = RenderSmart(*host, Job(layer));
    EXPECT_EQ(outcome.err, PF_Err_NONE);
    EXPECT_TRUE(outcome.clean()) << outcome.Problems();
    EXPECT_EQ(RenderControlOf(*host).iterateCalls.load(), 0);
}

// The two faults hit different stages: checkout_layer belongs to the pre-render,
// checkout_layer_pixels to the render itself. In both cases the effect must go on with an empty
// input and not return the host's 7.
TEST(RenderFaults, UnavailableInputRendersAsATransparentLayer) {
    const std::vector<std::pair<const char*, std::function<void(RenderControl&)>>> faults = {
        {"checkout_layer fails", [](RenderControl& c) { c.failCheckoutLayer = 7; }},
        {"checkout_layer_pixels fails", [](RenderControl& c) { c.failCheckoutLayerPixels = 7; }},
    };
    for (const auto& [what, inject] : faults) {
        for (PixelDepth depth : vexa::host::kAllDepths) {
            const std::string label = std::string(what) + " at " + DepthName(depth);
            auto host = StartedHost();
            ApplyScene(*host, Scene{"Hex", "Silhouette Alpha"});
            // A new World without any pattern serves as the transparent layer; rendering it on the
            // host before the fault gives the expected image.
            const World transparent(kFrameWidth, kFrameHeight, depth);
            const RenderOutcome expected = RenderSmart(*host, Job(transparent));
            const World layer = PatternLayer(kFrameWidth, kFrameHeight, depth);
            inject(RenderControlOf(*host));
            RenderJob job = Job(layer);
            // Three tiles that cover the frame, so the whole image can be compared with the
            // reference rendered in one piece. Tiles that start at column 77 or row 50 also show
            // that the pattern keeps its place when there is no input.
            job.requests =
                std::vector<PF_LRect>{PF_LRect{0, 0, 77, 50}, PF_LRect{77, 0, kFrameWidth, 50},
                                      PF_LRect{0, 50, kFrameWidth, kFrameHeight}};
            const RenderOutcome outcome = RenderSmart(*host, job);
            ExpectGoodRender(outcome, label);
            ExpectSameImage(outcome.image, expected.image, label);
        }
    }
}

TEST(RenderFaults, FailedParameterCheckoutSkipsTheRenderWhenTheSettingsNeedIt) {
    struct Case {
        const char* name;  // "" for an unnamed group end
        // Index of the parameter in the effect's list and the key under which the checkout fault
        // is set. Adding or moving a parameter shifts these numbers, and the table must follow.
        int position;
        // True if the render settings are built from this parameter. Groups, group ends and the
        // swap control carry no value for them, so a failed checkout there must not change the
        // picture.
        bool needed;
    };
    const Case cases[] = {
        {"Grid Geometry", 2, true}, {"Grid Center", 3, true},
        {"Cell Scale V", 8, true},  {"Color 1", 11, true},
        {"Opacity 3", 16, true},    {"Gap Width", 18, true},
        {"Blend Mode", 19, true},   {"Opacity", 20, true},
        {"Antialiasing", 23, true}, {"Dither Seed", 24, true},
        {"Grid group", 1, false},   {"Swap Colors", 17, false},
        {"group end", 21, false},   {"Rendering group end", 25, false},
    };
    for (const Case& c : cases) {
        auto host = StartedHost();
        ApplyScene(*host, Scene{"Square", "Dither"});
        const World layer = PatternLayer(kFrameWidth, kFrameHeight, PixelDepth::k8);
        const RenderOutcome normal = RenderSmart(*host, Job(layer));
        // The reference render has already counted its iterate calls; without this reset the check
        // for 0 below could not hold.
        RenderControlOf(*host).iterateCalls = 0;
        host->faults().failCheckoutParam[c.position] = PF_Err_OUT_OF_MEMORY;
        const RenderOutcome outcome = RenderSmart(*host, Job(layer));
        const std::string label =
            std::string(c.name) + " (position " + std::to_string(c.position) + ")";
        // Checked for both kinds of parameter: parameters checked out before the failing one must
        // be checked in again, whether the render goes on or stops.
        EXPECT_TRUE(outcome.clean()) << label << "\n" << outcome.Problems();
        if (c.needed) {
            EXPECT_EQ(outcome.err, PF_Err_OUT_OF_MEMORY) << label;
            EXPECT_EQ(RenderControlOf(*host).iterateCalls.load(), 0) << label;
        } else {
            ExpectGoodRender(outcome, label);
            ExpectSameImage(outcome.image, normal.image, label);
        }
    }
}

}  // namespace
}  // namespace render_test
