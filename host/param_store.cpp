/*
 * Keeps parameter definitions in a vector where an entry's index is its position, starting with
 * the input layer at 0. Each public operation takes the one mutex, directly or through another,
 * and that mutex is not recursive, so Mutable relies on its caller's lock and DefAt and SnapshotAt
 * go through At and Entries without locking themselves. Readers get copies, never references into
 * the store. Whatever replaces a definition's value union must be followed by AttachText, which
 * points the strings back at the entry's own text.
 */
#include "param_store.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "host_error.h"
#include "param_types.h"
#include "text.h"

namespace vexa::host {
namespace {

// Per cent of a layer dimension (16.16) to layer pixels (16.16).
PF_Fixed PercentToPixels(PF_Fixed percent, A_long size) {
    // Computed in double because the product can exceed 32 bits. For 50 per cent of 200 pixels,
    // 3276800 * 200 / 100 is 6553600, which is 100.0 in 16.16.
    const double pixels = static_cast<double>(percent) * static_cast<double>(size) / 100.0;
    // 16.16 ends just below 32768 pixels, so 100 per cent of a 40000 pixel layer is held at that
    // limit instead of overflowing the conversion.
    const double clamped = std::clamp(pixels, -2147483648.0, 2147483647.0);
    return static_cast<PF_Fixed>(std::llround(clamped));
}

// Points the definition's strings at the entry's own copy.
void AttachText(ParamEntry& entry) {
    if (!entry.text) entry.text = std::make_shared<const std::string>();
    switch (entry.def.param_type) {
        case PF_Param_POPUP:
            entry.def.u.pd.u.namesptr = entry.text->c_str();
            break;
        case PF_Param_BUTTON:
            entry.def.u.button_d.u.namesptr = entry.text->c_str();
            break;
        case PF_Param_CHECKBOX:
            entry.def.u.bd.u.nameptr = entry.text->c_str();
            break;
        default:
            break;
    }
}

}  // namespace

std::string ParamEntry::name() const {
    // The length is bounded by the field, so a name that fills it without a terminator is still
    // read correctly.
    return std::string(def.name, strnlen(def.name, sizeof def.name));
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
    const ParamTypeInfo* type = FindParamType(def.param_type);
    // Refuses both types missing from the table and known types the store does not keep, before
    // anything is allocated.
    if (type == nullptr || !type->stored) return {PF_Err_UNRECOGNIZED_PARAM_TYPE, -1};
    auto entry = std::make_unique<ParamEntry>();
    entry->def = def;
    // The name field is fixed-size; never trust it to be terminated.
    entry->def.name[sizeof entry->def.name - 1] = '\0';
    // Kept apart because uu is a union: writing the change flags into a definition overwrites the
    // ID there.
    entry->id = def.uu.id;
    const char* text = nullptr;
    switch (def.param_type) {
        case PF_Param_POPUP:
            text = def.u.pd.u.namesptr;
            break;
        case PF_Param_BUTTON:
            text = def.u.button_d.u.namesptr;
            break;
        case PF_Param_CHECKBOX:
            text = def.u.bd.u.nameptr;
            break;
        default:
            break;
    }
    // A null pointer becomes an empty string, since std::string may not be built from null. The
    // caller's buffer can go away once Add returns.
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
    // An ID of 0 is exempt from the check, so any number of parameters may have it; the input
    // layer does too.
    if (entry->id != 0) {
        for (const auto& existing : entries_) {
            // Values are saved under the ID: two parameters cannot share one.
            if (existing->id == entry->id) return {PF_Err_BAD_CALLBACK_PARAM, -1};
        }
    }
    // The position is taken under the same lock as the insertion, so two threads adding at once
    // cannot get the same one.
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
    // The input layer's name is empty, so without this test an empty name would find position 0.
    if (name.empty()) return -1;
    for (const auto& entry : entries_) {
        if (entry->name() == name) return entry->position;
    }
    // Reached only when no name matches exactly. With "Blur" and "BLUR" stored, "blur" is
    // ambiguous and gives -1, while "BLUR" was already found above; of several exact matches, the
    // lowest position wins.
    int found = -1;
    for (const auto& entry : entries_) {
        if (EqualsIgnoreCase(entry->name(), name)) {
            if (found >= 0) return -1;  // ambiguous
            found = entry->position;
        }
    }
    return found;
}

// The reference is good only while the caller's lock is held, as Reset frees the entries.
ParamEntry& ParamStore::Mutable(int position) {
    if (position < 0 || position >= static_cast<int>(entries_.size())) {
        throw HostError("no parameter at position " + std::to_string(position));
    }
    return *entries_[position];
}

void ParamStore::Update(int position, const std::function<void(PF_ParamDef&)>& change) {
    std::lock_guard<std::mutex> lock(mutex_);
    ParamEntry& entry = Mutable(position);
    PF_ParamDef changed = entry.def;
    change(changed);
    // Only the union is taken over: a name, flag or type that the change wrote is dropped, and
    // AttachText undoes a changed string pointer.
    entry.def.u = changed.u;
    AttachText(entry);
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
        // Clears the flags in the copy alone; the stored definition is untouched.
        defs.back().uu.change_flags = PF_ChangeFlag_NONE;
    }
    return defs;
}

void ParamStore::SetValueAtTime(int position, decltype(ParamEntry::value_at_time) value_at_time) {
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
    // One locked copy of all entries gives a consistent set, and the animations then run unlocked,
    // so they may call the store. The string pointers in the result outlast these local copies
    // because the store's entries share the same text.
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

}  // namespace vexa::host
