// Turns the parameter values of one render into its RenderSettings record.
#pragma once

#include "entry/host_api.h"
#include "settings/render_settings.h"

namespace vexa::plugin {

// Fills `settings` (zero-filled by the caller) from the parameter array,
// indexed by ParamIndex: decodes the host's values and hands the "Grid" ones
// to DeriveLattice. Of the input record only output_origin_x/y and
// downsample_x are read. Writes every field from geometry to ditherSeed and
// leaves the dither offsets alone. Always returns PF_Err_NONE.
PF_Err ReadRenderSettings(const PF_InData* inData, PF_ParamDef* const* params,
                          RenderSettings* settings);

}  // namespace vexa::plugin
