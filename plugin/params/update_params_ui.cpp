// Keeps three controls in step with the choices they depend on: "Color 3"
// and "Opacity 3" only mean something for the Hex lattice, "Dither Seed" only
// for the two dither blend modes. The enabled state goes through the
// parameter UI flags; visibility through the dynamic flags of the controls'
// streams, which only the AEGP side of the host can reach.
#include <cstdint>

#include "entry/handlers.h"
#include "entry/suite_cache.h"
#include "params/param_index.h"
#include "settings/blend_mode_choices.h"
#include "settings/render_settings.h"

namespace vexa::plugin {

namespace {

// The choice a follower control depends on.
enum class FollowsChoice { kHexGeometry, kDitherBlend };

struct FollowerControl {
    ParamIndex position;
    FollowsChoice enabledWhen;
    // Hidden while its choice is off. A control that is never hidden still
    // has its hidden flag cleared on every update, so one hidden by anything
    // else comes back.
    bool hidesWithChoice;
};

// Updated in this order, in both passes, so that every update makes the same
// calls in the same order.
constexpr FollowerControl kFollowerControls[] = {
    {kParamColor3, FollowsChoice::kHexGeometry, true},
    {kParamOpacity3, FollowsChoice::kHexGeometry, true},
    {kParamDitherSeed, FollowsChoice::kDitherBlend, false},
};

// AEGP calls made on behalf of the effect itself, not of an AEGP plug-in.
constexpr AEGP_PluginID kNoPluginId = 0;

// A suite needed only for an optional step: acquired on the spot, tested for
// null, and released by the caller straight after use. The acquire's result
// code is not looked at; the pointer alone says whether the suite came.
template <typename Suite>
const Suite* AcquireOptional(SPBasicSuite* basic, const char* name, std::int32_t version) {
    const void* suite = nullptr;
    basic->AcquireSuite(name, version, &suite);
    return static_cast<const Suite*>(suite);
}

}  // namespace

PF_Err UpdateParamsUI(PF_InData* inData, PF_OutData*, PF_ParamDef* params[], PF_LayerDef*) {
    SuiteCache suites(inData->pica_basicP);

    const A_long blendMode = params[kParamBlendMode]->u.pd.value;
    const bool dither = blendMode == kBlendModeDither || blendMode == kBlendModeDitherOnly;
    const bool hex = params[kParamGridGeometry]->u.pd.value == kHex;
    const auto isOn = [hex, dither](FollowsChoice choice) {
        return choice == FollowsChoice::kHexGeometry ? hex : dither;
    };

    // Enabled state. The array belongs to the host; each update goes through
    // a copy so the array's own definitions stay exactly as they came.
    for (const FollowerControl& control : kFollowerControls) {
        PF_ParamDef copy = *params[control.position];
        if (isOn(control.enabledWhen)) {
            copy.ui_flags &= ~PF_PUI_DISABLED;
        } else {
            copy.ui_flags |= PF_PUI_DISABLED;
        }
        // A host that refuses only leaves the control as it was; there is
        // nothing better to do about it here.
        suites.Get<PF_ParamUtilsSuite3>(kPFParamUtilsSuite, kPFParamUtilsSuiteVersion3)
            ->PF_UpdateParamUI(inData->effect_ref, control.position, &copy);
    }

    // Visibility. Every step is optional: a host without the AEGP suites, or
    // one that hands out no effect or stream, keeps the enabled state alone.
    SPBasicSuite* const basic = inData->pica_basicP;
    const auto* pfInterface = AcquireOptional<AEGP_PFInterfaceSuite1>(
        basic, kAEGPPFInterfaceSuite, kAEGPPFInterfaceSuiteVersion1);
    if (pfInterface == nullptr) {
        return PF_Err_NONE;
    }
    AEGP_EffectRefH effect = nullptr;
    pfInterface->AEGP_GetNewEffectForEffect(kNoPluginId, inData->effect_ref, &effect);
    basic->ReleaseSuite(kAEGPPFInterfaceSuite, kAEGPPFInterfaceSuiteVersion1);
    if (effect == nullptr) {
        return PF_Err_NONE;
    }

    const auto* streams =
        AcquireOptional<AEGP_StreamSuite6>(basic, kAEGPStreamSuite, kAEGPStreamSuiteVersion6);
    const auto* dynamic = AcquireOptional<AEGP_DynamicStreamSuite4>(
        basic, kAEGPDynamicStreamSuite, kAEGPDynamicStreamSuiteVersion4);
    if (streams != nullptr && dynamic != nullptr) {
        for (const FollowerControl& control : kFollowerControls) {
            AEGP_StreamRefH stream = nullptr;
            streams->AEGP_GetNewEffectStreamByIndex(kNoPluginId, effect, control.position, &stream);
            if (stream == nullptr) {
                continue;
            }
            const bool hide = control.hidesWithChoice && !isOn(control.enabledWhen);
            // Not undoable: the state follows other values and is rebuilt on
            // every update, so an undo step of its own would only be noise.
            dynamic->AEGP_SetDynamicStreamFlag(stream, AEGP_DynStreamFlag_HIDDEN, 0, hide ? 1 : 0);
            streams->AEGP_DisposeStream(stream);
        }
    }
    if (streams != nullptr) {
        basic->ReleaseSuite(kAEGPStreamSuite, kAEGPStreamSuiteVersion6);
    }
    if (dynamic != nullptr) {
        basic->ReleaseSuite(kAEGPDynamicStreamSuite, kAEGPDynamicStreamSuiteVersion4);
    }

    // Version 5 keeps version 4's slots, which are all this step calls.
    const auto* effects =
        AcquireOptional<AEGP_EffectSuite4>(basic, kAEGPEffectSuite, kAEGPEffectSuiteVersion5);
    if (effects != nullptr) {
        effects->AEGP_DisposeEffect(effect);
        basic->ReleaseSuite(kAEGPEffectSuite, kAEGPEffectSuiteVersion5);
    }
    return PF_Err_NONE;
}

}  // namespace vexa::plugin
