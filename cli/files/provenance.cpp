#include "provenance.h"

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
    if (!history.empty() && history.back() != '\n') history += '\n';
    return history + line;
}

void StampProvenance(OIIO::ImageSpec& spec, const Provenance& provenance, bool withHistory) {
    if (provenance.software.empty()) return;
    for (const char* name : kProgramAttributes) spec.erase_attribute(name);
    spec.attribute("Software", provenance.software);
    if (!withHistory || provenance.commandLine.empty()) return;
    spec.attribute(kHistoryAttribute, WithHistoryLine(spec.get_string_attribute(kHistoryAttribute),
                                                      provenance.commandLine));
}

}  // namespace vexa::cli
