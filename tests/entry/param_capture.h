// Runs ParamsSetup against a recording add_param and keeps what it was given,
// so tests can inspect the registrations and build parameter arrays from the
// effect's own defaults.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "entry/handlers.h"
#include "params/param_index.h"

struct ParamCapture {
    // Registrations refused with their code, by name.
    std::vector<std::pair<std::string, PF_Err>> refuse;

    std::vector<PF_ParamDef> defs;  // every add_param call, refused ones included
    std::vector<PF_ParamIndex> indices;
    PF_Err result = PF_Err_NONE;
    A_long num_params = -1;  // left as is unless ParamsSetup writes it

    PF_Err Run() {
        PF_InData in{};
        in.inter.add_param = &AddParam;
        in.effect_ref = reinterpret_cast<PF_ProgPtr>(this);
        PF_OutData out{};
        out.num_params = num_params;
        result = vexa::plugin::ParamsSetup(&in, &out);
        num_params = out.num_params;
        return result;
    }

    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& def : defs) names.emplace_back(def.name);
        return names;
    }

private:
    static PF_Err AddParam(PF_ProgPtr effect_ref, PF_ParamIndex index, PF_ParamDefPtr def) {
        auto* self = reinterpret_cast<ParamCapture*>(effect_ref);
        self->indices.push_back(index);
        self->defs.push_back(*def);
        for (const auto& [name, code] : self->refuse) {
            if (name == def->name) return code;
        }
        return PF_Err_NONE;
    }
};

// A parameter array as the host would pass it, holding the effect's defaults
// (the point default left in per cent, as no layer size applies here).
struct ParamArray {
    static constexpr int kParamCount = vexa::plugin::kParamCount;

    PF_ParamDef defs[kParamCount]{};
    PF_ParamDef* pointers[kParamCount]{};

    ParamArray() {
        ParamCapture capture;
        capture.Run();
        defs[vexa::plugin::kParamInputLayer].param_type = PF_Param_LAYER;
        for (std::size_t i = 0; i < capture.defs.size() && i + 1 < kParamCount; ++i) {
            defs[i + 1] = capture.defs[i];
        }
        for (int i = 0; i < kParamCount; ++i) pointers[i] = &defs[i];
    }
    ParamArray(const ParamArray&) = delete;
    ParamArray& operator=(const ParamArray&) = delete;

    PF_ParamDefUnion& operator[](int position) { return defs[position].u; }
};
