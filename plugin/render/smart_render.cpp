// The smart-render pair. The pre-render tells the host which part of the layer
// the effect produces and checks the input out for it; the smart render
// shades the output world the host hands it, reading input pixels from the
// checked-out layer and keeping lattice and dither fixed to the layer, so any
// rectangle the host asks for matches the same part of a whole frame.
#include "render/smart_render.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "entry/handlers.h"
#include "params/param_index.h"
#include "params/read_render_settings.h"
#include "render/iterate_context.h"
#include "render/render_with_iterate.h"
#include "settings/render_settings.h"

namespace vexa::plugin {

namespace {

// The one input checkout the pre-render makes and the smart render collects.
constexpr A_long kInputCheckoutId = 0;

// The positions ReadRenderSettings reads; it needs every one of them.
constexpr ParamIndex kSettingsParams[] = {
    kParamGridGeometry, kParamGridCenter,   kParamGridAnchor, kParamGridRotation, kParamCellSize,
    kParamCellScaleU,   kParamCellScaleV,   kParamColor1,     kParamOpacity1,     kParamColor2,
    kParamOpacity2,     kParamColor3,       kParamOpacity3,   kParamGapWidth,     kParamBlendMode,
    kParamOpacity,      kParamAntialiasing, kParamDitherSeed,
};

// Hosts may send a zero time step for a still; the checkouts need a step.
A_long CheckoutTimeStep(const PF_InData& inData) {
    return inData.time_step > 0 ? inData.time_step : 1;
}

A_long ClampToLong(std::int64_t value) {
    return static_cast<A_long>(std::clamp<std::int64_t>(value, std::numeric_limits<A_long>::min(),
                                                        std::numeric_limits<A_long>::max()));
}

// A layer dimension at the current downsampling, rounded to the nearest
// pixel and at least 1. A zero denominator counts as 1. The bounds keep an
// absurd factor or size, either way, from overflowing the conversion; below
// 1 the answer is 1 whatever the product was.
A_long DownsampledSize(A_long size, const PF_RationalScale& scale) {
    const double den = std::max<A_u_long>(1, scale.den);
    const double scaled = static_cast<double>(scale.num) * size / den + 0.5;
    if (!(scaled < static_cast<double>(std::numeric_limits<A_long>::max()))) {
        return std::numeric_limits<A_long>::max();
    }
    if (!(scaled >= 1.0)) {
        return 1;
    }
    return static_cast<A_long>(scaled);
}

// The smart render's own parameter records, checked out at the render's time.
// Pointer i is set exactly when position i was checked out, and that is what
// ReadRenderSettings receives in place of the host's parameter array. Every
// record checked out is checked in once, by CheckIn or at the latest when the
// scope ends.
class ParamCheckouts {
public:
    explicit ParamCheckouts(PF_InData* inData) : inData_(inData) {}
    ParamCheckouts(const ParamCheckouts&) = delete;
    ParamCheckouts& operator=(const ParamCheckouts&) = delete;
    ~ParamCheckouts() { CheckIn(); }

    // Checks out positions 1 to 25 in order. Returns the code of the first
    // failed checkout among the positions the settings need, else 0; other
    // failures are not reported.
    PF_Err CheckOut() {
        const A_long step = CheckoutTimeStep(*inData_);
        for (int i = kParamInputLayer + 1; i < kParamCount; ++i) {
            const PF_Err err =
                inData_->inter.checkout_param(inData_->effect_ref, i, inData_->current_time, step,
                                              inData_->time_scale, &records_[i]);
            if (err == PF_Err_NONE) {
                pointers_[i] = &records_[i];
            } else {
                codes_[i] = err;
            }
        }
        for (ParamIndex i : kSettingsParams) {
            if (pointers_[i] == nullptr) {
                return codes_[i];
            }
        }
        return PF_Err_NONE;
    }

    // Checks in, in increasing order, every record that was checked out.
    void CheckIn() {
        for (int i = kParamInputLayer + 1; i < kParamCount; ++i) {
            if (pointers_[i] != nullptr) {
                inData_->inter.checkin_param(inData_->effect_ref, pointers_[i]);
                pointers_[i] = nullptr;
            }
        }
    }

    PF_ParamDef** Params() { return pointers_; }

private:
    PF_InData* inData_;
    PF_ParamDef records_[kParamCount] = {};
    PF_ParamDef* pointers_[kParamCount] = {};
    PF_Err codes_[kParamCount] = {};
};

// Checks the input layer's pixels back in when the smart render ends, on
// every path, once the iterate that reads them has returned. Only a
// successful checkout is checked in.
class InputCheckin {
public:
    InputCheckin(PF_InData* inData, const PF_SmartRenderCallbacks* cb, bool checkedOut)
        : inData_(inData), cb_(cb), checkedOut_(checkedOut) {}
    InputCheckin(const InputCheckin&) = delete;
    InputCheckin& operator=(const InputCheckin&) = delete;
    ~InputCheckin() {
        if (checkedOut_) {
            cb_->checkin_layer_pixels(inData_->effect_ref, kInputCheckoutId);
        }
    }

private:
    PF_InData* inData_;
    const PF_SmartRenderCallbacks* cb_;
    bool checkedOut_;
};

// Moves the lattice and the dither into output-world coordinates and says
// where in the input world each output pixel's input is, so that output pixel
// (x, y) is layer pixel (x + dx0, y + dy0) whatever rectangle the host asked
// for.
PixelSource PlaceOnLayer(const PF_SmartRenderInput& input, PF_EffectWorld* inputWorld,
                         bool inputCheckedOut, RenderSettings* settings) {
    const A_long dx0 = std::max<A_long>(0, input.output_request.rect.left);
    const A_long dy0 = std::max<A_long>(0, input.output_request.rect.top);
    settings->ditherOffsetX = dx0;
    settings->ditherOffsetY = dy0;
    settings->originX -= dx0;
    settings->originY -= dy0;

    PixelSource source{};
    source.useSourceWorld = 1;
    source.sourceWorld = inputWorld;
    // Without input pixels or their rectangle, every input pixel reads as
    // transparent: nothing of the world may be read.
    if (!inputCheckedOut || inputWorld == nullptr || input.pre_render_data == nullptr) {
        return source;
    }
    const auto& rect = *static_cast<const InputResultRect*>(input.pre_render_data);
    // 64-bit so that a wild rectangle cannot overflow the differences.
    const std::int64_t width = std::int64_t{rect.right} - rect.left;
    const std::int64_t height = std::int64_t{rect.bottom} - rect.top;
    source.sourceOffsetX = ClampToLong(std::int64_t{rect.left} - dx0);
    source.sourceOffsetY = ClampToLong(std::int64_t{rect.top} - dy0);
    source.sourceWidth = static_cast<A_long>(
        std::max<std::int64_t>(0, std::min<std::int64_t>(width, inputWorld->width)));
    source.sourceHeight = static_cast<A_long>(
        std::max<std::int64_t>(0, std::min<std::int64_t>(height, inputWorld->height)));
    return source;
}

}  // namespace

void DeleteInputResultRect(void* preRenderData) {
    delete static_cast<InputResultRect*>(preRenderData);
}

PF_Err SmartPreRender(PF_InData* inData, PF_PreRenderExtra* extra) {
    // Without its records the host has asked for nothing that can be done.
    if (inData == nullptr || extra == nullptr || extra->input == nullptr ||
        extra->output == nullptr || extra->cb == nullptr || extra->cb->checkout_layer == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    const A_long maxWidth = DownsampledSize(inData->width, inData->downsample_x);
    const A_long maxHeight = DownsampledSize(inData->height, inData->downsample_y);

    // The request clipped to the layer. A request wholly outside the layer
    // leaves right < left (or bottom < top): an empty rectangle, which the
    // host renders as nothing.
    const PF_RenderRequest& request = extra->input->output_request;
    PF_PreRenderOutput& output = *extra->output;
    output.result_rect.left = std::max<A_long>(0, request.rect.left);
    output.result_rect.top = std::max<A_long>(0, request.rect.top);
    output.result_rect.right = std::min(request.rect.right, maxWidth);
    output.result_rect.bottom = std::min(request.rect.bottom, maxHeight);
    output.max_result_rect = PF_LRect{0, 0, maxWidth, maxHeight};
    output.solid = false;

    PF_RenderRequest inputRequest = request;
    inputRequest.rect = output.result_rect;
    PF_CheckoutResult checkout{};
    // A failed checkout leaves an empty rectangle, and the smart render then
    // reads the input as transparent; there is nothing better to do here.
    extra->cb->checkout_layer(inData->effect_ref, kParamInputLayer, kInputCheckoutId, &inputRequest,
                              inData->current_time, CheckoutTimeStep(*inData), inData->time_scale,
                              &checkout);

    // Without memory for the rectangle the smart render still runs, with a
    // transparent input; the pre-render itself does not fail.
    auto* rect =
        new (std::nothrow) InputResultRect{checkout.result_rect.left, checkout.result_rect.top,
                                           checkout.result_rect.right, checkout.result_rect.bottom};
    if (rect != nullptr) {
        output.pre_render_data = rect;
        output.delete_pre_render_data_func = DeleteInputResultRect;
    }
    return PF_Err_NONE;
}

PF_Err SmartRender(PF_InData* inData, PF_SmartRenderExtra* extra) {
    if (inData == nullptr || extra == nullptr || extra->input == nullptr || extra->cb == nullptr ||
        extra->cb->checkout_layer_pixels == nullptr || extra->cb->checkin_layer_pixels == nullptr ||
        extra->cb->checkout_output == nullptr || inData->inter.checkout_param == nullptr ||
        inData->inter.checkin_param == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    const PF_SmartRenderCallbacks* cb = extra->cb;
    const PF_SmartRenderInput& input = *extra->input;

    // Declared first so that it is freed last: everything taken from the host
    // goes back before the command frees its own memory.
    std::unique_ptr<RenderSettings> settings;
    std::unique_ptr<std::atomic<std::uint64_t>[]> rowRuns;

    PF_EffectWorld* inputWorld = nullptr;
    const bool inputCheckedOut =
        cb->checkout_layer_pixels(inData->effect_ref, kInputCheckoutId, &inputWorld) == PF_Err_NONE;
    // A failed input checkout is not fatal: the layer then reads as
    // transparent.
    const InputCheckin inputCheckin(inData, cb, inputCheckedOut);

    PF_EffectWorld* outputWorld = nullptr;
    const PF_Err outputErr = cb->checkout_output(inData->effect_ref, &outputWorld);
    if (outputErr != PF_Err_NONE || outputWorld == nullptr) {
        // A host may hand out no world for an empty output; that is success.
        return outputErr;
    }

    ParamCheckouts params(inData);
    PF_Err result = params.CheckOut();
    PixelSource source{};
    if (result == PF_Err_NONE) {
        settings.reset(new (std::nothrow) RenderSettings);
        rowRuns = settings != nullptr ? AllocateRowRuns(*outputWorld) : nullptr;
        if (settings == nullptr || rowRuns == nullptr) {
            result = PF_Err_INTERNAL_STRUCT_DAMAGED;
        } else {
            std::memset(settings.get(), 0, sizeof(RenderSettings));
            result = ReadRenderSettings(inData, params.Params(), settings.get());
            source = PlaceOnLayer(input, inputWorld, inputCheckedOut, settings.get());
        }
    }
    // The parameters go back before the iterate; only the input pixels are
    // read while it runs.
    params.CheckIn();

    if (result == PF_Err_NONE) {
        // Shaded in place: every input pixel comes from the source world, so
        // the output's old contents are never read.
        result =
            RenderWithIterate(inData, *settings, source, rowRuns.get(), outputWorld, outputWorld);
    }
    return result;
}

}  // namespace vexa::plugin
