#include "basic_suite.h"

#include <cstdarg>
#include <cstdio>

#include "callback_guard.h"
#include "command_context.h"
#include "host.h"

namespace vexa::host {
namespace {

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
A_long AnsiSprintf(A_char* buffer, const A_char* format, ...) {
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

const PF_ANSICallbacksSuite1 kAnsiSuite{&AnsiSprintf};

}  // namespace

SPBasicSuite MakeBasicSuite() {
    // The basic suite has no memory error of its own: a failure is a bad
    // parameter, and the command is marked as out of memory.
    return SPBasicSuite{
        &Guarded<&AcquireSuite, kSPBadParameterError, kSPBadParameterError>::Call,
        &Guarded<&ReleaseSuite, kSPBadParameterError, kSPBadParameterError>::Call};
}

const PF_ANSICallbacksSuite1* AnsiSuite() { return &kAnsiSuite; }

}  // namespace vexa::host
