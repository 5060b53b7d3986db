// The suites an effect uses to change how its controls look: "PF Param Utils
// Suite" for the enabled state, and the AEGP suites that hand out effect and
// stream handles and set a stream's dynamic flags (the hidden state).
//
// What they change lives in the parameter store (ParamEntry::def.ui_flags and
// ParamEntry::hidden). Every call is logged per host, and every handle handed
// out is counted and must come back: a handle still live when its command
// returns shows in that command's report.
#pragma once

#include <string>
#include <vector>

#include "host_api.h"

namespace vexa::host {

class Host;

// Answers of the AEGP stand-ins, in the host's codes; the effect only ever
// tests for zero.
constexpr A_Err kAEGPErrNone = A_Err_NONE;
// No command is running on this thread.
constexpr A_Err kAEGPErrGeneric = A_Err_GENERIC;
// A null, stale or foreign handle or pointer.
constexpr A_Err kAEGPErrParameter = A_Err_PARAMETER;

// One call into the UI suites, as the host saw it.
struct UICall {
    enum Kind : int {
        kUpdateParamUI = 1,          // PF_UpdateParamUI
        kGetNewEffectForEffect = 2,  // AEGP_GetNewEffectForEffect
        kGetNewEffectStreamByIndex = 3,
        kSetDynamicStreamFlag = 4,
        kDisposeStream = 5,
        kDisposeEffect = 6,
    };
    Kind kind = kUpdateParamUI;
    A_long position = -1;   // the parameter the call is about, -1 for none
    A_long value = 0;       // the new ui_flags, or the dynamic flag
    bool undoable = false;  // AEGP_SetDynamicStreamFlag only
    bool set = false;       // AEGP_SetDynamicStreamFlag only
    A_long pluginId = 0;    // the AEGP calls that take one
    A_long result = 0;      // what the host answered

    // "AEGP_SetDynamicStreamFlag 24 flag=2 set=0 undoable=0 -> 0"
    std::string ToString() const;
};

// Handles handed out and given back over the host's life.
struct UIHandleCounts {
    int effectsHandedOut = 0;
    int effectsDisposed = 0;
    int streamsHandedOut = 0;
    int streamsDisposed = 0;

    int live_effects() const { return effectsHandedOut - effectsDisposed; }
    int live_streams() const { return streamsHandedOut - streamsDisposed; }
};

// Serves "PF Param Utils Suite" v3, "AEGP PF Interface Suite" v1, "AEGP
// Stream Suite" v11, "AEGP Dynamic Stream Suite" v5 and "AEGP Effect Suite" v5
// from `host`, each with every slot in the host's order; the functions the
// effect does not call are not served (unserved.h). Called once by the Host
// constructor.
void InstallUISuites(Host& host);

// Every call into the UI suites since the host started (or since ClearUICalls).
std::vector<UICall> UICalls(Host& host);
void ClearUICalls(Host& host);
UIHandleCounts UIHandles(Host& host);

}  // namespace vexa::host
