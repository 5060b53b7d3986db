#include "param_store.h"

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "host_error.h"

namespace vexa::host {
namespace {

constexpr double kFixedOne = 65536.0;
constexpr const char kSeparator[] = "(-";

// Shortest text that reads back as the same double.
std::string Number(double value) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

bool ParseDouble(const std::string& raw, double* value) {
    const std::string text = Trim(raw);
    if (text.empty()) return false;
    char* end = nullptr;
    const double parsed = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(parsed)) return false;
    *value = parsed;
    return true;
}

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    while (true) {
        const auto next = text.find(separator, start);
        parts.push_back(text.substr(start, next == std::string::npos ? next : next - start));
        if (next == std::string::npos) break;
        start = next + 1;
    }
    return parts;
}

// Per cent of a layer dimension (16.16) to layer pixels (16.16).
PF_Fixed PercentToPixels(PF_Fixed percent, A_long size) {
    const double pixels = static_cast<double>(percent) * static_cast<double>(size) / 100.0;
    const double clamped = std::clamp(pixels, -2147483648.0, 2147483647.0);
    return static_cast<PF_Fixed>(std::llround(clamped));
}

bool ToFixed(double value, PF_Fixed* fixed) {
    const double scaled = value * kFixedOne;
    if (!std::isfinite(scaled) || scaled < -2147483648.0 || scaled > 2147483647.0) return false;
    *fixed = static_cast<PF_Fixed>(std::llround(scaled));
    return true;
}

bool KnownType(PF_ParamType type) {
    switch (type) {
        case PF_Param_LAYER:
        case PF_Param_SLIDER:
        case PF_Param_ANGLE:
        case PF_Param_CHECKBOX:
        case PF_Param_COLOR:
        case PF_Param_POINT:
        case PF_Param_POPUP:
        case PF_Param_FLOAT_SLIDER:
        case PF_Param_GROUP_START:
        case PF_Param_GROUP_END:
        case PF_Param_BUTTON:
            return true;
        default:
            return false;
    }
}

// Points the definition's strings at the entry's own copy.
void AttachText(ParamEntry& entry) {
    if (!entry.text) entry.text = std::make_shared<const std::string>();
    switch (entry.def.param_type) {
        case PF_Param_POPUP:
            entry.def.u.pd.namesptr = entry.text->c_str();
            break;
        case PF_Param_BUTTON:
            entry.def.u.button_d.namesptr = entry.text->c_str();
            break;
        case PF_Param_CHECKBOX:
            entry.def.u.bd.nameptr = entry.text->c_str();
            break;
        default:
            break;
    }
}

std::string Quote(const std::string& name) { return "\"" + name + "\""; }

}  // namespace

std::string ParamEntry::name() const {
    return std::string(def.name, strnlen(def.name, sizeof def.name));
}

const char* ParamTypeName(PF_ParamType type) {
    switch (type) {
        case PF_Param_LAYER: return "layer";
        case PF_Param_SLIDER: return "slider";
        case PF_Param_FIX_SLIDER: return "fixed slider";
        case PF_Param_ANGLE: return "angle";
        case PF_Param_CHECKBOX: return "checkbox";
        case PF_Param_COLOR: return "color";
        case PF_Param_POINT: return "point";
        case PF_Param_POPUP: return "popup";
        case PF_Param_CUSTOM: return "custom";
        case PF_Param_NO_DATA: return "no data";
        case PF_Param_FLOAT_SLIDER: return "float slider";
        case PF_Param_ARBITRARY_DATA: return "arbitrary data";
        case PF_Param_PATH: return "path";
        case PF_Param_GROUP_START: return "group start";
        case PF_Param_GROUP_END: return "group end";
        case PF_Param_BUTTON: return "button";
        default: return "unknown";
    }
}

ParamRanges RangesOf(const PF_ParamDef& def) {
    ParamRanges ranges;
    switch (def.param_type) {
        case PF_Param_SLIDER:
            ranges = {true, double(def.u.sd.valid_min), double(def.u.sd.valid_max),
                      double(def.u.sd.slider_min), double(def.u.sd.slider_max)};
            break;
        case PF_Param_FLOAT_SLIDER:
            ranges = {true, def.u.fs_d.valid_min, def.u.fs_d.valid_max, def.u.fs_d.slider_min,
                      def.u.fs_d.slider_max};
            break;
        case PF_Param_POPUP:
            ranges = {true, 1.0, double(def.u.pd.num_choices), 1.0,
                      double(def.u.pd.num_choices)};
            break;
        default:
            break;
    }
    return ranges;
}

std::vector<std::string> PopupChoices(const PF_ParamDef& def) {
    if (def.param_type != PF_Param_POPUP || def.u.pd.namesptr == nullptr) return {};
    return Split(def.u.pd.namesptr, '|');
}

std::string FormatValue(const PF_ParamDef& def, bool dephault) {
    const PF_ParamDefUnion& u = def.u;
    switch (def.param_type) {
        case PF_Param_SLIDER:
            return std::to_string(dephault ? u.sd.dephault : u.sd.value);
        case PF_Param_FLOAT_SLIDER:
            return Number(dephault ? double(u.fs_d.dephault) : u.fs_d.value);
        case PF_Param_ANGLE:
            return Number((dephault ? u.ad.dephault : u.ad.value) / kFixedOne);
        case PF_Param_CHECKBOX:
            return (dephault ? u.bd.dephault : u.bd.value) != 0 ? "on" : "off";
        case PF_Param_COLOR: {
            const PF_Pixel& c = dephault ? u.cd.dephault : u.cd.value;
            return std::to_string(c.red) + ", " + std::to_string(c.green) + ", " +
                   std::to_string(c.blue) + ", " + std::to_string(c.alpha);
        }
        case PF_Param_POINT: {
            const PF_Fixed x = dephault ? u.td.x_dephault : u.td.x_value;
            const PF_Fixed y = dephault ? u.td.y_dephault : u.td.y_value;
            return Number(x / kFixedOne) + ", " + Number(y / kFixedOne);
        }
        case PF_Param_POPUP: {
            const A_long value = dephault ? u.pd.dephault : u.pd.value;
            const auto choices = PopupChoices(def);
            if (value >= 1 && value <= static_cast<A_long>(choices.size())) {
                return choices[value - 1] + " (" + std::to_string(value) + ")";
            }
            return std::to_string(value);
        }
        default:
            return "";
    }
}

ParamStore::ParamStore() { Reset(); }

void ParamStore::Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.clear();
    // The input layer: the host supplies it, unnamed, at position 0.
    auto layer = std::make_unique<ParamEntry>();
    layer->position = 0;
    layer->def.param_type = PF_Param_LAYER;
    layer->text = std::make_shared<const std::string>();
    entries_.push_back(std::move(layer));
}

ParamStore::AddResult ParamStore::Add(const PF_ParamDef& def, A_long layer_width,
                                      A_long layer_height) {
    if (!KnownType(def.param_type)) return {PF_Err_UNRECOGNIZED_PARAM_TYPE, -1};
    auto entry = std::make_unique<ParamEntry>();
    entry->def = def;
    // The name field is fixed-size; never trust it to be terminated.
    entry->def.name[sizeof entry->def.name - 1] = '\0';
    entry->id = def.uu.id;
    const char* text = nullptr;
    switch (def.param_type) {
        case PF_Param_POPUP: text = def.u.pd.namesptr; break;
        case PF_Param_BUTTON: text = def.u.button_d.namesptr; break;
        case PF_Param_CHECKBOX: text = def.u.bd.nameptr; break;
        default: break;
    }
    entry->text = std::make_shared<const std::string>(text ? text : "");
    AttachText(*entry);
    if (def.param_type == PF_Param_POINT) {
        PF_PointDef& point = entry->def.u.td;
        point.x_value = PercentToPixels(point.x_value, layer_width);
        point.y_value = PercentToPixels(point.y_value, layer_height);
        point.x_dephault = PercentToPixels(point.x_dephault, layer_width);
        point.y_dephault = PercentToPixels(point.y_dephault, layer_height);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (entry->id != 0) {
        for (const auto& existing : entries_) {
            // Values are saved under the ID: two parameters cannot share one.
            if (existing->id == entry->id) return {PF_Err_BAD_CALLBACK_PARAM, -1};
        }
    }
    entry->position = static_cast<A_long>(entries_.size());
    entries_.push_back(std::move(entry));
    return {PF_Err_NONE, entries_.back()->position};
}

int ParamStore::size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(entries_.size());
}

ParamEntry ParamStore::At(int position) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (position < 0 || position >= static_cast<int>(entries_.size())) {
        throw HostError("no parameter at position " + std::to_string(position));
    }
    return *entries_[position];
}

std::vector<ParamEntry> ParamStore::Entries() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<ParamEntry> copies;
    copies.reserve(entries_.size());
    for (const auto& entry : entries_) copies.push_back(*entry);
    return copies;
}

int ParamStore::Find(const std::string& name) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (name.empty()) return -1;
    for (const auto& entry : entries_) {
        if (entry->name() == name) return entry->position;
    }
    int found = -1;
    const std::string wanted = Lower(name);
    for (const auto& entry : entries_) {
        if (Lower(entry->name()) == wanted) {
            if (found >= 0) return -1;  // ambiguous
            found = entry->position;
        }
    }
    return found;
}

ParamEntry& ParamStore::Mutable(int position) {
    if (position < 0 || position >= static_cast<int>(entries_.size())) {
        throw HostError("no parameter at position " + std::to_string(position));
    }
    return *entries_[position];
}

ParamEntry& ParamStore::MutableByName(const std::string& name, PF_ParamType* type) {
    // Find takes the lock itself; callers hold none here.
    const int position = Find(name);
    if (position < 0) throw HostError("no parameter named " + Quote(name));
    std::lock_guard<std::mutex> lock(mutex_);
    ParamEntry& entry = Mutable(position);
    *type = entry.def.param_type;
    return entry;
}

void ParamStore::SetNumber(const std::string& name, double value) {
    PF_ParamType type = 0;
    ParamEntry& entry = MutableByName(name, &type);
    const std::string label = Quote(entry.name());
    if (!std::isfinite(value)) throw HostError(label + " needs a finite number");
    std::lock_guard<std::mutex> lock(mutex_);
    PF_ParamDefUnion& u = entry.def.u;
    const auto out_of_range = [&](double lo, double hi) {
        return HostError(label + " must be between " + Number(lo) + " and " + Number(hi) +
                         ", not " + Number(value));
    };
    switch (type) {
        case PF_Param_FLOAT_SLIDER:
            if (value < u.fs_d.valid_min || value > u.fs_d.valid_max) {
                throw out_of_range(u.fs_d.valid_min, u.fs_d.valid_max);
            }
            u.fs_d.value = value;
            return;
        case PF_Param_SLIDER:
            if (value != std::floor(value)) throw HostError(label + " takes whole numbers");
            if (value < u.sd.valid_min || value > u.sd.valid_max) {
                throw out_of_range(u.sd.valid_min, u.sd.valid_max);
            }
            u.sd.value = static_cast<A_long>(value);
            return;
        case PF_Param_POPUP: {
            if (value != std::floor(value) || value < 1 || value > u.pd.num_choices) {
                throw HostError(label + " takes a choice from 1 to " +
                                std::to_string(u.pd.num_choices) + ", not " + Number(value));
            }
            const auto choices = Split(*entry.text, '|');
            const auto index = static_cast<std::size_t>(value) - 1;
            if (index < choices.size() && choices[index] == kSeparator) {
                throw HostError(label + " choice " + Number(value) +
                                " is a separator and cannot be chosen");
            }
            u.pd.value = static_cast<A_long>(value);
            return;
        }
        case PF_Param_CHECKBOX:
            if (value != 0 && value != 1) throw HostError(label + " takes on or off (1 or 0)");
            u.bd.value = static_cast<A_long>(value);
            return;
        case PF_Param_ANGLE: {
            PF_Fixed fixed = 0;
            if (!ToFixed(value, &fixed)) throw HostError(label + " angle is out of range");
            u.ad.value = fixed;
            return;
        }
        default:
            throw HostError(label + " (" + ParamTypeName(type) + ") does not take a number");
    }
}

void ParamStore::SetPoint(const std::string& name, double x, double y) {
    PF_ParamType type = 0;
    ParamEntry& entry = MutableByName(name, &type);
    const std::string label = Quote(entry.name());
    if (type != PF_Param_POINT) {
        throw HostError(label + " (" + ParamTypeName(type) + ") is not a point");
    }
    PF_Fixed fx = 0, fy = 0;
    if (!ToFixed(x, &fx) || !ToFixed(y, &fy)) {
        throw HostError(label + " point is out of range");
    }
    std::lock_guard<std::mutex> lock(mutex_);
    entry.def.u.td.x_value = fx;
    entry.def.u.td.y_value = fy;
}

void ParamStore::SetColor(const std::string& name, PF_Pixel color) {
    PF_ParamType type = 0;
    ParamEntry& entry = MutableByName(name, &type);
    if (type != PF_Param_COLOR) {
        throw HostError(Quote(entry.name()) + " (" + ParamTypeName(type) + ") is not a color");
    }
    std::lock_guard<std::mutex> lock(mutex_);
    entry.def.u.cd.value = color;
}

void ParamStore::SetFromText(const std::string& name, const std::string& raw) {
    PF_ParamType type = 0;
    ParamEntry& entry = MutableByName(name, &type);
    const std::string label = Quote(entry.name());
    const std::string text = Trim(raw);
    double number = 0;
    switch (type) {
        case PF_Param_POPUP: {
            const auto choices = Split(*entry.text, '|');
            for (std::size_t i = 0; i < choices.size(); ++i) {
                if (choices[i] != kSeparator && Lower(choices[i]) == Lower(text)) {
                    SetNumber(name, static_cast<double>(i + 1));
                    return;
                }
            }
            if (!ParseDouble(text, &number)) {
                throw HostError(label + " has no choice " + Quote(text));
            }
            SetNumber(name, number);
            return;
        }
        case PF_Param_CHECKBOX: {
            const std::string lower = Lower(text);
            if (lower == "on" || lower == "true" || lower == "yes" || lower == "1") {
                SetNumber(name, 1);
            } else if (lower == "off" || lower == "false" || lower == "no" || lower == "0") {
                SetNumber(name, 0);
            } else {
                throw HostError(label + " takes on or off, not " + Quote(text));
            }
            return;
        }
        case PF_Param_POINT: {
            const auto parts = Split(text, ',');
            double x = 0, y = 0;
            if (parts.size() != 2 || !ParseDouble(parts[0], &x) || !ParseDouble(parts[1], &y)) {
                throw HostError(label + " takes \"x,y\" in layer pixels, not " + Quote(text));
            }
            SetPoint(name, x, y);
            return;
        }
        case PF_Param_COLOR: {
            PF_Pixel color = At(entry.position).def.u.cd.value;
            const auto bad = [&] {
                return HostError(label + " takes \"r,g,b\" (0 to 255) or \"#rrggbb\", not " +
                                 Quote(text));
            };
            if (!text.empty() && text[0] == '#') {
                if (text.size() != 7) throw bad();
                for (std::size_t i = 1; i < 7; ++i) {
                    if (!std::isxdigit(static_cast<unsigned char>(text[i]))) throw bad();
                }
                const unsigned long rgb = std::strtoul(text.c_str() + 1, nullptr, 16);
                color.red = static_cast<A_u_char>((rgb >> 16) & 0xFF);
                color.green = static_cast<A_u_char>((rgb >> 8) & 0xFF);
                color.blue = static_cast<A_u_char>(rgb & 0xFF);
            } else {
                const auto parts = Split(text, ',');
                if (parts.size() != 3) throw bad();
                A_u_char channels[3];
                for (int i = 0; i < 3; ++i) {
                    double channel = 0;
                    if (!ParseDouble(parts[i], &channel) || channel != std::floor(channel) ||
                        channel < 0 || channel > 255) {
                        throw bad();
                    }
                    channels[i] = static_cast<A_u_char>(channel);
                }
                color.red = channels[0];
                color.green = channels[1];
                color.blue = channels[2];
            }
            SetColor(name, color);
            return;
        }
        case PF_Param_FLOAT_SLIDER:
        case PF_Param_SLIDER:
        case PF_Param_ANGLE:
            if (!ParseDouble(text, &number)) {
                throw HostError(label + " takes a number, not " + Quote(text));
            }
            SetNumber(name, number);
            return;
        default:
            throw HostError(label + " (" + ParamTypeName(type) + ") has no value to set");
    }
}

void ParamStore::SetValue(int position, const PF_ParamDefUnion& value) {
    std::lock_guard<std::mutex> lock(mutex_);
    ParamEntry& entry = Mutable(position);
    entry.def.u = value;
    AttachText(entry);
}

void ParamStore::SetUIFlags(int position, PF_ParamUIFlags ui_flags) {
    std::lock_guard<std::mutex> lock(mutex_);
    Mutable(position).def.ui_flags = ui_flags;
}

void ParamStore::SetHidden(int position, bool hidden) {
    std::lock_guard<std::mutex> lock(mutex_);
    Mutable(position).hidden = hidden;
}

std::vector<PF_ParamDef> ParamStore::Snapshot() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<PF_ParamDef> defs;
    defs.reserve(entries_.size());
    for (const auto& entry : entries_) {
        defs.push_back(entry->def);
        defs.back().uu.change_flags = PF_ChangeFlag_NONE;
    }
    return defs;
}

void ParamStore::SetValueAtTime(int position,
                                decltype(ParamEntry::value_at_time) value_at_time) {
    std::lock_guard<std::mutex> lock(mutex_);
    Mutable(position).value_at_time = std::move(value_at_time);
}

PF_ParamDef ParamStore::DefAt(int position, A_long what_time, A_long time_step,
                              A_u_long time_scale) const {
    // The entry is copied so the animation runs outside the lock.
    const ParamEntry entry = At(position);
    PF_ParamDef def = entry.def;
    def.uu.change_flags = PF_ChangeFlag_NONE;
    if (entry.value_at_time) entry.value_at_time(what_time, time_step, time_scale, &def);
    return def;
}

std::vector<PF_ParamDef> ParamStore::SnapshotAt(A_long what_time, A_long time_step,
                                                A_u_long time_scale) const {
    std::vector<ParamEntry> entries = Entries();
    std::vector<PF_ParamDef> defs;
    defs.reserve(entries.size());
    for (const ParamEntry& entry : entries) {
        defs.push_back(entry.def);
        defs.back().uu.change_flags = PF_ChangeFlag_NONE;
        if (entry.value_at_time) {
            entry.value_at_time(what_time, time_step, time_scale, &defs.back());
        }
    }
    return defs;
}

void ScalePointForDownsampling(PF_ParamDef* def, const PF_RationalScale& downsample_x,
                               const PF_RationalScale& downsample_y) {
    if (def->param_type != PF_Param_POINT) return;
    const auto scale = [](PF_Fixed value, const PF_RationalScale& factor) {
        const double den = factor.den == 0 ? 1.0 : static_cast<double>(factor.den);
        const double scaled = std::nearbyint(static_cast<double>(value) * factor.num / den);
        const double lo = std::numeric_limits<PF_Fixed>::min();
        const double hi = std::numeric_limits<PF_Fixed>::max();
        return static_cast<PF_Fixed>(std::min(hi, std::max(lo, scaled)));
    };
    def->u.td.x_value = scale(def->u.td.x_value, downsample_x);
    def->u.td.y_value = scale(def->u.td.y_value, downsample_y);
}

}  // namespace vexa::host
