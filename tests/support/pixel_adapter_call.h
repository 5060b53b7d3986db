// The module's per-pixel adapters called directly, at a depth chosen at run
// time. Needs the module's own objects (target tessel_effect).
#pragma once

#include "render/pixel_adapters.h"
#include "world.h"

namespace test_support {

// Calls the adapter of `depth` on raw pixel bytes, as the iterate suite of
// that depth would.
inline PF_Err CallAdapter(vexa::host::PixelDepth depth, void* refcon, A_long x, A_long y, void* in,
                          void* out) {
    namespace plugin = vexa::plugin;
    switch (depth) {
        case vexa::host::PixelDepth::k8:
            return plugin::PixelAdapter8(refcon, x, y, static_cast<PF_Pixel*>(in),
                                         static_cast<PF_Pixel*>(out));
        case vexa::host::PixelDepth::k16:
            return plugin::PixelAdapter16(refcon, x, y, static_cast<PF_Pixel16*>(in),
                                          static_cast<PF_Pixel16*>(out));
        case vexa::host::PixelDepth::kFloat:
            return plugin::PixelAdapterFloat(refcon, x, y, static_cast<PF_PixelFloat*>(in),
                                             static_cast<PF_PixelFloat*>(out));
    }
    return PF_Err_NONE;
}

}  // namespace test_support
