// A small effect module that misbehaves on purpose, one way per selector, so
// the host's reports and guards can be seen to catch each fault.
#include <cstring>
#include <stdexcept>

#include "host_api.h"

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

PF_Err Misbehave(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data) {
    const SPBasicSuite* basic = in_data->pica_basicP;
    const void* suite = nullptr;
    switch (cmd) {
        case PF_Cmd_ABOUT:  // acquires and never releases
            return basic->AcquireSuite(kPFANSISuite, kPFANSISuiteVersion1, &suite);
        case PF_Cmd_GLOBAL_SETUP:  // well behaved
            if (basic->AcquireSuite(kPFANSISuite, kPFANSISuiteVersion1, &suite) != 0) return 1;
            basic->ReleaseSuite(kPFANSISuite, kPFANSISuiteVersion1);
            out_data->my_version = 1;
            return PF_Err_NONE;
        case PF_Cmd_PARAMS_SETUP: {
            PF_ParamDef def{};
            def.param_type = PF_Param_FLOAT_SLIDER;
            std::strcpy(def.name, "Size");
            def.uu.id = 1;
            def.u.fs_d.valid_max = 10;
            const PF_Err err = in_data->inter.add_param(in_data->effect_ref, -1, &def);
            out_data->num_params = 2;
            return err;
        }
        case PF_Cmd_RENDER: {  // checks out a parameter and keeps it
            static thread_local PF_ParamDef kept;
            return in_data->inter.checkout_param(in_data->effect_ref, 1, 0, 1, 30, &kept);
        }
        case PF_Cmd_USER_CHANGED_PARAM:  // lets an exception out of the C entry point
            throw std::runtime_error("escaped");
        case PF_Cmd_UPDATE_PARAMS_UI:  // gives back a suite it never had
            return basic->ReleaseSuite(kPFANSISuite, kPFANSISuiteVersion1);
        case PF_Cmd_COMPLETELY_GENERAL: {  // checks a parameter out and in again
            PF_ParamDef def{};
            PF_Err err = in_data->inter.checkout_param(in_data->effect_ref, 1, 0, 1, 30, &def);
            if (err == PF_Err_NONE) err = in_data->inter.checkin_param(in_data->effect_ref, &def);
            return err;
        }
        case PF_Cmd_QUERY_DYNAMIC_FLAGS: {  // registers outside parameter setup
            PF_ParamDef def{};
            def.param_type = PF_Param_CHECKBOX;
            return in_data->inter.add_param(in_data->effect_ref, -1, &def);
        }
        default:
            return PF_Err_NONE;
    }
}

}  // namespace

FAKE_EXPORT PF_Err EffectMain(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef*[],
                              PF_LayerDef*, void*) {
    return Misbehave(cmd, in_data, out_data);
}

#ifndef FAKE_MODULE_WITHOUT_DATA_ENTRY
FAKE_EXPORT PF_Err PluginDataEntryFunction2(PF_PluginDataPtr inPtr, PF_PluginDataCB2 callback,
                                            SPBasicSuite*, const char*, const char*) {
    const auto text = [](const char* s) { return reinterpret_cast<const A_u_char*>(s); };
    return callback(inPtr, text("Fake"), text("Fake_Match"), text("Tests"), text("EffectMain"),
                    PF_PluginKind_EFFECT, 13, 1, 0, text("https://example.invalid/"));
}
#endif
