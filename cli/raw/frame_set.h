// A fixed set of frames that together exercise the whole effect: every
// geometry, every pixel depth, the classic and the smart render path, and
// every "Blend Mode" choice. Rendered by `tessel-raw frames` on each platform;
// the Linux and Windows builds must produce the same bytes for every frame.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "host_api.h"
#include "world.h"

namespace vexa::cli::raw {

using host::PixelDepth;
using host::World;

enum class RenderPath { kClassic, kSmart };

const char* RenderPathName(RenderPath path);  // "classic", "smart"

struct FrameDef {
    const char* name;  // unique; also the file name, without extension
    PixelDepth depth;
    RenderPath path;
    A_long width;  // the layer, at full resolution
    A_long height;
    // Control values as a person would type them, applied in order after
    // the defaults.
    std::vector<std::pair<std::string, std::string>> controls;
    PF_RationalScale downsample{1, 1};
    // Smart path: split the request into this many horizontal bands, each
    // its own pre-render and render (1 = the whole layer at once).
    int bands = 1;
};

const std::vector<FrameDef>& FixedFrames();

// The layer the effect is applied to: a deterministic pattern of colours
// and alphas (zero, partial and full), built from integers so that every
// platform makes the same bytes. Float layers also carry values above 1 and
// below 0.
World MakeTestLayer(A_long width, A_long height, PixelDepth depth);

}  // namespace vexa::cli::raw
