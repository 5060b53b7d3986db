// What the speed programs share: the frame every case renders (an opaque
// layer with gradients and fine structure), the effect's settings for the
// cases, and one render timed the way a host times it.
//
// A production host hands the effect its worlds ready: the layer it already
// holds and an output world from its pool, both long since in memory. So the
// stand-in host runs without its checks (no copy of the layer at checkout,
// no sentinel fill of a fresh output world, no comparison at check-in), the
// effect renders in place into one target world kept for every render, and
// the time is that of the host's two commands, pre-render and smart render,
// with everything the effect does in them: its per-render setup as well as
// the iterate. Nothing of the frame is allocated, zeroed or copied inside the
// timed span, or between two renders of a case.
#pragma once

#include <memory>
#include <string>

#include "host.h"
#include "render.h"
#include "world.h"

namespace tessel_bench {

// The effect's settings for every case: antialiasing on, a gap of 2 and a
// rotation of 30; everything else at its default ("Cell Size" 100).
constexpr double kGapWidth = 2;
constexpr double kRotation = 30;
// The peer's checks are as large as the effect's default cells.
constexpr int kPeerCheckSize = 100;

// One case as the speed programs take it on their command line:
// GEOMETRY/DEPTH/BLEND, e.g. Square/8/None, Hex/16/None, Square/32/Hue.
struct Case {
    std::string geometry;
    vexa::host::PixelDepth depth = vexa::host::PixelDepth::k8;
    std::string blend;
    std::string label;  // the text it was read from
};
bool ParseCase(const std::string& text, Case* c);

// True, with the value, when `arg` is "FLAG=value".
bool FlagValue(const std::string& arg, const char* flag, std::string* value);

// "WxH" into width and height; false for anything else.
bool ParseSize(const std::string& text, A_long* width, A_long* height);

// An opaque layer with smooth gradients and some fine structure, so that
// blend modes see every range of backdrop values.
vexa::host::World GradientLayer(A_long width, A_long height, vexa::host::PixelDepth depth);

// A host for `module` with layers of width x height, its checks off, the
// timing iterate suites installed (timed_iterate.h).
std::unique_ptr<vexa::host::Host> StartBenchHost(const std::string& module, A_long width,
                                                 A_long height);

// Sets the case's geometry and blend mode, the bench's other settings, and
// the threads of every iterate.
void ConfigureCase(vexa::host::Host& host, const std::string& geometry, const std::string& blend,
                   int threads);

// One smart render of the whole layer into `target` (the layer's size and
// depth), and what it took.
struct TimedRender {
    vexa::host::RenderOutcome outcome;
    double seconds = 0.0;            // wall time of the render
    double cpuSeconds = 0.0;         // CPU time of the whole process over it
    double iterateSeconds = 0.0;     // of that, the iterate's wall time
    double iterateCpuSeconds = 0.0;  // and its CPU time
    int iterateCalls = 0;
    PF_Err iterateError = PF_Err_NONE;

    bool ok() const {
        return outcome.err == PF_Err_NONE && iterateError == PF_Err_NONE && iterateCalls == 1;
    }
};
TimedRender RenderTimed(vexa::host::Host& host, const vexa::host::World& layer,
                        vexa::host::World& target);

}  // namespace tessel_bench
