// The module's two exported entry points.
#include <type_traits>

#include "entry/dispatch.h"
#include "entry/effect_identity.h"
#include "entry/host_api.h"

#if defined(_WIN32)
// The Windows build names its exports in the module definition file.
#define TESSEL_EXPORT
#else
// Default visibility keeps the two entry points in the library's dynamic symbol table even when a
// build hides symbols by default.
#define TESSEL_EXPORT __attribute__((visibility("default")))
#endif

extern "C" TESSEL_EXPORT PF_Err EffectMain(PF_Cmd cmd, PF_InData* inData, PF_OutData* outData,
                                           PF_ParamDef* params[], PF_LayerDef* output,
                                           void* extra) {
    return vexa::plugin::DispatchCommand(vexa::plugin::kEffectHandlers, cmd, inData, outData,
                                         params, output, extra);
}

// C linkage keeps the exported name unmangled, so it can be looked up by its plain text.
extern "C" TESSEL_EXPORT PF_Err PluginDataEntryFunction2(PF_PluginDataPtr inPtr,
                                                         PF_PluginDataCB2 inPluginDataCallBackPtr,
                                                         SPBasicSuite* /*inSPBasicSuitePtr*/,
                                                         const char* /*inHostName*/,
                                                         const char* /*inHostVersion*/) {
    // Tested before the call below, since calling through a null function pointer is undefined;
    // nothing is registered in this case.
    if (inPluginDataCallBackPtr == nullptr) return PF_Err_INVALID_CALLBACK;
    namespace plugin = vexa::plugin;
    // Changes only the pointer type, from plain to unsigned characters. No text is copied, so the
    // callback receives the addresses of the constants themselves.
    const auto text = [](const char* s) { return reinterpret_cast<const A_u_char*>(s); };
    // The name, match name, category and entry-point name share one pointer type, so swapping two
    // would still compile. The callback's result becomes the registration result.
    return inPluginDataCallBackPtr(inPtr, text(plugin::kEffectName), text(plugin::kEffectMatchName),
                                   text(plugin::kEffectCategory), text(kEffectMainName),
                                   PF_PluginKind_EFFECT, plugin::kEffectApiMajor,
                                   plugin::kEffectApiMinor, plugin::kRegistrationReservedInfo,
                                   text(plugin::kEffectSupportURL));
}

// The host calls both through its own function types.
static_assert(std::is_same_v<decltype(&EffectMain), PF_FilterProc>,
              "EffectMain has the host's entry-point type");
static_assert(std::is_same_v<decltype(&PluginDataEntryFunction2), PluginDataEntryFunction2Ptr>,
              "PluginDataEntryFunction2 has the host's registration type");
