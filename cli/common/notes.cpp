#include "notes.h"

#include <mutex>
#include <set>

namespace vexa::cli {
namespace {

struct NoteOutput {
    std::mutex mutex;
    std::ostream* out = nullptr;
    std::string prefix;
    std::set<std::string> written;
};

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
    if (output.out == nullptr || !output.written.insert(text).second) return;
    *output.out << output.prefix << text << "\n" << std::flush;
}

}  // namespace vexa::cli
