// Slots of the host's suites and callback blocks that this host does not
// serve. The effect calls only some functions of each block, but every slot
// must be there, in the host's order, for the ones it calls to sit at their
// offsets. A slot this host does not serve points at a stub of the slot's own
// type that answers an error and notes on the running command that the
// effect called it, so a call through a wrong slot shows up in the
// command's report instead of jumping through a null pointer.
#pragma once

#include <limits>
#include <type_traits>

#include "host_api.h"

namespace vexa::host {

// Notes on the command running on this thread, if any, that the effect
// called a function of `block` that this host does not serve.
void NoteUnservedCall(const char* block) noexcept;

template <const char* kBlock, A_long kError, typename Function>
struct Unserved;

// The stub answers kError; a function that answers a number answers NaN,
// one that answers a pointer answers null.
template <const char* kBlock, A_long kError, typename Result, typename... Args>
struct Unserved<kBlock, kError, Result (*)(Args...)> {
    static Result Call(Args...) noexcept {
        NoteUnservedCall(kBlock);
        if constexpr (std::is_floating_point_v<Result>) {
            return std::numeric_limits<Result>::quiet_NaN();
        } else if constexpr (std::is_pointer_v<Result>) {
            return nullptr;
        } else {
            return static_cast<Result>(kError);
        }
    }
};

// Points each of `slots` (members of one block, named `kBlock` in reports)
// at the stub of its own type.
template <const char* kBlock, A_long kError, typename... Slots>
void FillUnserved(Slots&... slots) {
    ((slots = &Unserved<kBlock, kError, Slots>::Call), ...);
}

}  // namespace vexa::host
