// Notes: one line on stderr about input that was accepted but does less than
// it says (an alpha a colour control has no place for, a value for a control
// the other settings hide). Errors stop a command; notes never do.
#pragma once

#include <ostream>
#include <string>

namespace vexa::cli {

// Where notes go, each line starting "PROGRAM: note: ". Until this is called,
// and after it is called with nullptr (quiet), notes are dropped.
void SetNoteOutput(std::ostream* out, const std::string& program);

// Writes the note, unless the same note was already written in this run:
// a key list repeats a value's note once per key.
void Note(const std::string& text);

}  // namespace vexa::cli
