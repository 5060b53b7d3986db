#include "entry/handlers.h"

PF_Err SmartPreRender(PF_InData*, PF_PreRenderExtra*) { return PF_Err_NONE; }
PF_Err SmartRender(PF_InData*, PF_SmartRenderExtra*) { return PF_Err_NONE; }
