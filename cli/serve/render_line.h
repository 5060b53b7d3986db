// The `tessel render` command line that reproduces what the preview shows,
// for people to copy into a shell.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "param_store.h"
#include "render_command.h"

namespace vexa::cli::serve {

struct RenderLine {
    std::string module;  // empty when the default module is used
    LayerOptions layer;
    std::string depth;  // empty for the layer's own
    std::string output;
    std::vector<std::pair<std::string, std::string>> sets;  // NAME, VALUE
};

// `word` as one word of a POSIX shell: bare when it holds only characters
// no shell treats specially, else in single quotes.
std::string ShellWord(std::string_view word);

// The words of the line, "tessel", "render", "-o", OUT, ..., as a shell
// hands them to the program.
std::vector<std::string> RenderLineWords(const RenderLine& line);

// "tessel render -o OUT ... --set NAME=VALUE ...", one line.
std::string FormatRenderLine(const RenderLine& line);

// NAME and VALUE, in the syntax --set reads, of every control whose value
// differs from its default, in control order.
std::vector<std::pair<std::string, std::string>> ChangedValues(
    const std::vector<host::ParamEntry>& controls);

}  // namespace vexa::cli::serve
