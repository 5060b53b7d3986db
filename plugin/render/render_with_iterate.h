// One iterate over a destination world at its pixel depth, shared by the
// classic render and the smart render.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "entry/host_api.h"
#include "render/iterate_context.h"
#include "settings/render_settings.h"

namespace vexa::plugin {

// The iterate's record per output row (RowRuns), zeroed: one allocation per
// render whatever the size of the frame. The commands allocate it beside
// their settings and answer a failed allocation the same way. Null when the
// allocation fails.
std::unique_ptr<std::atomic<std::uint64_t>[]> AllocateRowRuns(const PF_EffectWorld& dst);

// The worlds an iterate over `dst` may shade stretches ahead in (RowAccess):
// none where an output pixel written early could change an input read later,
// that is where the bytes the input world (`src`, or the source's own world)
// spans, first row to last, meet those the output world spans; or where the
// output has no pixels.
RowAccess AccessAhead(const PixelSource& source, const PF_EffectWorld* src,
                      const PF_EffectWorld* dst, std::size_t pixelBytes);

// Asks the host for the destination's pixel format (8-bit when it cannot
// say), runs the iterate suite of that depth over the whole destination with
// the matching pixel adapter, and returns the iterate's result. The adapters
// read `settings` and take their input pixels as `source` says. Raises the
// integer PF_Err_BAD_CALLBACK_PARAM when the host has no basic suite or
// cannot supply the iterate suite. `src` and `dst` may be the same world.
// `rowRuns` is AllocateRowRuns(*dst).
PF_Err RenderWithIterate(PF_InData* inData, const RenderSettings& settings,
                         const PixelSource& source, std::atomic<std::uint64_t>* rowRuns,
                         PF_EffectWorld* src, PF_EffectWorld* dst);

}  // namespace vexa::plugin
