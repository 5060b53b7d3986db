// Animated control values: `VALUE@FRAME,VALUE@FRAME,...`, linear between
// keys and held before the first and after the last.
#pragma once

#include <string_view>
#include <vector>

#include "host_api.h"

namespace vexa::cli {

// The largest frame number a sequence renders; key frames may also lie as
// far before 0, so the distance between two keys always fits.
constexpr long kMaxFrame = 9999999;

struct Keyframe {
    long frame = 0;
    PF_ParamDef def{};  // the control's definition holding the key's value
};

class KeyTrack {
public:
    explicit KeyTrack(std::vector<Keyframe> keys) : keys_(std::move(keys)) {}

    // The control's definition with its value at `frame` (fractional frames
    // lie between keys). Integer-valued types round to the nearest step.
    PF_ParamDef At(double frame) const;

    const std::vector<Keyframe>& keys() const { return keys_; }

private:
    std::vector<Keyframe> keys_;  // frames strictly increasing, at least one
};

// True when the text is a key list rather than one value.
bool IsKeyList(std::string_view text);

// Reads a key list for the control `def` (a copy of its definition). Each
// value is checked as ParseControlValue checks it; frames are whole numbers
// in increasing order. Throws CliError with ExitCode::kUsage.
KeyTrack ParseKeyList(std::string_view text, const PF_ParamDef& def);

}  // namespace vexa::cli
