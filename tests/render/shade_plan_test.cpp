// The per-render plan changes how pixels are shaded, never what they become:
// every adapter, at every depth, gives the same bytes with the plan as
// without it (the whole per-pixel chain), for every geometry, every "Blend
// Mode" class and op, with and without antialiasing and gap, over pixels deep
// inside cells, on edges and in gaps, and for inputs from the iterate and
// from a source world.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "pixel_adapter_call.h"
#include "render/iterate_context.h"
#include "render/pixel_conversions.h"
#include "render/render_with_iterate.h"
#include "render/shade_plan.h"
#include "settings/render_settings.h"
#include "shading/lattice_setup.h"
#include "shading/locate_cell.h"
#include "test_random.h"
#include "world.h"

using namespace vexa::plugin;

namespace {

using test_support::CallAdapter;
using test_support::Random;
using vexa::host::DepthName;
using vexa::host::PixelDepth;
using vexa::host::World;

// Large enough for the 8-bit tables.
constexpr std::int64_t kLargeRender = std::int64_t{1} << 30;

struct Look {
    const char* name;
    double cell;
    double scaleU;  // per cent
    double rotation;
    bool antialias;
    double halfGap;
    double opacity;
    double fillOpacity[3];
};

const Look kLooks[] = {
    {"antialiased with a gap", 23, 100, 30, true, 1.0, 1.0, {1.0, 1.0, 1.0}},
    {"plain", 17, 140, -17, false, 0.0, 0.6, {0.85, 0.5, 1.0}},
    {"gap without antialiasing", 31, 70, 90, false, 1.5, 1.0, {1.0, 0.0, 0.4}},
    {"antialiased, no gap, faint", 9.5, 100, 123.4, true, 0.0, 0.35, {0.0, 1.0, 0.25}},
    {"thin gap", 13, 100, 5, true, 0.35, 1.0, {0.7, 0.9, 0.6}},
    {"wide gap, fills of their own opacity", 29, 100, -40, true, 2.5, 0.8, {0.3, 0.8, 0.0}},
};

struct Composite {
    std::uint32_t compositeClass;
    std::uint32_t blendOp;
};

std::string Describe(std::int32_t geometry, const Look& look, const Composite& c,
                     PixelDepth depth) {
    return "geometry " + std::to_string(geometry) + ", " + look.name + ", class " +
           std::to_string(c.compositeClass) + " op " + std::to_string(c.blendOp) + ", " +
           DepthName(depth);
}

RenderSettings MakeSettings(std::int32_t geometry, const Look& look, const Composite& c) {
    RenderSettings s{};
    GridControls grid{};
    grid.geometry = geometry;
    grid.anchor = kAnchorVertex;
    grid.centerX = 3.25;
    grid.centerY = -7.5;
    grid.rotationDegrees = look.rotation;
    grid.cellSize = look.cell;
    grid.cellScaleU = look.scaleU;
    grid.cellScaleV = 100;
    grid.downsample = 1;
    DeriveLattice(grid, &s);
    s.antialias = look.antialias ? 1 : 0;
    s.fills[0] = FillEntry{0.9, 0.1, 0.2, look.fillOpacity[0]};
    s.fills[1] = FillEntry{0.078431372549019607, 0.35294117647058826, 0.7843137254901961,
                           look.fillOpacity[1]};
    s.fills[2] = FillEntry{0.5, 0.5, 0.5, look.fillOpacity[2]};
    s.halfGap = look.halfGap;
    s.compositeClass = c.compositeClass;
    s.blendOp = c.blendOp;
    s.opacity = look.opacity;
    s.ditherSeed = 4321;
    s.ditherOffsetX = 100;
    s.ditherOffsetY = 40;
    return s;
}

// A pixel's input at each depth: alpha often 0 or full, float channels
// sometimes out of range or not numbers.
void RandomInput(PixelDepth depth, Random& random, void* pixel) {
    const std::uint32_t pick = random.Bits();
    switch (depth) {
        case PixelDepth::k8: {
            auto* p = static_cast<PF_Pixel*>(pixel);
            p->alpha = pick % 4 == 0   ? 0
                       : pick % 4 == 1 ? 255
                                       : static_cast<A_u_char>(random.Bits());
            p->red = static_cast<A_u_char>(random.Bits());
            p->green = static_cast<A_u_char>(random.Bits());
            p->blue = static_cast<A_u_char>(random.Bits());
            break;
        }
        case PixelDepth::k16: {
            auto* p = static_cast<PF_Pixel16*>(pixel);
            p->alpha = pick % 4 == 0 ? 0 : pick % 4 == 1 ? 32768 : random.Bits() % 32769;
            p->red = random.Bits() % 32769;
            p->green = random.Bits() % 32769;
            p->blue = static_cast<A_u_short>(random.Bits());  // past full scale too
            break;
        }
        case PixelDepth::kFloat: {
            auto* p = static_cast<PF_PixelFloat*>(pixel);
            p->alpha = pick % 4 == 0   ? 0.0f
                       : pick % 4 == 1 ? 1.0f
                                       : static_cast<float>(random.Uniform(-0.2, 1.2));
            p->red = static_cast<float>(random.Uniform(-0.5, 1.5));
            p->green = static_cast<float>(random.Uniform(0, 1));
            p->blue = pick % 97 == 0 ? std::numeric_limits<float>::quiet_NaN()
                                     : static_cast<float>(random.Uniform(0, 1));
            break;
        }
    }
}

// A world of RandomInput pixels.
World RandomWorld(A_long width, A_long height, PixelDepth depth, Random& random) {
    World world(width, height, depth);
    for (A_long y = 0; y < height; ++y) {
        for (A_long x = 0; x < width; ++x) RandomInput(depth, random, world.PixelAddress(x, y));
    }
    return world;
}

// One pixel through the adapter with the plan and without it (the whole
// chain), on the same random input each time.
class PlanAgainstWholeChain {
public:
    PlanAgainstWholeChain(const RenderSettings& settings, const ShadePlan* plan, PixelDepth depth)
        : depth_(depth),
          wholeChain_(MakeIterateContext(settings, PixelSource{}, nullptr, RowRuns{})),
          withPlan_(MakeIterateContext(settings, PixelSource{}, plan, RowRuns{})),
          in_(1, 1, depth),
          whole_(1, 1, depth),
          planned_(1, 1, depth) {}

    // Empty where both give the same bytes at (x, y); else the input and
    // what differs.
    std::string Differences(A_long x, A_long y, Random& random) {
        RandomInput(depth_, random, in_.PixelAddress(0, 0));
        whole_.FillSentinel();
        planned_.FillSentinel();
        CallAdapter(depth_, &wholeChain_, x, y, in_.PixelAddress(0, 0), whole_.PixelAddress(0, 0));
        CallAdapter(depth_, &withPlan_, x, y, in_.PixelAddress(0, 0), planned_.PixelAddress(0, 0));
        std::string where;
        if (planned_.SameBytes(whole_, &where)) return {};
        return "input " + vexa::host::DescribePixel(in_, 0, 0) + ": " + where;
    }

private:
    PixelDepth depth_;
    IterateContext wholeChain_;
    IterateContext withPlan_;
    World in_;
    World whole_;
    World planned_;
};

// `in` shaded pixel by pixel by the whole chain, without a plan: what every
// other way of shading must give.
World ShadedByTheWholeChain(const RenderSettings& settings, const World& in,
                            const PixelSource& source = PixelSource{}) {
    World whole(in.width(), in.height(), in.depth());
    IterateContext wholeChain = MakeIterateContext(settings, source, nullptr, RowRuns{});
    for (A_long y = 0; y < in.height(); ++y) {
        for (A_long x = 0; x < in.width(); ++x) {
            CallAdapter(in.depth(), &wholeChain, x, y, const_cast<void*>(in.PixelAddress(x, y)),
                        whole.PixelAddress(x, y));
        }
    }
    return whole;
}

// Every composite class, every op of the blend class, and values outside
// both ranges.
std::vector<Composite> AllComposites() {
    std::vector<Composite> all = {{kCompositeNone, 0},
                                  {kCompositeStencil, 0},
                                  {kCompositeSilhouette, 0},
                                  {7, 0},
                                  {kCompositeBlend, 25}};
    for (std::uint32_t op = 0; op < kBlendOpCount; ++op) all.push_back({kCompositeBlend, op});
    return all;
}

TEST(ShadePlan, ChangesNoPixelAtAnyDepth) {
    Random random(20240611);
    const std::vector<Composite> composites = AllComposites();
    // 9: a value from a damaged project, drawn as the square lattice.
    for (std::int32_t geometry : {std::int32_t{kSquare}, std::int32_t{kDiamond},
                                  std::int32_t{kTriangle}, std::int32_t{kHex}, std::int32_t{9}}) {
        for (const Look& look : kLooks) {
            for (const Composite& composite : composites) {
                for (PixelDepth depth : vexa::host::kAllDepths) {
                    const RenderSettings settings = MakeSettings(geometry, look, composite);
                    ShadePlan plan;
                    PrepareShadePlan(settings, depth == PixelDepth::k8, kLargeRender, &plan);
                    PlanAgainstWholeChain compare(settings, &plan, depth);
                    const std::string label = Describe(geometry, look, composite, depth);
                    int flat = 0;
                    for (int i = 0; i < 300; ++i) {
                        const A_long x = static_cast<A_long>(random.Bits() % 400) - 200;
                        const A_long y = static_cast<A_long>(random.Bits() % 400) - 200;
                        const std::string differences = compare.Differences(x, y, random);
                        if (LocateCell(settings, x, y).edgeDist >= plan.flatFrom) ++flat;
                        ASSERT_TRUE(differences.empty())
                            << label << ", at pixel " << x << "," << y << ", " << differences;
                    }
                    // Both kinds of pixel were there to compare (without
                    // antialiasing or gap every pixel is flat).
                    EXPECT_GT(flat, 0) << label;
                    if (look.antialias || look.halfGap > 0) {
                        EXPECT_LT(flat, 300) << label;
                    }
                }
            }
        }
    }
}

// Under the whole-colour blends a pixel inside the gap keeps the layer's
// colour only because the blend of in-range colours is finite; fills out of
// range (a damaged project) may make it NaN, which the mix passes on. The
// plan takes the shortcut only for fills in range, and either way every
// pixel is the whole chain's.
TEST(ShadePlan, GapPixelsKeepTheLayerOnlyWhereTheFillsAreInRange) {
    Random random(20261218);
    const Look& look = kLooks[0];  // antialiased with a gap
    struct Fills {
        const char* name;
        double red;
        bool inRange;
    };
    const Fills cases[] = {
        {"in range", 0.9, true},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), false},
        {"far past full", 1e308, false},
        {"below zero", -0.5, false},
    };
    for (const Fills& fills : cases) {
        for (std::uint32_t op = kBlendHue; op <= kLastNonSeparableBlend; ++op) {
            for (PixelDepth depth : {PixelDepth::k8, PixelDepth::k16}) {
                RenderSettings settings = MakeSettings(kSquare, look, {kCompositeBlend, op});
                settings.fills[0].red = fills.red;
                ShadePlan plan;
                PrepareShadePlan(settings, depth == PixelDepth::k8, kLargeRender, &plan);
                const std::string label = std::string(fills.name) + ", op " +
                                          std::to_string(op) + ", " + DepthName(depth);
                EXPECT_EQ(plan.uncoveredKeepsLayer, fills.inRange) << label;
                PlanAgainstWholeChain compare(settings, &plan, depth);
                int inGap = 0;
                for (int i = 0; i < 2000; ++i) {
                    const A_long x = static_cast<A_long>(random.Bits() % 400) - 200;
                    const A_long y = static_cast<A_long>(random.Bits() % 400) - 200;
                    const std::string differences = compare.Differences(x, y, random);
                    if (LocateCell(settings, x, y).edgeDist <= 0.5) ++inGap;
                    ASSERT_TRUE(differences.empty())
                        << label << ", at pixel " << x << "," << y << ", " << differences;
                }
                EXPECT_GT(inGap, 0) << label;
            }
        }
    }
}

// With a source world the input comes from there, or is transparent outside
// it; the 8-bit tables read a transparent input as four zero bytes.
TEST(ShadePlan, ChangesNoPixelReadFromASourceWorld) {
    Random random(77);
    const Look& look = kLooks[0];
    for (const Composite& composite : AllComposites()) {
        for (PixelDepth depth : vexa::host::kAllDepths) {
            World source(40, 30, depth);
            for (A_long y = 0; y < source.height(); ++y) {
                for (A_long x = 0; x < source.width(); ++x) {
                    RandomInput(depth, random, source.PixelAddress(x, y));
                }
            }
            const RenderSettings settings = MakeSettings(kSquare, look, composite);
            const PixelSource fromWorld{1, source.def(), -10, 5, source.width(), source.height()};
            ShadePlan plan;
            PrepareShadePlan(settings, depth == PixelDepth::k8, kLargeRender, &plan);
            IterateContext wholeChain = MakeIterateContext(settings, fromWorld, nullptr, RowRuns{});
            IterateContext withPlan = MakeIterateContext(settings, fromWorld, &plan, RowRuns{});
            World ignored(1, 1, depth);
            World whole(1, 1, depth);
            World planned(1, 1, depth);
            for (A_long y = -5; y < 45; y += 2) {
                for (A_long x = -20; x < 40; x += 3) {
                    RandomInput(depth, random, ignored.PixelAddress(0, 0));
                    CallAdapter(depth, &wholeChain, x, y, ignored.PixelAddress(0, 0),
                                whole.PixelAddress(0, 0));
                    CallAdapter(depth, &withPlan, x, y, ignored.PixelAddress(0, 0),
                                planned.PixelAddress(0, 0));
                    std::string where;
                    ASSERT_TRUE(planned.SameBytes(whole, &where))
                        << Describe(kSquare, look, composite, depth) << ", at pixel " << x << ","
                        << y << ": " << where;
                }
            }
        }
    }
}

// How a stretch test hands the adapters their worlds: none (each pixel is
// shaded when it is passed), or the output and input worlds, so that a
// stretch's pixels are shaded ahead as soon as it is found, with the inputs
// from the iterate, from a source world, or from a source world that leaves
// the ends of the rows (and some rows) transparent.
enum class Worlds { kNone, kIterateInput, kSourceWorld, kPartSourceWorld };

const char* WorldsName(Worlds worlds) {
    switch (worlds) {
        case Worlds::kNone:
            return "no worlds";
        case Worlds::kIterateInput:
            return "shaded ahead, input from the iterate";
        case Worlds::kSourceWorld:
            return "shaded ahead, input from a source world";
        case Worlds::kPartSourceWorld:
            return "shaded ahead, input from a source world narrower than the rows";
    }
    return "?";
}

RowAccess AccessOf(Worlds worlds, World& out, const World& in) {
    switch (worlds) {
        case Worlds::kNone:
            return RowAccess{};
        case Worlds::kIterateInput:
            return RowAccess{reinterpret_cast<char*>(out.def()->data),
                             out.rowbytes(),
                             reinterpret_cast<const char*>(in.def()->data),
                             in.rowbytes(),
                             in.width(),
                             in.height()};
        case Worlds::kSourceWorld:
        case Worlds::kPartSourceWorld:
            return RowAccess{
                reinterpret_cast<char*>(out.def()->data), out.rowbytes(), nullptr, 0, 0, 0};
    }
    return RowAccess{};
}

// Stretches of flat pixels along the rows change no pixel either, whatever
// order the pixels come in: left to right as hosts send them, right to left,
// and scattered (a stretch found for one pixel then serves pixels anywhere
// in it, before or after the ones shaded already), and whether their pixels
// are shaded one by one as the host passes them or all at once when the
// stretch is found, the host's later calls for them returning at once.
TEST(ShadePlan, StretchesChangeNoPixelInAnyOrder) {
    constexpr A_long kWidth = 97;
    constexpr A_long kHeight = 13;
    Random random(31337);
    std::vector<std::pair<A_long, A_long>> scattered;
    for (A_long y = 0; y < kHeight; ++y) {
        for (A_long x = 0; x < kWidth; ++x) scattered.emplace_back(x, y);
    }
    for (std::size_t i = scattered.size() - 1; i > 0; --i) {
        std::swap(scattered[i], scattered[random.Bits() % (i + 1)]);
    }
    std::vector<std::pair<A_long, A_long>> forward;
    std::vector<std::pair<A_long, A_long>> backward;
    for (A_long y = 0; y < kHeight; ++y) {
        for (A_long x = 0; x < kWidth; ++x) {
            forward.emplace_back(x, y);
            backward.emplace_back(kWidth - 1 - x, y);
        }
    }
    const std::vector<std::pair<A_long, A_long>>* orders[] = {&forward, &backward, &scattered};

    for (std::int32_t geometry : {std::int32_t{kSquare}, std::int32_t{kDiamond},
                                  std::int32_t{kTriangle}, std::int32_t{kHex}}) {
        for (const Look& look : kLooks) {
            for (const Composite& composite : AllComposites()) {
                for (PixelDepth depth : vexa::host::kAllDepths) {
                    const RenderSettings settings = MakeSettings(geometry, look, composite);
                    const std::string label = Describe(geometry, look, composite, depth);
                    ShadePlan plan;
                    PrepareShadePlan(settings, depth == PixelDepth::k8, kLargeRender, &plan);
                    if (geometry == kHex) {
                        ASSERT_TRUE(plan.hexInterior) << label;
                    }
                    World in = RandomWorld(kWidth, kHeight, depth, random);
                    const World whole = ShadedByTheWholeChain(settings, in);
                    const World part = RandomWorld(kWidth - 16, kHeight - 3, depth, random);
                    const PixelSource partSource{1, part.def(), 7, 2, part.width(), part.height()};
                    const World wholeOfPart = ShadedByTheWholeChain(settings, in, partSource);
                    for (Worlds worlds : {Worlds::kNone, Worlds::kIterateInput,
                                          Worlds::kSourceWorld, Worlds::kPartSourceWorld}) {
                        // A source world at the output's own place reads the
                        // pixels the iterate would pass.
                        const PixelSource source =
                            worlds == Worlds::kSourceWorld
                                ? PixelSource{1, in.def(), 0, 0, in.width(), in.height()}
                            : worlds == Worlds::kPartSourceWorld ? partSource
                                                                 : PixelSource{};
                        const World& expected =
                            worlds == Worlds::kPartSourceWorld ? wholeOfPart : whole;
                        for (int o = 0; o < 3; ++o) {
                            std::atomic<std::uint64_t> rows[kHeight];
                            for (auto& row : rows) row.store(0);
                            World shaded(kWidth, kHeight, depth);
                            shaded.FillSentinel();
                            IterateContext withRuns = MakeIterateContext(
                                settings, source, &plan,
                                RowRuns{rows, static_cast<std::uint32_t>(kHeight), kWidth - 1},
                                AccessOf(worlds, shaded, in));
                            for (const auto& [x, y] : *orders[o]) {
                                // The smart render passes its output as the input too.
                                void* passed = worlds == Worlds::kSourceWorld ||
                                                       worlds == Worlds::kPartSourceWorld
                                                   ? shaded.PixelAddress(x, y)
                                                   : in.PixelAddress(x, y);
                                CallAdapter(depth, &withRuns, x, y, passed,
                                            shaded.PixelAddress(x, y));
                            }
                            const std::string where_label =
                                label + ", " + WorldsName(worlds) + ", order " + std::to_string(o);
                            std::string where;
                            ASSERT_TRUE(shaded.SameBytes(expected, &where))
                                << where_label << ": " << where;
                            // Stretches were there to use, and shaded ahead
                            // where the worlds were given.
                            int kept = 0;
                            int ahead = 0;
                            for (const auto& row : rows) {
                                const std::uint64_t record = row.load();
                                kept += record != 0 ? 1 : 0;
                                ahead += record != 0 && IsShadedAhead(record) ? 1 : 0;
                            }
                            EXPECT_GT(kept, 0) << where_label;
                            if (worlds == Worlds::kNone) {
                                EXPECT_EQ(ahead, 0) << where_label;
                            } else {
                                EXPECT_GT(ahead, 0) << where_label;
                            }
                        }
                    }
                }
            }
        }
    }
}

// A stretch is shaded ahead only where the host passes each pixel at the
// output world's own address (and, with inputs from the iterate, the input
// at the input world's): a host that hands out pixels elsewhere gets every
// pixel where it asked, and the worlds it did not pass are left alone.
TEST(ShadePlan, StretchesShadedAheadOnlyAtTheWorldsOwnAddresses) {
    constexpr A_long kWidth = 97;
    constexpr A_long kHeight = 7;
    Random random(4242);
    const Composite composites[] = {{kCompositeNone, 0},
                                    {kCompositeBlend, kBlendMultiply},
                                    {kCompositeBlend, kBlendLuminosity}};
    for (const Composite& composite : composites) {
        for (PixelDepth depth : vexa::host::kAllDepths) {
            const RenderSettings settings = MakeSettings(kSquare, kLooks[0], composite);
            const std::string label = Describe(kSquare, kLooks[0], composite, depth);
            ShadePlan plan;
            PrepareShadePlan(settings, depth == PixelDepth::k8, kLargeRender, &plan);
            World in = RandomWorld(kWidth, kHeight, depth, random);
            const World whole = ShadedByTheWholeChain(settings, in);
            // The worlds the context names, and a copy of each that the
            // calls pass instead: once the output, once the input.
            for (bool elsewhereOut : {true, false}) {
                World named(kWidth, kHeight, depth);
                named.FillSentinel();
                World passedOut(kWidth, kHeight, depth);
                passedOut.FillSentinel();
                World passedIn = in.Copy();
                World& out = elsewhereOut ? passedOut : named;
                const World& input = elsewhereOut ? in : passedIn;
                std::atomic<std::uint64_t> rows[kHeight];
                for (auto& row : rows) row.store(0);
                IterateContext context = MakeIterateContext(
                    settings, PixelSource{}, &plan,
                    RowRuns{rows, static_cast<std::uint32_t>(kHeight), kWidth - 1},
                    AccessOf(Worlds::kIterateInput, named, in));
                for (A_long y = 0; y < kHeight; ++y) {
                    for (A_long x = 0; x < kWidth; ++x) {
                        CallAdapter(depth, &context, x, y,
                                    const_cast<void*>(input.PixelAddress(x, y)),
                                    out.PixelAddress(x, y));
                    }
                }
                const std::string where_label =
                    label + (elsewhereOut ? ", output elsewhere" : ", input elsewhere");
                std::string where;
                ASSERT_TRUE(out.SameBytes(whole, &where)) << where_label << ": " << where;
                if (elsewhereOut) {
                    EXPECT_EQ(named.CountSentinels(), std::int64_t{kWidth} * kHeight)
                        << where_label;
                }
                int kept = 0;
                for (const auto& row : rows) {
                    const std::uint64_t record = row.load();
                    if (record == 0) continue;
                    ++kept;
                    EXPECT_FALSE(IsShadedAhead(record)) << where_label;
                }
                EXPECT_GT(kept, 0) << where_label;
            }
        }
    }
}

// Stretches are shaded ahead only where no output pixel can be an input
// pixel: the bytes the input world (the iterate's or the source's own)
// spans do not meet those of the output world. The worlds are windows of
// one block of pixels.
TEST(AccessAhead, OnlyWhereNoOutputPixelIsAnInput) {
    for (PixelDepth depth : vexa::host::kAllDepths) {
        World block(40, 30, depth);
        const World top = block.View(PF_LRect{0, 0, 40, 10});
        const World bottom = block.View(PF_LRect{0, 20, 40, 30});
        const World middle = block.View(PF_LRect{0, 5, 40, 25});  // meets both
        const World left = block.View(PF_LRect{0, 0, 20, 30});
        const World right = block.View(PF_LRect{20, 0, 40, 30});  // between left's rows
        // The top rows read bottom up: rowbytes negative, data on the last.
        PF_EffectWorld upward = *top.def();
        upward.data = static_cast<PF_PixelPtr>(const_cast<void*>(top.PixelAddress(0, 9)));
        upward.rowbytes = -top.rowbytes();
        PF_EffectWorld empty = *bottom.def();
        empty.height = 0;
        const std::size_t bytes = vexa::host::BytesPerPixel(depth);

        const PixelSource iterated{};
        const auto from_world = [](const PF_EffectWorld* world) {
            return PixelSource{1, world, 0, 0, 10, 10};
        };
        const struct {
            const char* what;
            PixelSource source;
            const PF_EffectWorld* src;
            const PF_EffectWorld* dst;
            bool ahead;
        } rows[] = {
            {"separate rows", iterated, top.def(), bottom.def(), true},
            {"the same world", iterated, top.def(), top.def(), false},
            {"overlapping rows", iterated, middle.def(), bottom.def(), false},
            // No byte shared, but each spans the other's rows.
            {"side by side", iterated, left.def(), right.def(), false},
            {"bottom-up input over the output", iterated, &upward, top.def(), false},
            {"bottom-up input apart from the output", iterated, &upward, bottom.def(), true},
            {"source world apart", from_world(top.def()), bottom.def(), bottom.def(), true},
            {"source world over the output", from_world(middle.def()), top.def(), top.def(), false},
            {"no source world at all", from_world(nullptr), top.def(), top.def(), true},
            {"output without pixels", iterated, top.def(), &empty, false},
        };
        for (const auto& row : rows) {
            const RowAccess access = AccessAhead(row.source, row.src, row.dst, bytes);
            EXPECT_EQ(access.dst != nullptr, row.ahead) << row.what << ", " << DepthName(depth);
            if (!row.ahead) continue;
            EXPECT_EQ(access.dst, reinterpret_cast<char*>(row.dst->data)) << row.what;
            EXPECT_EQ(access.dstRowbytes, row.dst->rowbytes) << row.what;
            if (row.source.useSourceWorld != 0) {
                EXPECT_EQ(access.src, nullptr) << row.what;
            } else {
                EXPECT_EQ(access.src, reinterpret_cast<const char*>(row.src->data)) << row.what;
                EXPECT_EQ(access.srcWidth, row.src->width) << row.what;
            }
        }
    }
}

// Which renders get the 8-bit tables: the channelwise composites and the
// dither ops, at 8-bit, when the render is large enough to repay them.
TEST(ShadePlan, EightBitTablesWhereTheyApply) {
    struct Row {
        Composite composite;
        bool eightBit;
        std::int64_t pixels;
        FlatBytesUse expected;
    };
    const Row rows[] = {
        {{kCompositeNone, 0}, true, kLargeRender, FlatBytesUse::kFaces},
        {{kCompositeSilhouette, 0}, true, kLargeRender, FlatBytesUse::kFaces},
        {{kCompositeBlend, kBlendSoftLight}, true, kLargeRender, FlatBytesUse::kFaces},
        {{kCompositeBlend, 30}, true, kLargeRender, FlatBytesUse::kFaces},  // acts as Normal
        {{kCompositeBlend, kBlendDitherOnly}, true, kLargeRender, FlatBytesUse::kDither},
        {{kCompositeBlend, kBlendHue}, true, kLargeRender, FlatBytesUse::kNone},
        {{kCompositeNone, 0}, false, kLargeRender, FlatBytesUse::kNone},
        {{kCompositeNone, 0}, true, 64 * 64, FlatBytesUse::kNone},
    };
    for (const Row& row : rows) {
        const RenderSettings settings = MakeSettings(kHex, kLooks[0], row.composite);
        ShadePlan plan;
        PrepareShadePlan(settings, row.eightBit, row.pixels, &plan);
        EXPECT_EQ(plan.bytes, row.expected)
            << "class " << row.composite.compositeClass << " op " << row.composite.blendOp
            << (row.eightBit ? ", 8-bit, " : ", deeper, ") << row.pixels << " pixels";
    }
}

// Hex renders take the interior test wherever a flat result ignores the
// neighbour's colour, which every fill with a finite opacity makes so.
TEST(ShadePlan, HexInteriorForHexRenders) {
    for (const Look& look : kLooks) {
        for (bool eightBit : {true, false}) {
            const RenderSettings hex = MakeSettings(kHex, look, {kCompositeBlend, kBlendMultiply});
            ShadePlan plan;
            PrepareShadePlan(hex, eightBit, kLargeRender, &plan);
            EXPECT_TRUE(plan.hexInterior) << look.name << (eightBit ? ", 8-bit" : "");
            const RenderSettings square = MakeSettings(kSquare, look, {kCompositeNone, 0});
            PrepareShadePlan(square, eightBit, kLargeRender, &plan);
            EXPECT_FALSE(plan.hexInterior) << look.name << (eightBit ? ", 8-bit" : "");
        }
    }
}

TEST(ByteToUnit, EveryEntryIsTheQuotient) {
    for (int i = 0; i < 256; ++i) {
        volatile double byte = i;  // divided at run time, not folded
        EXPECT_EQ(ChannelToDouble(static_cast<A_u_char>(i)), byte / 255.0) << "byte " << i;
    }
}

}  // namespace
