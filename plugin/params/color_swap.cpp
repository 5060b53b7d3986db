#include "params/color_swap.h"

#include "entry/handlers.h"
#include "settings/render_settings.h"

namespace vexa::plugin {

void PermuteColors(PF_ParamDef* params[], const int perm[], std::size_t n) {
    if (params == nullptr || perm == nullptr || n > kFillSlotCount) {
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (perm[i] < 0 || static_cast<std::size_t>(perm[i]) >= n) {
            return;
        }
    }

    // Saved first: a rotation writes slots it still has to read.
    PF_Pixel savedColor[kFillSlotCount] = {};
    double savedOpacity[kFillSlotCount] = {};
    for (std::size_t i = 0; i < n; ++i) {
        savedColor[i] = params[kFillColorParams[i]]->u.cd.value;
        savedOpacity[i] = params[kFillOpacityParams[i]]->u.fs_d.value;
    }
    for (std::size_t i = 0; i < n; ++i) {
        PF_ParamDef& color = *params[kFillColorParams[i]];
        PF_ParamDef& opacity = *params[kFillOpacityParams[i]];
        // The whole pixel moves, alpha included.
        color.u.cd.value = savedColor[perm[i]];
        opacity.u.fs_d.value = savedOpacity[perm[i]];
        color.uu.change_flags = PF_ChangeFlag_CHANGED_VALUE;
        opacity.uu.change_flags = PF_ChangeFlag_CHANGED_VALUE;
    }
}

PF_Err UserChangedParam(PF_ParamDef* params[], const PF_UserChangedParamExtra* extra) {
    // Only the button acts here; the other supervised controls are followed
    // by the UI update the host sends after any value change.
    if (params == nullptr || extra == nullptr || extra->param_index != kParamSwapColors) {
        return PF_Err_NONE;
    }
    if (params[kParamGridGeometry]->u.pd.value == kHex) {
        PermuteColors(params, kRotateThree, std::size(kRotateThree));
    } else {
        PermuteColors(params, kSwapTwo, std::size(kSwapTwo));
    }
    return PF_Err_NONE;
}

}  // namespace vexa::plugin
