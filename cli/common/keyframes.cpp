#include "keyframes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "cli_error.h"
#include "control_values.h"
#include "text.h"

namespace vexa::cli {
namespace {

std::string ControlName(const PF_ParamDef& def) {
    return std::string(def.name, strnlen(def.name, sizeof def.name));
}

[[noreturn]] void Fail(const PF_ParamDef& def, std::string_view text, const std::string& why) {
    throw CliError(ExitCode::kUsage, "bad key list " + Quoted(text) + " for " +
                                         Quoted(ControlName(def)) + ": " + why);
}

double Lerp(double a, double b, double t) { return a + (b - a) * t; }

// Whole-number values (fixed point, 8-bit channels, integer sliders) are
// interpolated as reals and rounded once, so a key's own value comes back
// exactly at its frame.
template <typename Int>
Int LerpRounded(Int a, Int b, double t) {
    return static_cast<Int>(std::llround(Lerp(double(a), double(b), t)));
}

struct ModeName {
    KeyMode mode;
    const char* name;
};
constexpr ModeName kModeNames[] = {
    {KeyMode::kLinear, "linear"},
    {KeyMode::kHold, "hold"},
    {KeyMode::kEase, "ease"},
};

}  // namespace

double KeyProgress(KeyMode a, KeyMode b, double t) {
    if (a == KeyMode::kHold) return 0.0;
    const bool easeOut = a == KeyMode::kEase;
    const bool easeIn = b == KeyMode::kEase;
    // Cubic Hermite curves from 0 to 1 with slope 0 at an eased end and 1 at
    // a linear one.
    if (easeOut && easeIn) return t * t * (3.0 - 2.0 * t);
    if (easeOut) return t * t * (2.0 - t);
    if (easeIn) return t * (1.0 + t - t * t);
    return t;
}

bool IsKeyList(std::string_view text) { return text.find('@') != std::string_view::npos; }

KeyTrack ParseKeyList(std::string_view text, const PF_ParamDef& def) {
    if (!host::IsAnimatable(def)) {
        Fail(def, text, "a " + host::ParamTypeName(def.param_type) + " cannot be animated");
    }
    // Values may hold commas themselves ("X,Y", "R,G,B"), so the list is cut
    // at each '@': the piece after it starts with the frame, then a comma and
    // the next key's value.
    const auto pieces = Split(text, '@');
    std::vector<Keyframe> keys;
    std::string_view value = pieces[0];
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        const std::string_view piece = pieces[i];
        const bool last = i + 1 == pieces.size();
        const auto comma = piece.find(',');
        if (last && comma != std::string_view::npos) {
            Fail(def, text, "expected VALUE@FRAME after the last comma");
        }
        if (!last && comma == std::string_view::npos) {
            Fail(def, text, "keys must be separated by commas: VALUE@FRAME,VALUE@FRAME");
        }
        const std::string_view keyText = last ? piece : piece.substr(0, comma);
        const auto colon = keyText.find(':');
        const std::string_view frameText = keyText.substr(0, colon);
        KeyMode mode = KeyMode::kLinear;
        if (colon != std::string_view::npos) {
            const std::string_view modeText = Trim(keyText.substr(colon + 1));
            const auto* found = std::find_if(std::begin(kModeNames), std::end(kModeNames),
                                             [&](const ModeName& m) { return modeText == m.name; });
            if (found == std::end(kModeNames)) {
                Fail(def, text,
                     "key mode " + Quoted(modeText) +
                         " is not linear, hold or ease (VALUE@FRAME:hold)");
            }
            mode = found->mode;
        }
        const auto frame = ParseInteger(frameText);
        if (!frame) Fail(def, text, "frame " + Quoted(frameText) + " is not a whole number");
        // Bounded like a frame range, so the distance between two keys is
        // always a number the interpolation can hold.
        if (*frame < -kMaxFrame || *frame > kMaxFrame) {
            Fail(def, text,
                 "frame " + Quoted(frameText) + " lies outside -" + std::to_string(kMaxFrame) +
                     " to " + std::to_string(kMaxFrame));
        }
        if (!keys.empty() && *frame <= keys.back().frame) {
            Fail(def, text, "frames must increase from key to key");
        }
        Keyframe key;
        key.frame = long(*frame);
        key.mode = mode;
        key.def = def;
        ParseControlValue(value, key.def);
        keys.push_back(key);
        if (!last) value = piece.substr(comma + 1);
    }
    if (keys.empty()) Fail(def, text, "expected VALUE@FRAME");
    return KeyTrack(std::move(keys));
}

PF_ParamDef KeyTrack::At(double frame) const {
    if (frame <= double(keys_.front().frame)) return keys_.front().def;
    if (frame >= double(keys_.back().frame)) return keys_.back().def;
    std::size_t next = 1;
    while (double(keys_[next].frame) < frame) ++next;
    // At a key its own value, whatever the mode of the key before: a hold
    // jumps there.
    if (double(keys_[next].frame) == frame) return keys_[next].def;
    const Keyframe& a = keys_[next - 1];
    const Keyframe& b = keys_[next];
    const double t =
        KeyProgress(a.mode, b.mode, (frame - double(a.frame)) / double(b.frame - a.frame));

    PF_ParamDef out = a.def;
    switch (out.param_type) {
        case PF_Param_FLOAT_SLIDER:
            out.u.fs_d.value = Lerp(a.def.u.fs_d.value, b.def.u.fs_d.value, t);
            break;
        case PF_Param_SLIDER:
            out.u.sd.value = LerpRounded(a.def.u.sd.value, b.def.u.sd.value, t);
            break;
        case PF_Param_ANGLE:
            out.u.ad.value = LerpRounded(a.def.u.ad.value, b.def.u.ad.value, t);
            break;
        case PF_Param_POINT:
            out.u.td.x_value = LerpRounded(a.def.u.td.x_value, b.def.u.td.x_value, t);
            out.u.td.y_value = LerpRounded(a.def.u.td.y_value, b.def.u.td.y_value, t);
            break;
        case PF_Param_COLOR:
            out.u.cd.value.red = LerpRounded(a.def.u.cd.value.red, b.def.u.cd.value.red, t);
            out.u.cd.value.green = LerpRounded(a.def.u.cd.value.green, b.def.u.cd.value.green, t);
            out.u.cd.value.blue = LerpRounded(a.def.u.cd.value.blue, b.def.u.cd.value.blue, t);
            break;
        default:
            break;
    }
    return out;
}

}  // namespace vexa::cli
