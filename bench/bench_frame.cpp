/*
 * Gives the speed programs their common pieces: parsing of case and flag text, the input layer, a
 * started host, and a timed render. A program parses its arguments, starts a host, sets a case
 * with ConfigureCase and then calls RenderTimed, which renders with whatever controls and thread
 * count the host holds at that moment. The iterate's share of the time comes through the
 * process-wide Probe(), so timed renders must run one after another.
 */
#include "bench_frame.h"

#include <chrono>
#include <cstdio>

#include "control_values.h"
#include "param_store.h"
#include "render_control.h"
#include "text.h"
#include "timed_iterate.h"

namespace tessel_bench {

using vexa::host::Host;
using vexa::host::PixelDepth;
using vexa::host::World;

// "Hex/16/None" splits at positions 3 and 6 into "Hex", "16" and "None". The depth is checked
// here, but the geometry and blend texts pass through unchecked. On failure `c` may already hold
// the geometry.
bool ParseCase(const std::string& text, Case* c) {
    const auto first = text.find('/');
    // Without a first slash, first + 1 would wrap to 0, so npos is passed on instead.
    const auto second = first == std::string::npos ? first : text.find('/', first + 1);
    if (second == std::string::npos) return false;
    c->geometry = text.substr(0, first);
    const auto depth = vexa::host::ParseDepth(text.substr(first + 1, second - first - 1));
    if (!depth) return false;
    c->depth = *depth;
    c->blend = text.substr(second + 1);
    c->label = text;
    return true;
}

// The prefix includes the "=", so "--size" alone does not match, while "--size=" matches with an
// empty value.
bool FlagValue(const std::string& arg, const char* flag, std::string* value) {
    const std::string prefix = std::string(flag) + "=";
    if (arg.rfind(prefix, 0) != 0) return false;
    *value = arg.substr(prefix.size());
    return true;
}

// The outputs are written as they are read, so "960" returns false with the width already
// replaced.
bool ParseSize(const std::string& text, A_long* width, A_long* height) {
    return std::sscanf(text.c_str(), "%dx%d", width, height) == 2;
}

// Both sides must be at least 2, since the ramps divide by width - 1 and height - 1.
World GradientLayer(A_long width, A_long height, PixelDepth depth) {
    World layer(width, height, depth);
    for (A_long y = 0; y < height; ++y) {
        for (A_long x = 0; x < width; ++x) {
            PF_PixelFloat p;
            p.alpha = 1.0f;
            p.red = static_cast<float>(x) / static_cast<float>(width - 1);
            p.green = static_cast<float>(y) / static_cast<float>(height - 1);
            // At x = 5, y = 3 the xor is 6, giving 6/255; the mask keeps the value within 0 to 1
            // on large frames.
            p.blue = static_cast<float>((x ^ y) & 255) / 255.0f;
            layer.SetPixel(x, y, p);
        }
    }
    return layer;
}

std::unique_ptr<Host> StartBenchHost(const std::string& module, A_long width, A_long height) {
    vexa::host::HostOptions options;
    options.layerWidth = width;
    options.layerHeight = height;
    options.renderChecks = false;
    auto host = std::make_unique<Host>(options);
    host->Load(module);
    host->Start();
    InstallTimedIterate(*host);
    return host;
}

// The settings stay on the host until the next call, so a change of case needs this before its
// render.
void ConfigureCase(Host& host, const std::string& geometry, const std::string& blend, int threads) {
    auto& params = host.params();
    vexa::host::SetFromText(params, "Grid Geometry", geometry);
    vexa::host::SetFromText(params, "Blend Mode", blend);
    vexa::host::SetFromText(params, "Gap Width", vexa::FormatNumber(kGapWidth));
    vexa::host::SetFromText(params, "Grid Rotation", vexa::FormatNumber(kRotation));
    vexa::host::SetFromText(params, "Antialiasing", "1");
    vexa::host::RenderControlOf(host).threads.store(threads);
}

TimedRender RenderTimed(Host& host, const World& layer, World& target) {
    vexa::host::RenderJob job;
    job.layer = &layer;
    job.target = &target;
    IterateProbe& probe = Probe();
    // TimedRender::ok() expects exactly one iterate call, so counts from an earlier render must be
    // cleared first.
    probe.Reset();
    TimedRender timed;
    // The CPU clock is read outside the wall clock at both ends, so its span encloses the wall
    // span.
    const double cpu_start = ProcessCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    timed.outcome = vexa::host::RenderSmart(host, job);
    timed.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    timed.cpuSeconds = ProcessCpuSeconds() - cpu_start;
    timed.iterateSeconds = probe.seconds;
    timed.iterateCpuSeconds = probe.cpuSeconds;
    timed.iterateCalls = probe.calls;
    timed.iterateError = probe.lastError;
    return timed;
}

}  // namespace tessel_bench
