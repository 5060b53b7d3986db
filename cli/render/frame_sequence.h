// Frame numbers and the file names that hold them, in the forms of the tools
// a compositor uses every day: the frame lists of --frames, and the frame
// patterns of -o and --input.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexa::cli {

// The frames of "N", "A-B", "A-BxS" (every S-th frame from A) and comma
// lists of these ("1-10,20,30-40x5", "-2-2", "-10--5"), in increasing
// order, each once. Every frame lies in -kMaxFrame..kMaxFrame. Throws
// CliError with ExitCode::kUsage.
std::vector<long> ParseFrameList(std::string_view text);

// oiiotool's frame range in a name: "plate.1001-1008#.exr" names the
// frames 1001-1008 of "plate.#.exr".
struct RangeInName {
    std::string frames;  // "1001-1008", as --frames reads it
    std::string name;    // "plate.#.exr"
};

// A file name with a place for the frame number, which only the file name
// holds (the folders of a path are taken as they are):
//   #        four digits (a lone '#', as in oiiotool);
//   ##...#   one digit per '#' when there are several (as in Nuke);
//   @@@      one digit per '@';
//   %04d     printf style, zero-padded to the width given (%4d: padded
//            with blanks, as printf pads; %d: no padding);
//   $F4      Houdini style, padded to the digit given ($F: no padding).
// Numbers wider than the padding are written whole; a negative number's
// sign counts in the width, as printf's "%04d" writes -5 as "-005".
//
// In a file name, a backslash before '#', '@', '$' or '%' makes that
// character literal ("take\#2.png" names take#2.png), and "%%" is a literal
// '%', as in printf; any other backslash stays as it is.
class FramePattern {
public:
    // The pattern in `name`, or none. '@' counts only when `withAt`: names
    // like "icon@2x.png" are common, so '@' is a frame number only where a
    // sequence is asked for. Throws CliError (kUsage) naming `option` when
    // the name holds more than one place for a number.
    static std::optional<FramePattern> Find(const std::string& name, const char* option,
                                            bool withAt);

    // The frame list (as --frames reads it) right before the place for
    // the number in `name`, and the name without it; none when there is no
    // such list. '@' counts. Throws as Find does.
    static std::optional<RangeInName> FindRange(const std::string& name, const char* option);

    std::string NameOf(long frame) const;
    // The pattern itself as it appears in the name ("####", "%04d").
    const std::string& token() const { return token_; }

private:
    std::string head_;  // before the place, escapes resolved
    std::string tail_;
    std::string rawHead_;  // as typed, escapes and all
    std::string rawTail_;
    std::string token_;
    int digits_ = 0;
    char fill_ = '0';  // '0', or ' ' for "%4d"
};

// The file `name` names when it holds no place for a frame number: its
// file name's escapes resolved.
std::string LiteralName(const std::string& name);

// `path` written so that LiteralName (or a frame pattern's NameOf) gives it
// back exactly: a backslash before each '#', '@', '$' and '%' of its file
// name. For commands built for a file whose name holds these.
std::string EscapedName(const std::string& path);

}  // namespace vexa::cli
