// One iterate over a destination world at its pixel depth, shared by the
// classic render and the smart render.
#pragma once

#include "entry/host_api.h"
#include "render/iterate_context.h"
#include "settings/render_settings.h"

namespace vexa::plugin {

// Asks the host for the destination's pixel format (8-bit when it cannot
// say), runs the iterate suite of that depth over the whole destination with
// the matching pixel adapter, and returns the iterate's result. The adapters
// read `settings` and take their input pixels as `source` says. Raises the
// integer PF_Err_BAD_CALLBACK_PARAM when the host has no basic suite or
// cannot supply the iterate suite. `src` and `dst` may be the same world.
PF_Err RenderWithIterate(PF_InData* inData, const RenderSettings& settings,
                         const PixelSource& source, PF_EffectWorld* src, PF_EffectWorld* dst);

}  // namespace vexa::plugin
