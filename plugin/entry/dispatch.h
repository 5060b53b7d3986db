// Command routing inside EffectMain, with the guards that turn an error
// raised in a handler into the command's result.
#pragma once

#include "entry/host_api.h"

namespace vexa::plugin {

// One handler per routed command. EffectMain routes through the module's own
// table; tests route through tables of their own.
struct CommandHandlers {
    PF_Err (*about)(PF_InData* inData, PF_OutData* outData);
    PF_Err (*global_setup)(PF_OutData* outData);
    PF_Err (*params_setup)(PF_InData* inData, PF_OutData* outData);
    PF_Err (*render)(PF_InData* inData, PF_ParamDef* params[], PF_LayerDef* output);
    PF_Err (*user_changed_param)(PF_ParamDef* params[], const PF_UserChangedParamExtra* extra);
    PF_Err (*update_params_ui)(PF_InData* inData, PF_OutData* outData, PF_ParamDef* params[],
                               PF_LayerDef* output);
    PF_Err (*smart_pre_render)(PF_InData* inData, PF_PreRenderExtra* extra);
    PF_Err (*smart_render)(PF_InData* inData, PF_SmartRenderExtra* extra);
};

// The effect's handlers.
extern const CommandHandlers kEffectHandlers;

// Routes `cmd` to its handler and returns the handler's result. No exception
// leaves: an integer raised by a handler is returned as the result, anything
// else as PF_Err_INTERNAL_STRUCT_DAMAGED. Selectors without a handler return
// PF_Err_NONE and touch nothing.
PF_Err DispatchCommand(const CommandHandlers& handlers, PF_Cmd cmd, PF_InData* inData,
                       PF_OutData* outData, PF_ParamDef* params[], PF_LayerDef* output,
                       void* extra) noexcept;

// The About and global setup handlers.
PF_Err AboutCommand(PF_InData* inData, PF_OutData* outData);
PF_Err GlobalSetupCommand(PF_OutData* outData);

}  // namespace vexa::plugin
