/*
 * Edits an image's metadata in place to say what made it. CommandLineText prepares the line that
 * StampProvenance later appends through WithHistoryLine; KeepWritingTimeOut works independently on
 * the time.
 */
#include "provenance.h"

#include <algorithm>
#include <iterator>

namespace vexa::cli {
std::string CommandLineText(const std::vector<std::string>& words) {
    std::string line;
    for (const auto& word : words) {
        if (!line.empty()) line += ' ';
        line += word.find(' ') == std::string::npos ? word : "\"" + word + "\"";
    }
    return line;
}

std::string WithHistoryLine(std::string history, const std::string& line) {
    // A newline goes in only between lines: "a" and "a\n" both give "a\nb" for line "b", and an
    // empty history gives just "b".
    if (!history.empty() && history.back() != '\n') history += '\n';
    return history + line;
}

void StampProvenance(OIIO::ImageSpec& spec, const Provenance& provenance, bool withHistory) {
    if (provenance.software.empty()) return;
    // Erasing comes first because Software is itself in the list; the other order would remove the
    // new value.
    for (const char* name : kProgramAttributes) spec.erase_attribute(name);
    spec.attribute("Software", provenance.software);
    if (!withHistory || provenance.commandLine.empty()) return;
    // An absent attribute reads as an empty string, so the command line then starts the history.
    spec.attribute(kHistoryAttribute, WithHistoryLine(spec.get_string_attribute(kHistoryAttribute),
                                                      provenance.commandLine));
}

void KeepWritingTimeOut(OIIO::ImageSpec& spec, std::string_view format) {
    // Writers that stamp the clock when the image has no time of its own;
    // an empty one makes them write none.
    constexpr std::string_view kClockStampers[] = {"tiff", "openexr"};
    if (std::find(std::begin(kClockStampers), std::end(kClockStampers), format) ==
        std::end(kClockStampers)) {
        return;
    }
    if (spec.find_attribute("DateTime") == nullptr) spec.attribute("DateTime", "");
}

}  // namespace vexa::cli
