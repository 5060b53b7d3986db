// The command handlers that EffectMain routes to. Each subsystem defines its
// own; EffectMain owns the guards around them.
#pragma once

#include "entry/host_api.h"

namespace vexa::plugin {

// PF_Cmd_PARAMS_SETUP
PF_Err ParamsSetup(PF_InData* inData, PF_OutData* outData);
// PF_Cmd_RENDER
PF_Err RenderCommand(PF_InData* inData, PF_ParamDef* params[], PF_LayerDef* output);
// PF_Cmd_USER_CHANGED_PARAM
PF_Err UserChangedParam(PF_ParamDef* params[], const PF_UserChangedParamExtra* extra);
// PF_Cmd_UPDATE_PARAMS_UI
PF_Err UpdateParamsUI(PF_InData* inData, PF_OutData* outData, PF_ParamDef* params[],
                      PF_LayerDef* output);
// PF_Cmd_SMART_PRE_RENDER
PF_Err SmartPreRender(PF_InData* inData, PF_PreRenderExtra* extra);
// PF_Cmd_SMART_RENDER
PF_Err SmartRender(PF_InData* inData, PF_SmartRenderExtra* extra);

}  // namespace vexa::plugin
