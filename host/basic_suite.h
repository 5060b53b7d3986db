// The basic suite a Host hands its effect, and the suites every host serves.
#pragma once

#include "host_api.h"

namespace vexa::host {

// AcquireSuite and ReleaseSuite route to the registry of the host whose
// command is running on the calling thread. Called outside any command they
// answer kSPBadParameterError. The other slots are not served: they answer
// kSPUnimplementedError (IsEqual: false) and note the call (unserved.h).
SPBasicSuite MakeBasicSuite();

// "PF ANSI Suite" version 1. Its sprintf formats into a return message: it
// never writes more than PF_MAX_EFFECT_MSG_LEN characters plus the zero. The
// other slots are not served.
const PF_ANSICallbacksSuite1* AnsiSuite();

}  // namespace vexa::host
