// The host's copy of the effect's parameters, as registered through add_param
// and changed since. Addressed by position, as the effect addresses its
// parameter array. It stores and locks; what a value means as text is
// control_values.h's business.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host_api.h"

namespace vexa::host {

struct ParamEntry {
    A_long position = 0;
    // The definition, with the current value in its value field. Its string
    // pointers (popup choices, button and checkbox labels) point into `text`,
    // which copies of the entry share, so a copy's pointers stay valid.
    PF_ParamDef def{};
    A_long id = 0;  // the ID the effect registered (def.uu is reused later)
    std::shared_ptr<const std::string> text;
    // Set by the host's UI stand-ins; the effect only ever sees ui_flags.
    bool hidden = false;
    // Animation: sets the value field of a copy of `def` to the value at a
    // time. Empty: the current value at every time.
    std::function<void(A_long what_time, A_long time_step, A_u_long time_scale, PF_ParamDef* def)>
        value_at_time;

    std::string name() const;
    bool enabled() const { return (def.ui_flags & PF_PUI_DISABLED) == 0; }
};

class ParamStore {
public:
    ParamStore();
    ParamStore(const ParamStore&) = delete;
    ParamStore& operator=(const ParamStore&) = delete;

    // Back to the input layer alone at position 0.
    void Reset();
    // Copies a definition handed to add_param to the next position. Point
    // values and defaults arrive in per cent of the layer size and are kept as
    // 16.16 layer pixels. An unknown type is refused with
    // PF_Err_UNRECOGNIZED_PARAM_TYPE and nothing is stored.
    struct AddResult {
        PF_Err err = PF_Err_NONE;
        A_long position = -1;
    };
    AddResult Add(const PF_ParamDef& def, A_long layer_width, A_long layer_height);

    int size() const;
    // A copy of the entry at `position`; throws HostError when out of range.
    ParamEntry At(int position) const;
    std::vector<ParamEntry> Entries() const;
    // Position of the parameter called `name` (exact, else case-insensitive
    // if that is unique), or -1.
    int Find(const std::string& name) const;

    // Runs `change` on a copy of the definition at `position` while holding
    // the lock, then keeps the copy's value (the union); if `change` throws,
    // nothing changes. The read and the write happen under one lock, so
    // threads sharing a host never change an entry another has just freed or
    // replaced. `change` must not call back into the store.
    void Update(int position, const std::function<void(PF_ParamDef&)>& change);
    // Replaces the value part of the definition at `position` (the union),
    // keeping the host's own string pointers. Used when the effect hands a
    // changed value back and by tests that need a value no control offers.
    void SetValue(int position, const PF_ParamDefUnion& value);
    // Changes UI state the way the UI suites do.
    void SetUIFlags(int position, PF_ParamUIFlags ui_flags);
    void SetHidden(int position, bool hidden);

    // Definitions with current values for one command: uu holds change flags
    // (zero), not the ID. Their string pointers stay valid until the store
    // is Reset.
    std::vector<PF_ParamDef> Snapshot() const;

    // Animation seam: how the value at `position` varies with time (see
    // ParamEntry::value_at_time); an empty function makes it static again.
    void SetValueAtTime(int position, decltype(ParamEntry::value_at_time) value_at_time);
    // The definition at `position` with its value at a time, uu zero.
    PF_ParamDef DefAt(int position, A_long what_time, A_long time_step, A_u_long time_scale) const;
    // Snapshot with every value at a time.
    std::vector<PF_ParamDef> SnapshotAt(A_long what_time, A_long time_step,
                                        A_u_long time_scale) const;

private:
    ParamEntry& Mutable(int position);  // caller holds the lock

    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<ParamEntry>> entries_;
};

}  // namespace vexa::host
