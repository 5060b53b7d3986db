// Shared pieces of the reliability tests: a started host with the built
// module, a layer with varied pixels, a scene with every control off its
// default, and the checks every command must pass whatever went wrong: each
// suite released at the version it was acquired at, everything checked out
// checked back in, every UI handle disposed and the pre-render data freed
// once through the effect's deleter.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "control_values.h"
#include "host.h"
#include "render.h"
#include "render_control.h"
#include "ui_suites.h"
#include "world.h"

namespace reliability {

using vexa::host::CommandReport;
using vexa::host::Host;
using vexa::host::HostOptions;
using vexa::host::PixelDepth;
using vexa::host::RenderJob;
using vexa::host::RenderOutcome;
using vexa::host::World;

// Odd sizes, so row bands and tiles split unevenly.
constexpr A_long kLayerWidth = 23;
constexpr A_long kLayerHeight = 17;

struct SuiteRef {
    const char* name;
    std::int32_t version;
};

// Every named suite the stand-in host serves, at the version the effect asks.
inline constexpr SuiteRef kHostSuites[] = {
    {kPFANSISuite, kPFANSISuiteVersion1},
    {kPFWorldSuite, kPFWorldSuiteVersion2},
    {kPFIterate8Suite, kPFIterate8SuiteVersion2},
    {kPFIterate16Suite, kPFIterate16SuiteVersion2},
    {kPFIterateFloatSuite, kPFIterateFloatSuiteVersion1},
    {kPFParamUtilsSuite, kPFParamUtilsSuiteVersion3},
    {kAEGPPFInterfaceSuite, kAEGPPFInterfaceSuiteVersion1},
    {kAEGPStreamSuite, kAEGPStreamSuiteVersion11},
    {kAEGPDynamicStreamSuite, kAEGPDynamicStreamSuiteVersion5},
    {kAEGPEffectSuite, kAEGPEffectSuiteVersion5},
};

inline std::string SuiteName(const SuiteRef& suite) {
    return std::string(suite.name) + " v" + std::to_string(suite.version);
}

// The iterate suite the effect needs for a world of `depth`.
inline SuiteRef IterateSuiteFor(PixelDepth depth) {
    switch (depth) {
        case PixelDepth::k16:
            return {kPFIterate16Suite, kPFIterate16SuiteVersion2};
        case PixelDepth::kFloat:
            return {kPFIterateFloatSuite, kPFIterateFloatSuiteVersion1};
        case PixelDepth::k8:
            break;
    }
    return {kPFIterate8Suite, kPFIterate8SuiteVersion2};
}

inline std::unique_ptr<Host> LoadedHost(A_long width = kLayerWidth,
                                        A_long height = kLayerHeight) {
    HostOptions options;
    options.layer_width = width;
    options.layer_height = height;
    auto host = std::make_unique<Host>(options);
    host->Load(TESSEL_MODULE_PATH);
    return host;
}

inline std::unique_ptr<Host> StartedHost(A_long width = kLayerWidth,
                                         A_long height = kLayerHeight) {
    auto host = LoadedHost(width, height);
    host->Start();
    // Two threads per iterate, so each render also runs the adapters
    // concurrently, as a host's render threads do.
    vexa::host::RenderControlOf(*host).threads = 2;
    return host;
}

// Colour and alpha vary from pixel to pixel, alpha through 0 and 1; float
// layers also hold values outside 0..1.
inline World PatternLayer(PixelDepth depth, A_long width = kLayerWidth,
                          A_long height = kLayerHeight) {
    World layer(width, height, depth);
    for (A_long y = 0; y < height; ++y) {
        for (A_long x = 0; x < width; ++x) {
            PF_PixelFloat p;
            p.alpha = static_cast<float>((x * 5 + y * 3) % 9) / 8.0f;
            p.red = static_cast<float>(x % 7) / 6.0f;
            p.green = static_cast<float>(y % 5) / 4.0f;
            p.blue = static_cast<float>((x + y) % 3) / 2.0f;
            if (depth == PixelDepth::kFloat) {
                p.red = p.red * 1.5f - 0.25f;
                p.blue = p.blue * 2.0f;
            }
            layer.SetPixel(x, y, p);
        }
    }
    return layer;
}

// Small cells, a gap, antialiasing, rotation and a blend mode that mixes
// fill and layer, so a lost input or a skipped step changes the image.
inline void ApplyScene(Host& host) {
    auto& params = host.params();
    vexa::host::SetFromText(params, "Grid Geometry", "Triangle");
    vexa::host::SetFromText(params, "Grid Anchor", "Face");
    vexa::host::SetFromText(params, "Grid Center", "9.5,6.25");
    vexa::host::SetFromText(params, "Grid Rotation", "21");
    vexa::host::SetFromText(params, "Cell Size", "7");
    vexa::host::SetFromText(params, "Cell Scale U", "140");
    vexa::host::SetFromText(params, "Gap Width", "1.5");
    vexa::host::SetFromText(params, "Color 1", "240,60,20");
    vexa::host::SetFromText(params, "Color 2", "30,90,210");
    vexa::host::SetFromText(params, "Opacity 2", "60");
    vexa::host::SetFromText(params, "Blend Mode", "Multiply");
    vexa::host::SetFromText(params, "Opacity", "80");
}

inline RenderJob Job(const World& layer) {
    RenderJob job;
    job.layer = &layer;
    return job;
}

// Suites acquired and released over the host's life, per suite and version:
// a release at another version than the acquisition shows here as well as in
// the command's report.
inline void ExpectSuitesBalanced(Host& host, const std::string& label) {
    for (const SuiteRef& suite : kHostSuites) {
        const auto counts = host.suites().Counts(suite.name, suite.version);
        EXPECT_EQ(counts.acquired, counts.releases)
            << label << ": " << SuiteName(suite) << " acquired " << counts.acquired
            << " times, released " << counts.releases << " times";
    }
    const auto handles = vexa::host::UIHandles(host);
    EXPECT_EQ(handles.live_effects(), 0) << label << ": effect handles not disposed";
    EXPECT_EQ(handles.live_streams(), 0) << label << ": stream handles not disposed";
}

inline void ExpectReportsClean(const std::vector<CommandReport>& reports,
                               const std::string& label) {
    for (const CommandReport& report : reports) {
        EXPECT_TRUE(report.clean()) << label << ":\n" << report.ToString();
    }
}

inline void ExpectSameImage(const World& actual, const World& expected,
                            const std::string& label) {
    std::string where;
    EXPECT_TRUE(actual.SameBytes(expected, &where)) << label << ": " << where;
}

// A world the host never handed out: all transparent black, as RenderSmart
// leaves the parts of a frame no request rendered.
inline bool AllZero(const World& world) {
    const std::size_t bytes = vexa::host::BytesPerPixel(world.depth());
    for (A_long y = 0; y < world.height(); ++y) {
        const auto* row = static_cast<const unsigned char*>(world.PixelAddress(0, y));
        for (std::size_t i = 0; i < bytes * static_cast<std::size_t>(world.width()); ++i) {
            if (row[i] != 0) return false;
        }
    }
    return true;
}

}  // namespace reliability
