#include "unserved.h"

#include <string>

#include "command_context.h"

namespace vexa::host {

void NoteUnservedCall(const char* block) noexcept {
    CommandContext* context = CommandContext::Current();
    if (context == nullptr) return;
    try {
        context->NoteProblem(std::string("the effect called a function of ") + block +
                             " that this host does not serve");
    } catch (...) {
        // Out of memory for the note: the error answered still says it.
        context->NoteOutOfMemory();
    }
}

}  // namespace vexa::host
