#include "entry/dispatch.h"

#include "entry/effect_identity.h"
#include "entry/handlers.h"
#include "entry/suite_cache.h"

namespace vexa::plugin {

namespace {

// Every routed command runs inside a guard, so that nothing thrown inside the
// module crosses the C entry point, where the host could not catch it. The two
// smart commands lie outside the range of the classic selectors and carry
// extra records of their own, so each has its own guard; the classic ones
// share the third.
template <typename Handler>
PF_Err Guarded(Handler&& handler) noexcept {
    try {
        return handler();
    } catch (PF_Err err) {
        return err;
    } catch (...) {
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    }
}

PF_Err RouteClassic(const CommandHandlers& handlers, PF_Cmd cmd, PF_InData* inData,
                    PF_OutData* outData, PF_ParamDef* params[], PF_LayerDef* output, void* extra) {
    switch (cmd) {
        case PF_Cmd_ABOUT:
            return handlers.about(inData, outData);
        case PF_Cmd_GLOBAL_SETUP:
            return handlers.global_setup(outData);
        case PF_Cmd_PARAMS_SETUP:
            return handlers.params_setup(inData, outData);
        case PF_Cmd_RENDER:
            return handlers.render(inData, params, output);
        case PF_Cmd_USER_CHANGED_PARAM:
            return handlers.user_changed_param(params,
                                               static_cast<const PF_UserChangedParamExtra*>(extra));
        case PF_Cmd_UPDATE_PARAMS_UI:
            return handlers.update_params_ui(inData, outData, params, output);
        default:
            // Global setdown, the sequence and frame commands, the dialog:
            // nothing to do.
            return PF_Err_NONE;
    }
}

}  // namespace

PF_Err DispatchCommand(const CommandHandlers& handlers, PF_Cmd cmd, PF_InData* inData,
                       PF_OutData* outData, PF_ParamDef* params[], PF_LayerDef* output,
                       void* extra) noexcept {
    if (cmd == PF_Cmd_SMART_PRE_RENDER) {
        return Guarded([&] {
            return handlers.smart_pre_render(inData, static_cast<PF_PreRenderExtra*>(extra));
        });
    }
    if (cmd == PF_Cmd_SMART_RENDER) {
        return Guarded([&] {
            return handlers.smart_render(inData, static_cast<PF_SmartRenderExtra*>(extra));
        });
    }
    if (cmd >= PF_Cmd_ABOUT && cmd <= PF_Cmd_UPDATE_PARAMS_UI) {
        return Guarded(
            [&] { return RouteClassic(handlers, cmd, inData, outData, params, output, extra); });
    }
    return PF_Err_NONE;
}

PF_Err AboutCommand(PF_InData* inData, PF_OutData* outData) {
    SuiteCache suites(inData->pica_basicP);
    const auto* ansi = suites.Get<PF_ANSICallbacksSuite1>(kPFANSISuite, kPFANSISuiteVersion1);
    // What sprintf returns says nothing the About box needs.
    ansi->sprintf(outData->return_msg, kAboutFormat.data(), kVersionMajor, kVersionMinor,
                  kVersionBugFix);
    return PF_Err_NONE;
}

PF_Err GlobalSetupCommand(PF_OutData* outData) {
    outData->my_version = kEffectVersion;
    outData->out_flags = kEffectOutFlags;
    outData->out_flags2 = kEffectOutFlags2;
    return PF_Err_NONE;
}

const CommandHandlers kEffectHandlers = {
    &AboutCommand,     &GlobalSetupCommand, &ParamsSetup,    &RenderCommand,
    &UserChangedParam, &UpdateParamsUI,     &SmartPreRender, &SmartRender,
};

}  // namespace vexa::plugin
