// The two exported entry points. Command routing grows here as handlers land.
#include "entry/host_api.h"

#if defined(_WIN32)
#define TESSEL_EXPORT
#else
#define TESSEL_EXPORT __attribute__((visibility("default")))
#endif

extern "C" TESSEL_EXPORT PF_Err EffectMain(PF_Cmd, PF_InData*, PF_OutData*, PF_ParamDef*[],
                                           PF_LayerDef*, void*) {
    return PF_Err_NONE;
}

extern "C" TESSEL_EXPORT PF_Err PluginDataEntryFunction2(PF_PluginDataPtr, PF_PluginDataCB2,
                                                         SPBasicSuite*, const char*,
                                                         const char*) {
    return PF_Err_NONE;
}
