#include "entry/dispatch.h"

#include "entry/effect_identity.h"
#include "entry/handlers.h"
#include "entry/suite_cache.h"

namespace vexa::plugin {

namespace {

// The three guards. The smart commands' guards are written out by the
// protocol; the third covers every other routed command, so nothing thrown
// inside the module can cross the C entry point.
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

PF_Err RouteClassic(const CommandHandlers& handlers, PF_Cmd cmd, PF_InData* in_data,
                    PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output,
                    void* extra) {
    switch (cmd) {
        case PF_Cmd_ABOUT:
            return handlers.about(in_data, out_data);
        case PF_Cmd_GLOBAL_SETUP:
            return handlers.global_setup(out_data);
        case PF_Cmd_PARAMS_SETUP:
            return handlers.params_setup(in_data, out_data);
        case PF_Cmd_RENDER:
            return handlers.render(in_data, params, output);
        case PF_Cmd_USER_CHANGED_PARAM:
            return handlers.user_changed_param(
                params, static_cast<const PF_UserChangedParamExtra*>(extra));
        case PF_Cmd_UPDATE_PARAMS_UI:
            return handlers.update_params_ui(in_data, out_data, params, output);
        default:
            // Global setdown, the sequence and frame commands, the dialog:
            // nothing to do.
            return PF_Err_NONE;
    }
}

}  // namespace

PF_Err DispatchCommand(const CommandHandlers& handlers, PF_Cmd cmd, PF_InData* in_data,
                       PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output,
                       void* extra) noexcept {
    if (cmd == PF_Cmd_SMART_PRE_RENDER) {
        return Guarded([&] {
            return handlers.smart_pre_render(in_data, static_cast<PF_PreRenderExtra*>(extra));
        });
    }
    if (cmd == PF_Cmd_SMART_RENDER) {
        return Guarded([&] {
            return handlers.smart_render(in_data, static_cast<PF_SmartRenderExtra*>(extra));
        });
    }
    if (cmd >= PF_Cmd_ABOUT && cmd <= PF_Cmd_UPDATE_PARAMS_UI) {
        return Guarded(
            [&] { return RouteClassic(handlers, cmd, in_data, out_data, params, output, extra); });
    }
    return PF_Err_NONE;
}

PF_Err AboutCommand(PF_InData* in_data, PF_OutData* out_data) {
    SuiteCache suites(in_data->pica_basicP);
    const auto* ansi = suites.Get<PF_ANSICallbacksSuite1>(kPFANSISuite, kPFANSISuiteVersion1);
    // What sprintf returns says nothing the About box needs.
    ansi->sprintf(out_data->return_msg, kAboutFormat.data(), kVersionMajor, kVersionMinor,
                  kVersionBugFix);
    return PF_Err_NONE;
}

PF_Err GlobalSetupCommand(PF_OutData* out_data) {
    out_data->my_version = kEffectVersion;
    out_data->out_flags = kEffectOutFlags;
    out_data->out_flags2 = kEffectOutFlags2;
    return PF_Err_NONE;
}

const CommandHandlers kEffectHandlers = {
    &AboutCommand,   &GlobalSetupCommand, &ParamsSetup,    &RenderCommand,
    &UserChangedParam, &UpdateParamsUI,   &SmartPreRender, &SmartRender,
};

}  // namespace vexa::plugin
