// The per-pixel callbacks the host's iterate suites call, one per pixel depth.
// Each converts the input pixel to straight doubles, shades it, and converts
// the result back to the output world's depth. They are the only code that
// knows about pixel depth; everything behind ShadePixel works on doubles.
//
// The reference constant is the iterate's IterateContext; a null one leaves
// the output pixel alone. With useSourceWorld set the input pixel comes from
// sourceWorld and the pixel the iterate passes is never read. Every adapter
// returns PF_Err_NONE.
#pragma once

#include "entry/host_api.h"

namespace vexa::plugin {

PF_Err PixelAdapter8(void* refcon, A_long x, A_long y, PF_Pixel* in, PF_Pixel* out);
PF_Err PixelAdapter16(void* refcon, A_long x, A_long y, PF_Pixel16* in, PF_Pixel16* out);
PF_Err PixelAdapterFloat(void* refcon, A_long x, A_long y, PF_PixelFloat* in, PF_PixelFloat* out);

}  // namespace vexa::plugin
