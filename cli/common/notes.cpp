/*
 * Writes notes through one process-wide output guarded by a mutex, and remembers each text written
 * so that a repeat is dropped.
 */
#include "notes.h"

#include <mutex>
#include <set>

#include "text.h"

namespace vexa::cli {
namespace {

struct NoteOutput {
    std::mutex mutex;
    std::ostream* out = nullptr;
    std::string prefix;
    std::set<std::string> written;
};

// Built on first use, so it exists whenever a note is written.
NoteOutput& Output() {
    static NoteOutput output;
    return output;
}

}  // namespace

void SetNoteOutput(std::ostream* out, const std::string& program) {
    NoteOutput& output = Output();
    const std::lock_guard<std::mutex> lock(output.mutex);
    output.out = out;
    output.prefix = program + ": note: ";
}

void Note(const std::string& text) {
    NoteOutput& output = Output();
    const std::lock_guard<std::mutex> lock(output.mutex);
    // The null test comes first: a note dropped while output is off is not remembered and can
    // still appear later.
    if (output.out == nullptr || !output.written.insert(text).second) return;
    // Notes quote what was typed; like errors, they may not drive the terminal.
    *output.out << output.prefix << Printable(text) << "\n" << std::flush;
}

}  // namespace vexa::cli
