#include "basic_suite.h"

#include <cstdarg>
#include <cstdio>

#include "callback_guard.h"
#include "command_context.h"
#include "host.h"
#include "unserved.h"

namespace vexa::host {
namespace {

constexpr char kBasicSuiteName[] = "the basic suite";

SPErr AcquireSuite(const char* name, std::int32_t version, const void** suite) {
    if (suite != nullptr) *suite = nullptr;
    CommandContext* context = CommandContext::Current();
    if (context == nullptr || suite == nullptr) return kSPBadParameterError;
    return context->host().suites().Acquire(*context, name, version, suite);
}

SPErr ReleaseSuite(const char* name, std::int32_t version) {
    CommandContext* context = CommandContext::Current();
    if (context == nullptr) return kSPBadParameterError;
    return context->host().suites().Release(*context, name, version);
}

// The effect passes its output record's return_msg; the bound is that
// field's size, whatever the arguments expand to.
int AnsiSprintf(A_char* buffer, const A_char* format, ...) {
    if (buffer == nullptr) return 0;
    if (format == nullptr) {
        buffer[0] = '\0';
        return 0;
    }
    constexpr std::size_t kCapacity = PF_MAX_EFFECT_MSG_LEN + 1;
    va_list args;
    va_start(args, format);
    const int wanted = std::vsnprintf(buffer, kCapacity, format, args);
    va_end(args);
    if (wanted < 0) {
        buffer[0] = '\0';
        return 0;
    }
    // The number of characters actually in the buffer, as sprintf would say.
    return wanted < static_cast<int>(kCapacity) ? wanted : PF_MAX_EFFECT_MSG_LEN;
}

// Only sprintf is served: the effect formats its About text with it.
PF_ANSICallbacksSuite1 MakeAnsiSuite() {
    PF_ANSICallbacksSuite1 suite{};
    FillUnserved<kPFANSISuite, PF_Err_INVALID_CALLBACK>(
        suite.atan, suite.atan2, suite.ceil, suite.cos, suite.exp, suite.fabs, suite.floor,
        suite.fmod, suite.hypot, suite.log, suite.log10, suite.pow, suite.sin, suite.sqrt,
        suite.tan, suite.strcpy, suite.asin, suite.acos);
    suite.sprintf = &AnsiSprintf;
    return suite;
}

}  // namespace

SPBasicSuite MakeBasicSuite() {
    SPBasicSuite suite{};
    FillUnserved<kBasicSuiteName, kSPUnimplementedError>(suite.AllocateBlock, suite.FreeBlock,
                                                         suite.ReallocateBlock, suite.Undefined);
    // IsEqual answers a boolean, where an error code would read as "equal".
    FillUnserved<kBasicSuiteName, 0>(suite.IsEqual);
    // The basic suite has no memory error of its own: a failure is a bad
    // parameter, and the command is marked as out of memory.
    suite.AcquireSuite = &Guarded<&AcquireSuite, kSPBadParameterError, kSPBadParameterError>::Call;
    suite.ReleaseSuite = &Guarded<&ReleaseSuite, kSPBadParameterError, kSPBadParameterError>::Call;
    return suite;
}

const PF_ANSICallbacksSuite1* AnsiSuite() {
    static const PF_ANSICallbacksSuite1 suite = MakeAnsiSuite();
    return &suite;
}

}  // namespace vexa::host
