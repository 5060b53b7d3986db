// The fixed comparison frames cover what the Linux/Windows comparison must
// cover, so a frame dropped from the table cannot quietly shrink the proof.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "frame_set.h"

namespace {

using vexa::cli::raw::FixedFrames;
using vexa::cli::raw::FrameDef;
using vexa::cli::raw::RenderPath;
using vexa::host::PixelDepth;

// Gives an empty string when the frame does not set the control, which the test below reads as the
// control's default.
std::string ControlValue(const FrameDef& frame, const std::string& control) {
    std::string value;
    for (const auto& [name, text] : frame.controls) {
        if (name == control) value = text;  // the last one given wins
    }
    return value;
}

TEST(FrameSet, CoversEveryGeometryDepthPathAndBlendMode) {
    const std::set<std::string> geometries = {"Square", "Diamond", "Triangle", "Hex"};
    // These are the 21 selectable modes of the popup, without its separators.
    const std::set<std::string> blend_modes = {
        "None",         "Normal",       "Stencil Alpha", "Silhouette Alpha", "Add",
        "Negative Add", "Multiply",     "Screen",        "Overlay",          "Soft Light",
        "Hard Light",   "Linear Light", "Lighten",       "Darken",           "Difference",
        "Hue",          "Saturation",   "Color",         "Luminosity",       "Dither",
        "Dither Only"};
    std::set<std::string> seen_geometries, seen_modes, names;
    std::set<PixelDepth> depths, soft_light_depths;
    std::set<RenderPath> paths, dither_paths;
    for (const FrameDef& frame : FixedFrames()) {
        // insert reports false in second when the name is already there, so a repeated name fails
        // here with the name in the message.
        EXPECT_TRUE(names.insert(frame.name).second) << "two frames called " << frame.name;
        const std::string geometry = ControlValue(frame, "Grid Geometry");
        const std::string mode = ControlValue(frame, "Blend Mode");
        // A frame that leaves a control out renders with its default, so it counts towards Square
        // here and None below instead of adding an empty name to the set.
        seen_geometries.insert(geometry.empty() ? "Square" : geometry);
        seen_modes.insert(mode.empty() ? "None" : mode);
        depths.insert(frame.depth);
        paths.insert(frame.path);
        if (mode == "Soft Light") soft_light_depths.insert(frame.depth);
        if (mode == "Dither" || mode == "Dither Only") dither_paths.insert(frame.path);
    }
    // Whole sets are compared, so the check works both ways: a geometry or mode no frame uses
    // fails, and so does a misspelt name in the frame table.
    EXPECT_EQ(seen_geometries, geometries);
    EXPECT_EQ(seen_modes, blend_modes);
    // Sets drop repeats, so the size is the number of different depths met, however many frames
    // share one.
    EXPECT_EQ(depths.size(), 3u) << "8-bit, 16-bit and float";
    EXPECT_EQ(paths.size(), 2u) << "classic and smart";
    EXPECT_EQ(soft_light_depths.size(), 3u) << "Soft Light at every depth";
    EXPECT_EQ(dither_paths.size(), 2u) << "the dither modes on both paths";
}

}  // namespace
