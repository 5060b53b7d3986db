// tessel-raw renders a layer with the defaults a layer of its size gets, as
// tessel does: the grid is centred on the layer, not on a 1920x1080 one.
#include <gtest/gtest.h>

#include <string>

#include "driver.h"
#include "frame_set.h"

namespace {

using vexa::cli::raw::FrameDef;
using vexa::cli::raw::MakeTestLayer;
using vexa::cli::raw::RenderFrameOn;
using vexa::cli::raw::RenderPath;
using vexa::host::PixelDepth;
using vexa::host::World;

World Render(const World& layer, const char* center) {
    FrameDef frame{"centre",      PixelDepth::k8, RenderPath::kClassic,
                   layer.width(), layer.height(), {{"Blend Mode", "Normal"}, {"Cell Size", "9"}}};
    if (center != nullptr) frame.controls.emplace_back("Grid Center", center);
    return RenderFrameOn(TESSEL_MODULE_PATH, frame, layer).image;
}

TEST(RawRender, DefaultGridCenterFollowsTheLayer) {
    const World layer = MakeTestLayer(97, 61, PixelDepth::k8);
    const World byDefault = Render(layer, nullptr);
    std::string where;
    EXPECT_TRUE(byDefault.SameBytes(Render(layer, "48.5,30.5"), &where)) << where;
    EXPECT_FALSE(byDefault.SameBytes(Render(layer, "960,540"), &where));
}

}  // namespace
