// Shared pieces of the reliability tests: a host with the built module,
// rendering on two threads, a scene with every control off its default, and
// the checks every command must pass whatever went wrong: each suite
// released at the version it was acquired at, everything checked out checked
// back in, every UI handle disposed and the pre-render data freed once
// through the effect's deleter.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "control_values.h"
#include "host.h"
#include "host_suites.h"
#include "image_checks.h"
#include "render.h"
#include "render_control.h"
#include "test_host.h"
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

using test_support::ExpectSameImage;
using test_support::IterateSuiteFor;
using test_support::Job;
using test_support::kHostSuites;
using test_support::PatternLayer;
using test_support::SuiteName;
using test_support::SuiteRef;

inline std::unique_ptr<Host> LoadedHost() {
    return test_support::LoadedHost(kLayerWidth, kLayerHeight);
}

inline std::unique_ptr<Host> StartedHost(A_long width = kLayerWidth, A_long height = kLayerHeight) {
    auto host = test_support::StartedHost(width, height);
    // Two threads per iterate, so each render also runs the adapters
    // concurrently, as a host's render threads do.
    vexa::host::RenderControlOf(*host).threads = 2;
    return host;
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

// Suites acquired and released over the host's life, per suite and version:
// a release at another version than the acquisition shows here as well as in
// the command's report.
inline void ExpectSuitesBalanced(Host& host, const std::string& label) {
    for (const std::string& unbalanced : test_support::UnbalancedSuites(host)) {
        ADD_FAILURE() << label << ": " << unbalanced;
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
