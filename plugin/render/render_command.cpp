#include "entry/handlers.h"

PF_Err RenderCommand(PF_InData*, PF_ParamDef*[], PF_LayerDef*) { return PF_Err_NONE; }
