// Host callbacks are called from the effect's C code, where no exception may
// arrive: it would unwind the effect's frames, and a destructor there that
// calls back into the host would end the process. Every callback the host
// hands out goes through Guarded: running out of memory answers the
// protocol's out-of-memory error and marks the command, so whoever drives
// the host can say what happened whatever the effect makes of the error;
// any other exception answers the internal-error code.
#pragma once

#include <new>

#include "command_context.h"
#include "host_api.h"

namespace vexa::host {

// Guarded<&F, kOutOfMemory, kOther>::Call has F's signature.
template <auto Callback, auto kOutOfMemory = PF_Err_OUT_OF_MEMORY,
          auto kOther = PF_Err_INTERNAL_STRUCT_DAMAGED>
struct Guarded;

template <typename Result, typename... Args, Result (*Callback)(Args...), auto kOutOfMemory,
          auto kOther>
struct Guarded<Callback, kOutOfMemory, kOther> {
    static Result Call(Args... args) noexcept {
        try {
            return Callback(args...);
        } catch (const std::bad_alloc&) {
            if (CommandContext* context = CommandContext::Current()) context->NoteOutOfMemory();
            return static_cast<Result>(kOutOfMemory);
        } catch (...) {
            if (CommandContext* context = CommandContext::Current()) context->NoteEscape();
            return static_cast<Result>(kOther);
        }
    }
};

}  // namespace vexa::host
