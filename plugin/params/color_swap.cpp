#include "entry/handlers.h"

PF_Err UserChangedParam(PF_ParamDef*[], const PF_UserChangedParamExtra*) { return PF_Err_NONE; }
