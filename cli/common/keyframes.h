// Animated control values: `VALUE@FRAME[:MODE],VALUE@FRAME[:MODE],...`,
// held before the first key and after the last. A key's MODE says how the
// value leaves it for the next key, as a compositing host's keyframes do:
//   linear  (the default) at a steady rate;
//   hold    not at all: it stays until the next key, and jumps there;
//   ease    slowing to a stop at the key, on both sides of it.
#pragma once

#include <string_view>
#include <vector>

#include "host_api.h"

namespace vexa::cli {

// The largest frame number a sequence renders; key frames may also lie as
// far before 0, so the distance between two keys always fits.
constexpr long kMaxFrame = 9999999;

enum class KeyMode { kLinear, kHold, kEase };

struct Keyframe {
    long frame = 0;
    PF_ParamDef def{};  // the control's definition holding the key's value
    KeyMode mode = KeyMode::kLinear;
};

// How far from key a to key b (0 to 1) the value is at `t`, the share of the
// time from a to b gone. Linear is t; an eased end comes to rest there (a
// cubic with zero slope at that end, slope 1 at a linear end); a hold on a
// gives 0 until b.
double KeyProgress(KeyMode a, KeyMode b, double t);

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
