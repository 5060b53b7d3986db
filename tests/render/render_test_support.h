// Shared pieces of the render tests: a host with the built module started for
// the frame, a few parameter scenes, and the checks of a finished render.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "control_values.h"
#include "host.h"
#include "image_checks.h"
#include "render.h"
#include "render_control.h"
#include "test_host.h"
#include "world.h"

namespace render_test {

using vexa::host::Host;
using vexa::host::HostOptions;
using vexa::host::PixelDepth;
using vexa::host::RenderJob;
using vexa::host::RenderOutcome;
using vexa::host::World;

constexpr A_long kFrameWidth = 200;
constexpr A_long kFrameHeight = 120;

using test_support::ExpectSameImage;
using test_support::Job;
using test_support::PatternLayer;

// The built module, started in a host whose layer is the frame.
inline std::unique_ptr<Host> StartedHost(A_long width = kFrameWidth, A_long height = kFrameHeight) {
    return test_support::StartedHost(width, height);
}

struct Scene {
    const char* geometry;
    const char* blend;
};

inline std::string SceneName(const Scene& scene) {
    return std::string(scene.geometry) + " / " + scene.blend;
}

// Every parameter off its default so that lattice, gap, antialiasing, fills
// and dither all show.
inline void ApplyScene(Host& host, const Scene& scene) {
    auto& params = host.params();
    vexa::host::SetFromText(params, "Grid Geometry", scene.geometry);
    vexa::host::SetFromText(params, "Blend Mode", scene.blend);
    vexa::host::SetFromText(params, "Grid Anchor", "Face");
    vexa::host::SetFromText(params, "Grid Center", "61.5,37.25");
    vexa::host::SetFromText(params, "Grid Rotation", "17");
    vexa::host::SetFromText(params, "Cell Size", "23");
    vexa::host::SetFromText(params, "Cell Scale U", "130");
    vexa::host::SetFromText(params, "Gap Width", "3");
    vexa::host::SetFromText(params, "Color 1", "230,40,10");
    vexa::host::SetFromText(params, "Color 2", "20,90,200");
    vexa::host::SetFromText(params, "Color 3", "100,200,120");
    vexa::host::SetFromText(params, "Opacity 1", "85");
    vexa::host::SetFromText(params, "Opacity", "70");
    vexa::host::SetFromText(params, "Dither Seed", "4321");
}

// Expects a successful render that left nothing behind and wrote every pixel.
inline void ExpectGoodRender(const RenderOutcome& outcome, const std::string& label) {
    EXPECT_EQ(outcome.err, PF_Err_NONE) << label;
    EXPECT_TRUE(outcome.clean()) << label << "\n" << outcome.Problems();
    A_long x = -1;
    A_long y = -1;
    EXPECT_EQ(outcome.image.CountSentinels(&x, &y), 0)
        << label << ": unwritten pixel, the first at " << x << "," << y;
}

// Distinct pixel values (as stored) in a world: a guard against comparing two
// blank images and calling them equal.
inline std::size_t DistinctPixels(const World& world) {
    std::set<std::string> seen;
    const std::size_t bytes = vexa::host::BytesPerPixel(world.depth());
    for (A_long y = 0; y < world.height(); ++y) {
        for (A_long x = 0; x < world.width(); ++x) {
            seen.emplace(static_cast<const char*>(world.PixelAddress(x, y)), bytes);
        }
    }
    return seen.size();
}

}  // namespace render_test
