// Registers the effect's controls with the host, in the order of the table.
#include <cstring>

#include "entry/handlers.h"
#include "params/fixed_point.h"
#include "params/param_table.h"

namespace vexa::plugin {

namespace {

// Bounded copy into the definition's fixed name field; a name that does not
// fit is cut, never overrun.
void CopyName(A_char (&field)[32], const char* name) {
    const std::size_t length = strnlen(name, sizeof field - 1);
    std::memcpy(field, name, length);
    field[length] = '\0';
}

// Fills a cleared definition from one row of the table.
void FillDefinition(const ParamSpec& spec, PF_ParamDef* def) {
    def->flags = spec.flags;
    def->ui_flags = spec.uiFlags;
    def->param_type = spec.type;
    CopyName(def->name, spec.name);
    PF_ParamDefUnion& u = def->u;
    switch (spec.type) {
        case PF_Param_POPUP:
            u.pd.num_choices = spec.numChoices;
            u.pd.dephault = static_cast<A_short>(spec.dephault);
            u.pd.value = u.pd.dephault;
            u.pd.u.namesptr = spec.choices;
            break;
        case PF_Param_POINT:
            // Per cent of the layer size; the host turns it into pixels.
            u.td.x_dephault = ToFixed(spec.pointXPercent);
            u.td.y_dephault = ToFixed(spec.pointYPercent);
            u.td.x_value = u.td.x_dephault;
            u.td.y_value = u.td.y_dephault;
            u.td.restrict_bounds = 0;
            break;
        case PF_Param_ANGLE:
            u.ad.dephault = ToFixed(spec.dephault);
            u.ad.value = u.ad.dephault;
            break;
        case PF_Param_FLOAT_SLIDER:
            u.fs_d.valid_min = spec.validMin;
            u.fs_d.valid_max = spec.validMax;
            u.fs_d.slider_min = spec.sliderMin;
            u.fs_d.slider_max = spec.sliderMax;
            u.fs_d.dephault = spec.dephault;
            u.fs_d.value = spec.dephault;
            u.fs_d.precision = spec.precision;
            u.fs_d.display_flags = spec.displayFlags;
            break;
        case PF_Param_SLIDER:
            u.sd.valid_min = static_cast<A_long>(spec.validMin);
            u.sd.valid_max = static_cast<A_long>(spec.validMax);
            u.sd.slider_min = static_cast<A_long>(spec.sliderMin);
            u.sd.slider_max = static_cast<A_long>(spec.sliderMax);
            u.sd.dephault = static_cast<A_long>(spec.dephault);
            u.sd.value = u.sd.dephault;
            break;
        case PF_Param_COLOR:
            u.cd.dephault = spec.color;
            u.cd.value = spec.color;
            break;
        case PF_Param_CHECKBOX:
            u.bd.dephault = static_cast<PF_Boolean>(spec.dephault);
            u.bd.value = u.bd.dephault;
            u.bd.u.nameptr = "";  // no text beside the box
            break;
        case PF_Param_BUTTON:
            u.button_d.u.namesptr = spec.choices;
            break;
        default:  // group start and end carry only their name
            break;
    }
    def->uu.id = spec.id;
}

}  // namespace

PF_Err ParamsSetup(PF_InData* inData, PF_OutData* outData) {
    if (inData->inter.add_param == nullptr) return PF_Err_INVALID_CALLBACK;

    PF_ParamDef def;
    PF_Err recorded = PF_Err_NONE;
    for (const ParamSpec& spec : kParamTable) {
        std::memset(&def, 0, sizeof def);
        FillDefinition(spec, &def);
        if (spec.rule == AddParamRule::kStop) {
            const PF_Err err =
                inData->inter.add_param(inData->effect_ref, PF_ParamIndex_APPEND, &def);
            if (err != PF_Err_NONE) return err;
        } else if (recorded == PF_Err_NONE) {
            recorded = inData->inter.add_param(inData->effect_ref, PF_ParamIndex_APPEND, &def);
        }
    }
    outData->num_params = kParamCount;
    return recorded;
}

}  // namespace vexa::plugin
