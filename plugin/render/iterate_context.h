// What one iterate hands its pixel adapters as the reference constant: the
// render's settings, where the input pixels come from, and the plan worked
// out for the render. Nothing in it changes while the iterate runs.
#pragma once

#include <cstdint>

#include "entry/host_api.h"
#include "settings/render_settings.h"

namespace vexa::plugin {

struct ShadePlan;

// Where the input pixels come from. Zero-filled: from the iterate itself.
struct PixelSource {
    // Non-zero: each input pixel is looked up in sourceWorld, and the pixel
    // the iterate passes is never read.
    std::int32_t useSourceWorld;
    const PF_LayerDef* sourceWorld;  // not owned; null reads as transparent
    std::int32_t sourceOffsetX;      // output position of sourceWorld's first pixel
    std::int32_t sourceOffsetY;
    // How much of sourceWorld may be read: never negative, never more than
    // the world holds, 0 without a world.
    std::int32_t sourceWidth;
    std::int32_t sourceHeight;
};

// A copy of the settings rather than a pointer to them: each pixel then
// reaches the settings, the source and the plan through one address.
struct IterateContext {
    RenderSettings settings;
    PixelSource source;
    // What the render worked out once so that most pixels skip most of the
    // per-pixel chain, with the same results. Null: every pixel takes the
    // whole chain.
    const ShadePlan* shadePlan;
};

}  // namespace vexa::plugin
