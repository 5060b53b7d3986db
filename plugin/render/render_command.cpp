// The classic render: the whole output world from the input layer in one
// iterate, with the input pixels taken from the iterate itself.
#include <cstring>
#include <memory>
#include <new>

#include "entry/handlers.h"
#include "params/param_index.h"
#include "params/read_render_settings.h"
#include "render/render_with_iterate.h"
#include "settings/render_settings.h"

namespace vexa::plugin {

PF_Err RenderCommand(PF_InData* inData, PF_ParamDef* params[], PF_LayerDef* output) {
    // A host that sends no input record, parameters or output world has
    // nothing for the render to work on.
    if (inData == nullptr || params == nullptr || params[kParamInputLayer] == nullptr ||
        output == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    // Freed on every path out, including the missing-suite error passing
    // through. Without memory the render fails with that reason instead of
    // throwing out of the command.
    std::unique_ptr<RenderSettings> settings(new (std::nothrow) RenderSettings);
    if (settings == nullptr) {
        return PF_Err_OUT_OF_MEMORY;
    }
    std::memset(settings.get(), 0, sizeof(RenderSettings));

    const auto rowRuns = AllocateRowRuns(*output);
    if (rowRuns == nullptr) {
        return PF_Err_OUT_OF_MEMORY;
    }

    PF_Err result = ReadRenderSettings(inData, params, settings.get());
    if (result == PF_Err_NONE) {
        // Every input pixel is the one the iterate passes.
        result = RenderWithIterate(inData, *settings, PixelSource{}, rowRuns.get(),
                                   &params[kParamInputLayer]->u.ld, output);
    }
    return result;
}

}  // namespace vexa::plugin
