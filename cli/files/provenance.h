// Which program made a file, and how: `Software` names the program and its
// version, and `Exif:ImageHistory` gains the command line, as oiiotool
// writes them. What an input said of the program that made it is not
// carried on as if that program had made the output.
#pragma once

#include <OpenImageIO/imageio.h>

#include <string>
#include <string_view>
#include <vector>

namespace vexa::cli {

// Where formats record the program that wrote a file. They name the
// program that wrote the input, which did not write the output.
inline constexpr const char* kProgramAttributes[] = {"Software", "IPTC:OriginatingProgram",
                                                     "IPTC:ProgramVersion", "HostComputer"};
// Each program that worked on the image adds its line, oldest first.
inline constexpr const char* kHistoryAttribute = "Exif:ImageHistory";

struct Provenance {
    std::string software;     // "tessel 1.0.0"; empty: nothing is stamped
    std::string commandLine;  // appended to the history; empty: none
};

// `words` (the program's name first) as one line, as oiiotool records a
// command: words holding a blank in double quotes, the rest as they are.
std::string CommandLineText(const std::vector<std::string>& words);

// `history` with `line` added as its last line.
std::string WithHistoryLine(std::string history, const std::string& line);

// Replaces what `spec` says of the program that made the image with
// `provenance`, and appends its command line to the image's history when
// `withHistory` (the format keeps it).
void StampProvenance(OIIO::ImageSpec& spec, const Provenance& provenance, bool withHistory);

// The TIFF and OpenEXR writers record the time of writing (DateTime,
// capDate) unless the image says a time; a file written twice from the same
// image would then differ. Tells the writer of `format` (OpenImageIO's name)
// to record none where the image says none; a time the input gave is kept.
void KeepWritingTimeOut(OIIO::ImageSpec& spec, std::string_view format);

}  // namespace vexa::cli
