// Several frames at once, the way a host with multi-frame rendering calls the
// effect: smart pre-renders and smart renders of different frames, with
// different parameter values and pixel depths, split into different tiles,
// mixed with classic renders, on several threads against one loaded module,
// through two host instances. Every frame must come out bit-identical to the
// same frame rendered alone, and every command must give back what it took.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "reliability_support.h"

namespace reliability {
namespace {

using vexa::host::DepthName;
using vexa::host::kAllDepths;
using vexa::host::RenderClassic;
using vexa::host::RenderControlOf;
using vexa::host::RenderSmart;

constexpr A_long kWidth = 41;
constexpr A_long kHeight = 29;
// Large enough that an 8-bit render works out its per-byte tables first.
constexpr A_long kLargeSide = 256;
constexpr int kFrames = 8;
constexpr int kWorkers = 4;

// The "Blend Mode" positions the frames cycle through: plain, separable,
// non-separable, alpha and dither modes.
constexpr A_long kBlendCycle[] = {2, 8, 12, 20, 25, 1, 4, 23};

A_long FrameOf(A_long what_time, A_long time_step) {
    return time_step > 0 ? what_time / time_step : what_time;
}

// Every frame has its own lattice, size, rotation, gap, blend and seed, so
// a render that picked up another frame's values, or shared state with
// another render, shows.
void AnimateEveryFrame(Host& host) {
    auto& params = host.params();
    using Def = PF_ParamDef;
    const auto animate = [&params](const char* name, std::function<void(A_long, Def*)> set) {
        params.SetValueAtTime(params.Find(name), [set](A_long t, A_long step, A_u_long, Def* def) {
            set(FrameOf(t, step), def);
        });
    };
    animate("Grid Geometry", [](A_long f, Def* d) { d->u.pd.value = 1 + f % 4; });
    animate("Grid Anchor", [](A_long f, Def* d) { d->u.pd.value = 1 + f % 2; });
    animate("Grid Center", [](A_long f, Def* d) {
        d->u.td.x_value = (7 + 3 * f) << 16;
        d->u.td.y_value = (5 + 2 * f) << 16;
    });
    animate("Grid Rotation", [](A_long f, Def* d) { d->u.ad.value = (13 * f) << 16; });
    animate("Cell Size", [](A_long f, Def* d) { d->u.fs_d.value = 4.0 + 1.75 * f; });
    animate("Cell Scale V", [](A_long f, Def* d) { d->u.fs_d.value = 100.0 - 7.0 * f; });
    animate("Gap Width", [](A_long f, Def* d) { d->u.fs_d.value = 0.5 * (f % 3); });
    animate("Blend Mode", [](A_long f, Def* d) { d->u.pd.value = kBlendCycle[f % kFrames]; });
    animate("Opacity", [](A_long f, Def* d) { d->u.fs_d.value = 100.0 - 6.0 * f; });
    animate("Opacity 2", [](A_long f, Def* d) { d->u.fs_d.value = 40.0 + 7.0 * f; });
    animate("Dither Seed", [](A_long f, Def* d) { d->u.sd.value = 1000 + 17 * f; });
}

enum class Way { kSmartWhole, kSmartTiles, kSmartBeyondTheLayer, kClassic };

const char* WayName(Way way) {
    switch (way) {
        case Way::kSmartWhole:
            return "smart render of the whole layer";
        case Way::kSmartTiles:
            return "smart render in tiles";
        case Way::kSmartBeyondTheLayer:
            return "smart render of requests reaching past the layer";
        case Way::kClassic:
            return "classic render";
    }
    return "";
}

// Tiles of a size that changes with the frame, so concurrent frames are cut
// differently.
std::vector<PF_LRect> TilesFor(int frame, const World& layer) {
    const A_long scale = layer.width() / kWidth + 1;
    const A_long w = (6 + 5 * (frame % 4)) * scale;
    const A_long h = (5 + 3 * (frame % 3)) * scale;
    std::vector<PF_LRect> tiles;
    for (A_long top = 0; top < layer.height(); top += h) {
        for (A_long left = 0; left < layer.width(); left += w) {
            tiles.push_back(
                {left, top, std::min(left + w, layer.width()), std::min(top + h, layer.height())});
        }
    }
    return tiles;
}

struct Frame {
    Host* host;
    const World* layer;
    int frame;
    Way way;
    std::size_t reference;  // the frame's whole-layer render of the same kind
    std::string name() const {
        return "frame " + std::to_string(frame) + " (" + DepthName(layer->depth()) + ") by " +
               WayName(way);
    }
};

RenderOutcome Render(const Frame& f) {
    RenderJob job = Job(*f.layer);
    job.currentTime = f.frame;
    job.timeStep = 1;
    switch (f.way) {
        case Way::kSmartWhole:
            return RenderSmart(*f.host, job);
        case Way::kSmartTiles:
            job.requests = TilesFor(f.frame, *f.layer);
            return RenderSmart(*f.host, job);
        case Way::kSmartBeyondTheLayer: {
            const A_long w = f.layer->width();
            const A_long h = f.layer->height();
            job.requests = {PF_LRect{-9, -4, 17, h + 6}, PF_LRect{17, -30, w + 40, 12},
                            PF_LRect{17, 12, w + 1, h}};
            return RenderSmart(*f.host, job);
        }
        case Way::kClassic:
            return RenderClassic(*f.host, job);
    }
    return RenderOutcome{};
}

// Lets every worker start at once, so the first commands already overlap.
class StartLine {
public:
    explicit StartLine(int count) : waiting_(count) {}
    void Arrive() {
        std::unique_lock<std::mutex> lock(mutex_);
        if (--waiting_ == 0) {
            ready_.notify_all();
            return;
        }
        ready_.wait(lock, [this] { return waiting_ == 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    int waiting_;
};

TEST(ConcurrentFrames, EachFrameMatchesTheSameFrameRenderedAlone) {
    // Two hosts on the one module: the first animates every control over
    // the frames, the second keeps fixed values of its own.
    auto animated = StartedHost(kWidth, kHeight);
    AnimateEveryFrame(*animated);
    auto fixed = StartedHost(kWidth, kHeight);
    vexa::host::SetFromText(fixed->params(), "Grid Geometry", "Hex");
    vexa::host::SetFromText(fixed->params(), "Blend Mode", "Dither");
    vexa::host::SetFromText(fixed->params(), "Cell Size", "9");
    vexa::host::SetFromText(fixed->params(), "Dither Seed", "77");

    // The 8-bit frames are large enough for the 8-bit tables, the others
    // small.
    std::vector<World> layers;
    for (PixelDepth depth : kAllDepths) {
        const A_long side = depth == PixelDepth::k8 ? kLargeSide : 0;
        layers.push_back(
            PatternLayer(side != 0 ? side : kWidth, side != 0 ? side : kHeight, depth));
    }

    std::vector<Frame> frames;
    for (Host* host : {animated.get(), fixed.get()}) {
        for (int frame = 0; frame < kFrames; ++frame) {
            const World* layer = &layers[frame % 3];
            // Every smart way is compared with the smart render of the
            // whole layer, the classic render with itself alone.
            const std::size_t whole = frames.size();
            for (Way way : {Way::kSmartWhole, Way::kSmartTiles, Way::kSmartBeyondTheLayer}) {
                frames.push_back({host, layer, frame, way, whole});
            }
            frames.push_back({host, layer, frame, Way::kClassic, frames.size()});
        }
    }

    // Alone: one command at a time, one thread per iterate.
    for (Host* host : {animated.get(), fixed.get()}) RenderControlOf(*host).threads = 1;
    std::vector<RenderOutcome> alone;
    for (const Frame& f : frames) {
        alone.push_back(Render(f));
        ASSERT_EQ(alone.back().err, PF_Err_NONE) << f.name() << " alone";
        ASSERT_TRUE(alone.back().clean()) << f.name() << " alone\n" << alone.back().Problems();
        ASSERT_EQ(alone.back().image.CountSentinels(), 0) << f.name() << " alone";
    }

    // Together: the frames dealt round-robin to the workers in an order that
    // puts different frames, hosts and ways next to each other, each iterate
    // itself on two threads.
    for (Host* host : {animated.get(), fixed.get()}) RenderControlOf(*host).threads = 2;
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < frames.size(); ++i) order.push_back((i * 7) % frames.size());
    std::vector<RenderOutcome> together(frames.size());
    StartLine start(kWorkers);
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&, w] {
            start.Arrive();
            for (std::size_t i = static_cast<std::size_t>(w); i < order.size(); i += kWorkers) {
                together[order[i]] = Render(frames[order[i]]);
            }
        });
    }
    for (std::thread& worker : workers) worker.join();

    for (std::size_t i = 0; i < frames.size(); ++i) {
        const std::string label = frames[i].name() + " among others";
        const RenderOutcome& outcome = together[i];
        EXPECT_EQ(outcome.err, PF_Err_NONE) << label;
        EXPECT_TRUE(outcome.clean()) << label << "\n" << outcome.Problems();
        EXPECT_EQ(outcome.preRenderDataMade, outcome.preRenderDataDeleted) << label;
        ExpectSameImage(outcome.image, alone[frames[i].reference].image, label);
    }
    ExpectSuitesBalanced(*animated, "animated host");
    ExpectSuitesBalanced(*fixed, "fixed host");
}

// The frames of one host really differ: a guard against comparing renders
// that would match whatever the parameters were.
TEST(ConcurrentFrames, AnimatedFramesDiffer) {
    auto host = StartedHost(kWidth, kHeight);
    AnimateEveryFrame(*host);
    const World layer = PatternLayer(kWidth, kHeight, PixelDepth::k8);
    std::vector<World> images;
    for (int frame = 0; frame < kFrames; ++frame) {
        RenderJob job = Job(layer);
        job.currentTime = frame;
        job.timeStep = 1;
        RenderOutcome outcome = RenderSmart(*host, job);
        ASSERT_EQ(outcome.err, PF_Err_NONE) << "frame " << frame;
        for (std::size_t earlier = 0; earlier < images.size(); ++earlier) {
            EXPECT_FALSE(outcome.image.SameBytes(images[earlier]))
                << "frames " << earlier << " and " << frame << " are the same image";
        }
        images.push_back(std::move(outcome.image));
    }
}

}  // namespace
}  // namespace reliability
