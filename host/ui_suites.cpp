/*
 * Implements the suite functions an effect calls to change its controls' look, and publishes them
 * as function tables through InstallUISuites. A call finds its command, either from effect_ref or
 * from the calling thread, checks its arguments, changes the parameter store or the handle maps,
 * and ends in Log, which records the call and returns its answer. Handles build on each other: an
 * effect handle is needed to get a stream, and a stream to set the hidden flag. The log, live
 * handles and counts sit in one UIState per host under one mutex, and each handle also opens an
 * entry with the command that obtained it, closed on disposal.
 */
#include "ui_suites.h"

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

#include "callback_guard.h"
#include "command_context.h"
#include "host.h"
#include "unserved.h"

namespace vexa::host {
namespace {

// What a handle stands for. The effect holds only the address; the host
// looks the address up and never dereferences one it did not hand out.
struct EffectToken {
    // The name under which the handle was opened with its command, kept so that disposal closes
    // the same entry.
    std::string ledgerKey;
};
struct StreamToken {
    // An index into the parameter store, not a pointer to an entry, so it has to be checked
    // against the store's current size before use.
    A_long position = 0;
    std::string ledgerKey;
};

// Per-host state of the UI suites.
struct UIState {
    // Guards all the members below. It is not recursive, so a function must leave its locked block
    // before it calls Log, which takes it again.
    std::mutex mutex;
    std::vector<UICall> calls;
    UIHandleCounts counts;
    // The key is the address of the token the entry owns. Looking a handle up therefore compares
    // pointers without following them, and a null, stale or invented handle is simply not found.
    // Erasing the entry is what ends a handle's life.
    std::map<AEGP_EffectRefH, std::unique_ptr<EffectToken>> effects;
    std::map<AEGP_StreamRefH, std::unique_ptr<StreamToken>> streams;
};

UIState& StateOf(Host& host) { return host.Component<UIState>(); }

// Returns the result it has just stored, so a function that leaves through it cannot answer one
// code and record another. Calls without a usable command return earlier and are not recorded.
A_long Log(CommandContext& context, UICall call) {
    UIState& state = StateOf(context.host());
    std::lock_guard<std::mutex> lock(state.mutex);
    state.calls.push_back(call);
    return call.result;
}

// While a token is alive no other object shares its address, so a ledger key built from this text
// is distinct among live handles of its kind.
std::string Address(const void* pointer) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%p", pointer);
    return buffer;
}

// Callers check the position against the store first, because it is used here to fetch the entry.
std::string Describe(Host& host, A_long position) {
    return "parameter " + std::to_string(position) + " \"" + host.params().At(position).name() +
           "\"";
}

// ---------------------------------------------------------------------------
// "PF Param Utils Suite" v3
// ---------------------------------------------------------------------------
PF_Err UpdateParamUI(PF_ProgPtr effect_ref, PF_ParamIndex param_index, const PF_ParamDef* defP) {
    CommandContext* context = CommandContext::FromEffectRef(effect_ref);
    if (context == nullptr) {
        // With a foreign effect_ref there is no command of its own to blame, so the problem goes
        // to the one running on this thread, if there is one. The call is refused either way.
        if (CommandContext* current = CommandContext::Current()) {
            current->NoteProblem("PF_UpdateParamUI with a foreign effect_ref");
        }
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    UICall call;
    call.kind = UICall::kUpdateParamUI;
    call.position = param_index;
    ParamStore& store = context->host().params();
    if (defP == nullptr) {
        context->NoteProblem("PF_UpdateParamUI without a definition");
        call.result = PF_Err_BAD_CALLBACK_PARAM;
        return Log(*context, call);
    }
    // Read only after the null check; a call refused for lacking a definition is logged with value
    // 0.
    call.value = defP->ui_flags;
    // Position 0 is accepted here, unlike for streams, where the lowest valid position is 1.
    if (param_index < 0 || param_index >= store.size()) {
        context->NoteProblem("PF_UpdateParamUI of position " + std::to_string(param_index) +
                             ", which does not exist");
        call.result = PF_Err_INVALID_INDEX;
        return Log(*context, call);
    }
    // The definition must be the one at that position: a host reads the
    // whole record, so a mismatched one would repaint the wrong control.
    if (defP->param_type != store.At(param_index).def.param_type) {
        context->NoteProblem("PF_UpdateParamUI of " + Describe(context->host(), param_index) +
                             " with a definition of another type");
        call.result = PF_Err_BAD_CALLBACK_PARAM;
        return Log(*context, call);
    }
    // Of the definition passed in, just ui_flags reaches the store. param_type serves for the
    // comparison above, and changes the effect made to other fields have no effect here.
    store.SetUIFlags(param_index, defP->ui_flags);
    call.result = PF_Err_NONE;
    return Log(*context, call);
}

PF_ParamUtilsSuite3 MakeParamUtilsSuite() {
    // The braces zero every slot, so a function left out of both the FillUnserved list and the
    // assignment below would stay a null pointer. To serve another function, take it off the list
    // and assign its Guarded entry, as for PF_UpdateParamUI. The other tables are built the same
    // way.
    PF_ParamUtilsSuite3 suite{};
    FillUnserved<kPFParamUtilsSuite, PF_Err_INVALID_CALLBACK>(
        suite.PF_GetCurrentState, suite.PF_AreStatesIdentical, suite.PF_IsIdenticalCheckout,
        suite.PF_FindKeyframeTime, suite.PF_GetKeyframeCount, suite.PF_CheckoutKeyframe,
        suite.PF_CheckinKeyframe, suite.PF_KeyIndexToTime);
    suite.PF_UpdateParamUI = &Guarded<&UpdateParamUI>::Call;
    return suite;
}

// ---------------------------------------------------------------------------
// "AEGP PF Interface Suite" v1
// ---------------------------------------------------------------------------
A_Err GetNewEffectForEffect(AEGP_PluginID plugin_id, PF_ProgPtr effect_ref,
                            AEGP_EffectRefH* effectPH) {
    // The two failures differ: a foreign effect_ref while a command runs is a parameter error and
    // is noted against that command, whereas with no command on the thread the answer is the
    // generic error.
    CommandContext* context = CommandContext::FromEffectRef(effect_ref);
    if (context == nullptr) {
        if (CommandContext* current = CommandContext::Current()) {
            current->NoteProblem("AEGP_GetNewEffectForEffect with a foreign effect_ref");
            return kAEGPErrParameter;
        }
        return kAEGPErrGeneric;
    }
    UICall call;
    call.kind = UICall::kGetNewEffectForEffect;
    call.pluginId = plugin_id;
    // The out pointer is checked before anything is created, so a refused call leaves no token,
    // ledger entry or count behind.
    if (effectPH == nullptr) {
        context->NoteProblem("AEGP_GetNewEffectForEffect without an out handle");
        call.result = kAEGPErrParameter;
        return Log(*context, call);
    }
    auto token = std::make_unique<EffectToken>();
    // The handle and the ledger key are both taken from the token's address while this pointer
    // still owns it; after the move into the map it is null. Moving the unique_ptr does not move
    // the token, so the address stays good as the map key.
    const auto handle = reinterpret_cast<AEGP_EffectRefH>(token.get());
    token->ledgerKey = "aegp-effect@" + Address(token.get());
    context->Open(token->ledgerKey, "AEGP effect handle (never disposed)");
    {
        UIState& state = StateOf(context->host());
        std::lock_guard<std::mutex> lock(state.mutex);
        state.effects.emplace(handle, std::move(token));
        // Raised under the same lock as the insertion, so handed out minus disposed equals the
        // number of entries in the map whenever the mutex is free.
        ++state.counts.effectsHandedOut;
    }
    *effectPH = handle;
    call.result = kAEGPErrNone;
    return Log(*context, call);
}

AEGP_PFInterfaceSuite1 MakePFInterfaceSuite() {
    AEGP_PFInterfaceSuite1 suite{};
    FillUnserved<kAEGPPFInterfaceSuite, kAEGPErrGeneric>(
        suite.AEGP_GetEffectLayer, suite.AEGP_ConvertEffectToCompTime, suite.AEGP_GetEffectCamera,
        suite.AEGP_GetEffectCameraMatrix);
    suite.AEGP_GetNewEffectForEffect = &Guarded<&GetNewEffectForEffect>::Call;
    return suite;
}

// The AEGP calls below carry no effect_ref: they act for the command running
// on the calling thread, and without one there is no host to ask.

// ---------------------------------------------------------------------------
// "AEGP Stream Suite" v11
// ---------------------------------------------------------------------------
A_Err GetNewEffectStreamByIndex(AEGP_PluginID plugin_id, AEGP_EffectRefH effectH,
                                PF_ParamIndex param_index, AEGP_StreamRefH* streamPH) {
    // With no command on this thread there is no host whose log could take the call, so it returns
    // unrecorded.
    CommandContext* context = CommandContext::Current();
    if (context == nullptr) return kAEGPErrGeneric;
    Host& host = context->host();
    UICall call;
    call.kind = UICall::kGetNewEffectStreamByIndex;
    call.pluginId = plugin_id;
    call.position = param_index;
    if (streamPH == nullptr) {
        context->NoteProblem("AEGP_GetNewEffectStreamByIndex without an out handle");
        call.result = kAEGPErrParameter;
        return Log(*context, call);
    }
    UIState& state = StateOf(host);
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        // The lock covers just this lookup. The outcome is carried out of the block in
        // call.result, which starts as kAEGPErrNone, so that noting the problem and logging happen
        // after the mutex is released.
        if (state.effects.count(effectH) == 0) {
            call.result = kAEGPErrParameter;
        }
    }
    if (call.result != kAEGPErrNone) {
        context->NoteProblem(
            "AEGP_GetNewEffectStreamByIndex with an effect handle that is not live");
        return Log(*context, call);
    }
    // Position 0 is the layer the effect is applied to, not one of its
    // controls, so it has no effect stream.
    if (param_index < 1 || param_index >= host.params().size()) {
        context->NoteProblem("AEGP_GetNewEffectStreamByIndex of position " +
                             std::to_string(param_index) + ", which has no stream");
        call.result = kAEGPErrParameter;
        return Log(*context, call);
    }
    auto token = std::make_unique<StreamToken>();
    const auto handle = reinterpret_cast<AEGP_StreamRefH>(token.get());
    // The stream remembers its position but not the effect handle it was asked through, so
    // disposing that effect handle leaves the stream live.
    token->position = param_index;
    token->ledgerKey = "aegp-stream@" + Address(token.get());
    // The description names the parameter, so an undisposed stream can be traced to its control
    // from the report.
    context->Open(token->ledgerKey,
                  "AEGP stream of " + Describe(host, param_index) + " (never disposed)");
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        state.streams.emplace(handle, std::move(token));
        ++state.counts.streamsHandedOut;
    }
    *streamPH = handle;
    call.result = kAEGPErrNone;
    return Log(*context, call);
}

A_Err DisposeStream(AEGP_StreamRefH streamH) {
    CommandContext* context = CommandContext::Current();
    if (context == nullptr) return kAEGPErrGeneric;
    UICall call;
    call.kind = UICall::kDisposeStream;
    std::unique_ptr<StreamToken> token;
    {
        UIState& state = StateOf(context->host());
        std::lock_guard<std::mutex> lock(state.mutex);
        auto found = state.streams.find(streamH);
        if (found != state.streams.end()) {
            // Ownership leaves the map under the lock, so of two disposals of one handle just the
            // first finds a token and is counted. The token itself lives until this function
            // returns, which keeps its key and position readable below.
            token = std::move(found->second);
            state.streams.erase(found);
            ++state.counts.streamsDisposed;
        }
    }
    // A refused disposal is logged with position -1, since an unknown handle says nothing about a
    // parameter.
    if (!token) {
        context->NoteProblem("AEGP_DisposeStream of a stream that is not live");
        call.result = kAEGPErrParameter;
        return Log(*context, call);
    }
    // A stream may come from an earlier command; only this command's ledger
    // is closed here.
    context->Close(token->ledgerKey);
    // Filled in from the token, because the caller passes just the handle; the log can then show
    // which parameter's stream was given back.
    call.position = token->position;
    call.result = kAEGPErrNone;
    return Log(*context, call);
}

AEGP_StreamSuite6 MakeStreamSuite() {
    // Streams are created and released through this one table: both calls work on the same map,
    // and the position stored by the first is what AEGP_SetDynamicStreamFlag later reads.
    AEGP_StreamSuite6 suite{};
    FillUnserved<kAEGPStreamSuite, kAEGPErrGeneric>(
        suite.AEGP_IsStreamLegal, suite.AEGP_CanVaryOverTime, suite.AEGP_GetValidInterpolations,
        suite.AEGP_GetNewLayerStream, suite.AEGP_GetEffectNumParamStreams,
        suite.AEGP_GetNewMaskStream, suite.AEGP_GetStreamName, suite.AEGP_GetStreamUnitsText,
        suite.AEGP_GetStreamProperties, suite.AEGP_IsStreamTimevarying, suite.AEGP_GetStreamType,
        suite.AEGP_GetNewStreamValue, suite.AEGP_DisposeStreamValue, suite.AEGP_SetStreamValue,
        suite.AEGP_GetLayerStreamValue, suite.AEGP_GetExpressionState,
        suite.AEGP_SetExpressionState, suite.AEGP_GetExpression, suite.AEGP_SetExpression,
        suite.AEGP_DuplicateStreamRef, suite.AEGP_GetUniqueStreamID);
    suite.AEGP_GetNewEffectStreamByIndex = &Guarded<&GetNewEffectStreamByIndex>::Call;
    suite.AEGP_DisposeStream = &Guarded<&DisposeStream>::Call;
    return suite;
}

// ---------------------------------------------------------------------------
// "AEGP Dynamic Stream Suite" v5
// ---------------------------------------------------------------------------
A_Err SetDynamicStreamFlag(AEGP_StreamRefH streamH, AEGP_DynStreamFlags one_flag,
                           A_Boolean undoableB, A_Boolean setB) {
    CommandContext* context = CommandContext::Current();
    if (context == nullptr) return kAEGPErrGeneric;
    Host& host = context->host();
    UICall call;
    call.kind = UICall::kSetDynamicStreamFlag;
    call.value = one_flag;
    // Recorded for the log and otherwise unused: the change below is the same whether or not the
    // effect asks for it to be undoable.
    call.undoable = undoableB != 0;
    call.set = setB != 0;
    // -1 marks a handle that was not found. It cannot clash with a real stream, since those are
    // created for positions from 1 up.
    A_long position = -1;
    {
        UIState& state = StateOf(host);
        std::lock_guard<std::mutex> lock(state.mutex);
        auto found = state.streams.find(streamH);
        // The position is copied out while the lock is held, because another thread could dispose
        // the stream and free its token once the lock is released.
        if (found != state.streams.end()) position = found->second->position;
    }
    call.position = position;
    if (position < 0) {
        context->NoteProblem("AEGP_SetDynamicStreamFlag on a stream that is not live");
        call.result = kAEGPErrParameter;
        return Log(*context, call);
    }
    // Only the hidden flag has a place in this host's parameter store; any
    // other flag would be silently lost, so it is refused.
    if (one_flag != AEGP_DynStreamFlag_HIDDEN) {
        context->NoteProblem("AEGP_SetDynamicStreamFlag with flag " + std::to_string(one_flag) +
                             ", which this host does not keep");
        call.result = kAEGPErrParameter;
        return Log(*context, call);
    }
    if (position >= host.params().size()) {
        // Parameter setup ran again since the stream was handed out.
        context->NoteProblem("AEGP_SetDynamicStreamFlag on a stream of a parameter that is gone");
        call.result = kAEGPErrParameter;
        return Log(*context, call);
    }
    // A non-zero setB hides the control and zero shows it again. The stream stays live afterwards
    // and still has to be disposed.
    host.params().SetHidden(position, setB != 0);
    call.result = kAEGPErrNone;
    return Log(*context, call);
}

AEGP_DynamicStreamSuite4 MakeDynamicStreamSuite() {
    AEGP_DynamicStreamSuite4 suite{};
    FillUnserved<kAEGPDynamicStreamSuite, kAEGPErrGeneric>(
        suite.AEGP_GetNewStreamRefForLayer, suite.AEGP_GetNewStreamRefForMask,
        suite.AEGP_GetStreamDepth, suite.AEGP_GetStreamGroupingType,
        suite.AEGP_GetNumStreamsInGroup, suite.AEGP_GetDynamicStreamFlags,
        suite.AEGP_GetNewStreamRefByIndex, suite.AEGP_GetNewStreamRefByMatchname,
        suite.AEGP_DeleteStream, suite.AEGP_ReorderStream, suite.AEGP_DuplicateStream,
        suite.AEGP_SetStreamName, suite.AEGP_CanAddStream, suite.AEGP_AddStream,
        suite.AEGP_GetMatchName, suite.AEGP_GetNewParentStreamRef, suite.AEGP_GetStreamIsModified,
        suite.AEGP_GetStreamIndexInParent, suite.AEGP_IsSeparationLeader,
        suite.AEGP_AreDimensionsSeparated, suite.AEGP_SetDimensionsSeparated,
        suite.AEGP_GetSeparationFollower, suite.AEGP_IsSeparationFollower,
        suite.AEGP_GetSeparationLeader, suite.AEGP_GetSeparationDimension);
    // The one served slot. AEGP_GetDynamicStreamFlags is on the list above, so an effect cannot
    // read the hidden state back through this table.
    suite.AEGP_SetDynamicStreamFlag = &Guarded<&SetDynamicStreamFlag>::Call;
    return suite;
}

// ---------------------------------------------------------------------------
// "AEGP Effect Suite" v5
// ---------------------------------------------------------------------------
A_Err DisposeEffect(AEGP_EffectRefH effectH) {
    CommandContext* context = CommandContext::Current();
    if (context == nullptr) return kAEGPErrGeneric;
    UICall call;
    call.kind = UICall::kDisposeEffect;
    std::unique_ptr<EffectToken> token;
    {
        UIState& state = StateOf(context->host());
        std::lock_guard<std::mutex> lock(state.mutex);
        auto found = state.effects.find(effectH);
        if (found != state.effects.end()) {
            // Works as in DisposeStream: the token is taken out under the lock, so a second
            // disposal finds nothing and is answered with kAEGPErrParameter. Streams obtained
            // through this handle are not touched.
            token = std::move(found->second);
            state.effects.erase(found);
            ++state.counts.effectsDisposed;
        }
    }
    if (!token) {
        context->NoteProblem("AEGP_DisposeEffect of an effect handle that is not live");
        call.result = kAEGPErrParameter;
        return Log(*context, call);
    }
    // Has to use the key saved in the token, as it is the one the entry was opened under.
    context->Close(token->ledgerKey);
    call.result = kAEGPErrNone;
    return Log(*context, call);
}

// Served as version 5, laid out as version 4 (host_api.h).
AEGP_EffectSuite4 MakeEffectSuite() {
    AEGP_EffectSuite4 suite{};
    FillUnserved<kAEGPEffectSuite, kAEGPErrGeneric>(
        suite.AEGP_GetLayerNumEffects, suite.AEGP_GetLayerEffectByIndex,
        suite.AEGP_GetInstalledKeyFromLayerEffect, suite.AEGP_GetEffectParamUnionByIndex,
        suite.AEGP_GetEffectFlags, suite.AEGP_SetEffectFlags, suite.AEGP_ReorderEffect,
        suite.AEGP_EffectCallGeneric, suite.AEGP_ApplyEffect, suite.AEGP_DeleteLayerEffect,
        suite.AEGP_GetNumInstalledEffects, suite.AEGP_GetNextInstalledEffect,
        suite.AEGP_GetEffectName, suite.AEGP_GetEffectMatchName, suite.AEGP_GetEffectCategory,
        suite.AEGP_DuplicateEffect, suite.AEGP_NumEffectMask, suite.AEGP_GetEffectMaskID,
        suite.AEGP_AddEffectMask, suite.AEGP_RemoveEffectMask, suite.AEGP_SetEffectMask);
    // Pairs with AEGP_GetNewEffectForEffect, which sits in another suite; an effect needs both
    // tables to obtain a handle and give it back.
    suite.AEGP_DisposeEffect = &Guarded<&DisposeEffect>::Call;
    return suite;
}

// There is no default case, so a compiler that warns about unhandled enumerators can point here
// when a kind is added. A value outside the enumeration falls through to "unknown".
const char* KindName(UICall::Kind kind) {
    switch (kind) {
        case UICall::kUpdateParamUI:
            return "PF_UpdateParamUI";
        case UICall::kGetNewEffectForEffect:
            return "AEGP_GetNewEffectForEffect";
        case UICall::kGetNewEffectStreamByIndex:
            return "AEGP_GetNewEffectStreamByIndex";
        case UICall::kSetDynamicStreamFlag:
            return "AEGP_SetDynamicStreamFlag";
        case UICall::kDisposeStream:
            return "AEGP_DisposeStream";
        case UICall::kDisposeEffect:
            return "AEGP_DisposeEffect";
    }
    return "unknown";
}

}  // namespace

std::string UICall::ToString() const {
    std::string text = KindName(kind);
    // Position 0 is printed and -1 is left out, so disposing an effect handle reads
    // "AEGP_DisposeEffect -> 0".
    if (position >= 0) text += " " + std::to_string(position);
    switch (kind) {
        case kUpdateParamUI: {
            char flags[16];
            // Flags are bits, hence hexadecimal: a value of 33 on parameter 3 gives
            // "PF_UpdateParamUI 3 ui_flags=0x21 -> 0".
            std::snprintf(flags, sizeof flags, "0x%x", static_cast<unsigned>(value));
            text += std::string(" ui_flags=") + flags;
            break;
        }
        case kGetNewEffectForEffect:
        case kGetNewEffectStreamByIndex:
            text += " plugin=" + std::to_string(pluginId);
            break;
        case kSetDynamicStreamFlag:
            text += " flag=" + std::to_string(value) + " set=" + (set ? "1" : "0") +
                    " undoable=" + (undoable ? "1" : "0");
            break;
        // The two disposals have nothing to add beyond the position and the result.
        default:
            break;
    }
    return text + " -> " + std::to_string(result);
}

void InstallUISuites(Host& host) {
    // The registry is given addresses, so the tables are static and stay in place until the
    // program ends. Several hosts can share them because they hold only function pointers; each
    // call finds its own host through its command.
    static const PF_ParamUtilsSuite3 param_utils = MakeParamUtilsSuite();
    static const AEGP_PFInterfaceSuite1 pf_interface = MakePFInterfaceSuite();
    static const AEGP_StreamSuite6 streams = MakeStreamSuite();
    static const AEGP_DynamicStreamSuite4 dynamic_streams = MakeDynamicStreamSuite();
    static const AEGP_EffectSuite4 effects = MakeEffectSuite();
    SuiteRegistry& suites = host.suites();
    suites.Provide(kPFParamUtilsSuite, kPFParamUtilsSuiteVersion3, &param_utils);
    suites.Provide(kAEGPPFInterfaceSuite, kAEGPPFInterfaceSuiteVersion1, &pf_interface);
    suites.Provide(kAEGPStreamSuite, kAEGPStreamSuiteVersion6, &streams);
    suites.Provide(kAEGPDynamicStreamSuite, kAEGPDynamicStreamSuiteVersion4, &dynamic_streams);
    suites.Provide(kAEGPEffectSuite, kAEGPEffectSuiteVersion5, &effects);
}

// Returns a copy made under the lock, so the caller can go through it while other threads add
// calls.
std::vector<UICall> UICalls(Host& host) {
    UIState& state = StateOf(host);
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.calls;
}

void ClearUICalls(Host& host) {
    UIState& state = StateOf(host);
    std::lock_guard<std::mutex> lock(state.mutex);
    // Empties the log alone. Live handles and their counts stay, so handles obtained before the
    // clearing can still be disposed and counted.
    state.calls.clear();
}

UIHandleCounts UIHandles(Host& host) {
    UIState& state = StateOf(host);
    std::lock_guard<std::mutex> lock(state.mutex);
    // Copied in one go under the lock, so the four counts belong to the same moment.
    return state.counts;
}

}  // namespace vexa::host
