// The smart render path: for each requested rectangle the host sends the
// pre-render, keeps the pre-render data, serves the layer and output
// checkouts of the smart render, pastes the output into the frame and frees
// the pre-render data through the effect's deleter, once.
#include <algorithm>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "callback_guard.h"
#include "command_context.h"
#include "render.h"
#include "render_control.h"
#include "render_internal.h"
#include "unserved.h"

namespace vexa::host {
namespace {

// A named array and not a literal at the point of use, because a string literal cannot be a
// template argument and FillUnserved takes this text as one.
constexpr char kPreRenderCallbacks[] = "the pre-render callbacks";

// Right and bottom are exclusive: (5, 0, 5, 10) has no column and counts as empty, as does an
// inverted rectangle.
bool IsEmpty(const PF_LRect& rect) { return rect.right <= rect.left || rect.bottom <= rect.top; }

// Rectangles that do not meet give all zeros, not inverted edges: (0, 0, 10, 10) with (20, 0, 30,
// 10) would come out with left 20 and right 10, and becomes (0, 0, 0, 0).
PF_LRect Intersect(const PF_LRect& a, const PF_LRect& b) {
    PF_LRect rect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                  std::min(a.bottom, b.bottom)};
    return IsEmpty(rect) ? PF_LRect{0, 0, 0, 0} : rect;
}

// The enumerator's own number is what the effect receives as bitdepth, so renumbering PixelDepth
// would change what effects are told.
A_short BitDepth(PixelDepth depth) { return static_cast<A_short>(static_cast<int>(depth)); }

std::string RectText(const PF_LRect& rect) {
    return "(" + std::to_string(rect.left) + ", " + std::to_string(rect.top) + ", " +
           std::to_string(rect.right) + ", " + std::to_string(rect.bottom) + ")";
}

// What the host keeps for one requested rectangle, from its pre-render to
// the end of its smart render.
struct SmartFrame {
    const World* layer = nullptr;  // downsampled
    // Faults are read from here at each callback, so a switch set between two callbacks takes
    // effect on the next one.
    RenderControl* control = nullptr;
    bool checks = true;  // the host's render checks (HostOptions)
    // Where the output goes: target pixel (0, 0) is frame pixel (targetX,
    // targetY).
    World* target = nullptr;
    A_long targetX = 0;
    A_long targetY = 0;
    // Checkouts the pre-render made: identifier to the rectangle handed out.
    std::map<A_long, PF_LRect> layerCheckouts;
    // Kept so that the smart render can answer with the same error for an identifier whose
    // checkout was made to fail. A successful checkout under the same identifier takes precedence.
    std::map<A_long, PF_Err> failedLayerCheckouts;  // identifier to the error given
    bool layerCheckedOut = false;
    PF_LRect layerRequest{};  // as the effect asked, the last time
    // What the smart render has been handed.
    std::map<A_long, std::unique_ptr<World>> layerPixels;
    // Copied from the pre-render's output before the smart render is sent; checkout_output sizes
    // and places its world by it.
    PF_LRect resultRect{};
    // Null until the first successful checkout_output. It stays here after the command returns, so
    // that the host can check it and paste it.
    std::unique_ptr<World> output;
    bool outputInPlace = false;  // `output` is a view into the target
};

// The frame of the smart command running on this thread.
thread_local SmartFrame* tl_frame = nullptr;

// Installs a frame for the length of one command and puts the previous one back on every exit,
// exceptions included. A command sent from within another on the same thread therefore leaves the
// outer one's frame in place afterwards.
class FrameScope {
public:
    explicit FrameScope(SmartFrame* frame) : previous_(tl_frame) { tl_frame = frame; }
    ~FrameScope() { tl_frame = previous_; }
    FrameScope(const FrameScope&) = delete;
    FrameScope& operator=(const FrameScope&) = delete;

private:
    SmartFrame* previous_;
};

// The command and frame a smart-render callback belongs to, or null (the
// misuse noted) when the effect_ref is foreign or the command is not `cmd`.
SmartFrame* FrameFor(PF_ProgPtr effect_ref, PF_Cmd cmd, const char* callback,
                     CommandContext** context_out) {
    // Three things must agree before a callback is served: the effect_ref resolves to a context,
    // that context runs the expected command, and its userData is the frame installed on this
    // thread.
    CommandContext* context = CommandContext::FromEffectRef(effect_ref);
    if (context == nullptr) {
        // A foreign effect_ref has no context to blame, so the problem goes to the command current
        // on this thread, if there is one.
        if (CommandContext* current = CommandContext::Current()) {
            current->NoteProblem(std::string(callback) + " with a foreign effect_ref");
        }
        return nullptr;
    }
    // tl_frame is per thread, so a callback made from a thread that is not itself running a smart
    // command finds null here and is refused, even with a valid effect_ref.
    if (context->cmd() != cmd || tl_frame == nullptr || context->userData != tl_frame) {
        context->NoteProblem(std::string(callback) + " outside the command that offers it");
        return nullptr;
    }
    *context_out = context;
    return tl_frame;
}

// Open and Close must be given the same text for a checkout to be matched with its check-in, so
// both build it here.
std::string PixelsKey(A_long checkout_id) { return "layer pixels #" + std::to_string(checkout_id); }

PF_Err CheckoutLayer(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long checkout_id,
                     const PF_RenderRequest* req, A_long /*what_time*/, A_long /*time_step*/,
                     A_u_long /*time_scale*/, PF_CheckoutResult* checkout_result) {
    // The layer is one still image, so every time gives the same pixels.
    CommandContext* context = nullptr;
    // Layers are promised only during the pre-render; the pixels follow in the smart render
    // through CheckoutLayerPixels, linked by checkout_id.
    SmartFrame* frame = FrameFor(effect_ref, PF_Cmd_SMART_PRE_RENDER, "checkout_layer", &context);
    if (frame == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    if (req == nullptr || checkout_result == nullptr) {
        context->NoteProblem("checkout_layer without a request or a result record");
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    // Position 0 is the input layer, the one layer this path serves.
    if (index != 0) {
        context->NoteProblem("checkout_layer of position " + std::to_string(index) +
                             ", which is not a layer");
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    // Recorded before the fault switch is read, so the caller still learns what the effect asked
    // for when the checkout is made to fail.
    frame->layerCheckedOut = true;
    frame->layerRequest = req->rect;
    if (const PF_Err fault = frame->control->failCheckoutLayer.load()) {
        frame->failedLayerCheckouts[checkout_id] = fault;
        return fault;
    }

    const PF_LRect bounds{0, 0, frame->layer->width(), frame->layer->height()};
    // The request is clipped to the layer: on a 100 by 50 layer, (-10, 5, 40, 80) is handed out as
    // (0, 5, 40, 50). A request wholly outside gives the zero rectangle and still succeeds.
    const PF_LRect rect =
        frame->control->checkoutWholeLayer.load() ? bounds : Intersect(req->rect, bounds);
    *checkout_result = PF_CheckoutResult{};
    checkout_result->result_rect = rect;
    // The full layer whatever was requested, so the effect can tell how far a larger request could
    // reach.
    checkout_result->max_result_rect = bounds;
    checkout_result->par = PF_RationalScale{1, 1};
    checkout_result->solid = 0;
    checkout_result->ref_width = bounds.right;
    checkout_result->ref_height = bounds.bottom;
    // emplace leaves an existing entry alone, and its false result reveals the reused identifier.
    // The assignment below then makes the latest rectangle the one whose pixels are served.
    if (!frame->layerCheckouts.emplace(checkout_id, rect).second) {
        context->NoteProblem("checkout_layer twice with checkout id " +
                             std::to_string(checkout_id));
        frame->layerCheckouts[checkout_id] = rect;
    }
    return PF_Err_NONE;
}

PF_Err CheckoutLayerPixels(PF_ProgPtr effect_ref, A_long checkout_id, PF_EffectWorld** pixels) {
    CommandContext* context = nullptr;
    SmartFrame* frame =
        FrameFor(effect_ref, PF_Cmd_SMART_RENDER, "checkout_layer_pixels", &context);
    if (frame == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    if (pixels == nullptr) {
        context->NoteProblem("checkout_layer_pixels without a place for the world");
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    *pixels = nullptr;
    // The caller's pointer was cleared just before, so an injected failure, like the refusals
    // below, leaves it null and not stale.
    if (const PF_Err fault = frame->control->failCheckoutLayerPixels.load()) return fault;

    // Both maps are looked up because an unknown identifier has two meanings: a checkout the host
    // itself failed, which gets that same error again, or one never made, which is misuse.
    const auto checkout = frame->layerCheckouts.find(checkout_id);
    const auto failed = frame->failedLayerCheckouts.find(checkout_id);
    if (checkout == frame->layerCheckouts.end() && failed != frame->failedLayerCheckouts.end()) {
        // The pre-render was told this checkout failed; asking is no misuse.
        return failed->second;
    }
    if (checkout == frame->layerCheckouts.end()) {
        context->NoteProblem("checkout_layer_pixels of checkout id " + std::to_string(checkout_id) +
                             ", which the pre-render did not make");
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    // Indexing adds a null entry for a new identifier. If making the world then throws, that null
    // stays behind, which is why the check-in also tests for a null world.
    std::unique_ptr<World>& world = frame->layerPixels[checkout_id];
    // A repeated checkout is noted but still succeeds, with the world already handed out;
    // replacing it would leave the effect's first pointer dangling.
    if (world != nullptr) {
        context->NoteProblem("checkout_layer_pixels twice for checkout id " +
                             std::to_string(checkout_id));
    } else {
        // Pixel (0, 0) is layer pixel (left, top) of the checkout. With the
        // checks on, a world of its own, so that reading past its edge shows
        // as wrong pixels; otherwise the layer's pixels in place.
        world = std::make_unique<World>(frame->checks ? frame->layer->Copy(checkout->second)
                                                      : frame->layer->View(checkout->second));
        // Opened only once the world exists, so a failed allocation does not show up as a checkout
        // the effect forgot to return.
        context->Open(PixelsKey(checkout_id), "input layer pixels " + RectText(checkout->second) +
                                                  " (checkout id " + std::to_string(checkout_id) +
                                                  ")");
    }
    *pixels = world->def();
    return PF_Err_NONE;
}

PF_Err CheckinLayerPixels(PF_ProgPtr effect_ref, A_long checkout_id) {
    CommandContext* context = nullptr;
    SmartFrame* frame = FrameFor(effect_ref, PF_Cmd_SMART_RENDER, "checkin_layer_pixels", &context);
    if (frame == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    const auto handed = frame->layerPixels.find(checkout_id);
    // Both records must agree: the context has the checkout open and the frame holds a world for
    // it. A second check-in of the same identifier ends here, since the first one erased the
    // world.
    if (!context->Close(PixelsKey(checkout_id)) || handed == frame->layerPixels.end() ||
        handed->second == nullptr) {
        context->NoteProblem("checkin_layer_pixels of checkout id " + std::to_string(checkout_id) +
                             ", which was not checked out");
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    // This reference dies with the erase below, so every check of the pixels has to come before
    // it.
    const World& world = *handed->second;
    // A copy is compared with the layer it came from; a view is the layer.
    if (frame->checks && (!world.PaddingIntact() || !world.SameBytes(frame->layer->View(
                                                        frame->layerCheckouts[checkout_id])))) {
        // Noted as a problem only: the check-in itself goes on and reports success.
        context->NoteProblem("the effect wrote to the input layer's pixels");
    }
    // Freed now, as a host frees a checked-in layer: later reads are caught.
    frame->layerPixels.erase(handed);
    return PF_Err_NONE;
}

// Creates the output world on the first call and returns the same one on later calls. The size
// comes from the pre-render's result rectangle, not from the request.
PF_Err CheckoutOutput(PF_ProgPtr effect_ref, PF_EffectWorld** output) {
    CommandContext* context = nullptr;
    SmartFrame* frame = FrameFor(effect_ref, PF_Cmd_SMART_RENDER, "checkout_output", &context);
    if (frame == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    if (output == nullptr) {
        context->NoteProblem("checkout_output without a place for the world");
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    *output = nullptr;
    if (const PF_Err fault = frame->control->failCheckoutOutput.load()) return fault;
    // The caller's pointer is already null here, so the effect sees success together with no
    // world.
    if (frame->control->outputWithoutWorld.load()) return PF_Err_NONE;
    if (frame->output == nullptr) {
        const PF_LRect& rect = frame->resultRect;
        // The result rectangle in the target's pixels.
        const std::int64_t left = std::int64_t{rect.left} - frame->targetX;
        // Widened to 64 bits because the rectangle comes from the effect and the offset from the
        // caller, and their difference need not fit an A_long. With result (10, 20, 50, 60) and
        // target offset (8, 16), the output is (2, 4, 42, 44) in target pixels.
        const std::int64_t top = std::int64_t{rect.top} - frame->targetY;
        const std::int64_t right = left + (std::int64_t{rect.right} - rect.left);
        const std::int64_t bottom = top + (std::int64_t{rect.bottom} - rect.top);
        // Rendering in place needs the whole rectangle inside the target: the one above fits a
        // target of at least 42 by 44 pixels. One that sticks out gets its own world and is
        // clipped when pasted.
        const bool in_place = !frame->checks && left >= 0 && top >= 0 &&
                              right <= frame->target->width() && bottom <= frame->target->height();
        try {
            // The bounds test has already limited all four edges to the target's size, so
            // narrowing them back to A_long loses nothing.
            if (in_place) {
                frame->output = std::make_unique<World>(frame->target->View(
                    PF_LRect{A_long(left), A_long(top), A_long(right), A_long(bottom)}));
            } else {
                frame->output = std::make_unique<World>(
                    rect.right - rect.left, rect.bottom - rect.top, frame->layer->depth());
            }
        } catch (const std::exception& error) {
            // A failed allocation becomes an error code here, with its reason noted; frame->output
            // is still null, so a later call tries again.
            context->NoteProblem(std::string("no output world for the result rectangle: ") +
                                 error.what());
            return PF_Err_OUT_OF_MEMORY;
        }
        frame->outputInPlace = in_place;
        // An in-place output exists only with the checks off, so the sentinel never overwrites
        // pixels the caller already had in the target.
        if (frame->checks) frame->output->FillSentinel();
    }
    *output = frame->output->def();
    return PF_Err_NONE;
}

// Sends one command with the frame attached in two places, userData and tl_frame. FrameFor
// compares them, so both have to be the same pointer.
CommandResult SendFrameCommand(Host& host, PF_Cmd cmd, void* extra, SmartFrame* frame,
                               const RenderJob& job) {
    CommandRequest request;
    request.cmd = cmd;
    request.extra = extra;
    request.userData = frame;
    request.inputLayer = frame->layer->def();
    request.adjust_in_data = detail::FrameInput(job);
    // Must be alive while Send runs, since the callbacks arrive during that call.
    FrameScope scope(frame);
    return host.Send(request);
}

// Frees pre-render data through the effect's deleter exactly once, whatever
// happens to the frame.
class PreRenderData {
public:
    // Takes its own copy of the pointer and the deleter, so later changes to the output record do
    // not affect the deletion.
    explicit PreRenderData(const PF_PreRenderOutput& output)
        : data_(output.pre_render_data), deleter_(output.delete_pre_render_data_func) {}
    ~PreRenderData() { Delete(); }
    PreRenderData(const PreRenderData&) = delete;
    PreRenderData& operator=(const PreRenderData&) = delete;

    bool present() const { return data_ != nullptr; }
    bool has_deleter() const { return deleter_ != nullptr; }
    // True when it called the deleter.
    bool Delete() {
        // The member is cleared before the deleter runs, so a second Delete, or the destructor
        // after an explicit one, finds null and does nothing.
        void* data = data_;
        data_ = nullptr;
        if (data == nullptr || deleter_ == nullptr) return false;
        deleter_(data);
        return true;
    }

private:
    void* data_;
    PF_DeletePreRenderDataFunc deleter_;
};

// The output starts zeroed: an effect that fails before filling it leaves an empty result
// rectangle and no pre-render data.
struct PreRenderStep {
    CommandResult result;
    PF_PreRenderOutput output{};
};

PreRenderStep SendPreRender(Host& host, const RenderJob& job, SmartFrame* frame,
                            const PF_RenderRequest& request, A_short bitdepth) {
    PF_PreRenderInput input{};
    input.output_request = request;
    input.bitdepth = bitdepth;
    input.what_gpu = PF_GPU_Framework_NONE;  // a CPU render, no GPU data
    PreRenderStep step;
    PF_PreRenderCallbacks callbacks{};
    callbacks.checkout_layer = &Guarded<&CheckoutLayer>::Call;
    // The effect mixes nothing into the render's identity.
    FillUnserved<kPreRenderCallbacks, PF_Err_INVALID_CALLBACK>(callbacks.GuidMixInPtr);
    // The effect gets pointers to locals of this function, valid only until the command returns.
    // The output is written straight into the step that is handed back.
    PF_PreRenderExtra extra{&input, &step.output, &callbacks};
    step.result = SendFrameCommand(host, PF_Cmd_SMART_PRE_RENDER, &extra, frame, job);
    return step;
}

PF_RenderRequest MakeRequest(const PF_LRect& rect) {
    PF_RenderRequest request{};
    request.rect = rect;
    request.field = PF_Field_FRAME;
    request.channel_mask = PF_ChannelMask_ARGB;  // every channel of the output is wanted
    request.preserve_rgb_of_zero_alpha = 0;
    return request;
}

}  // namespace

// Runs the requests one by one and stops at the first error. Tiles finished before it remain in
// the target, and their reports stay in the outcome.
RenderOutcome RenderSmart(Host& host, const RenderJob& job) {
    detail::CheckJob(job);
    World scaled;
    const World& layer = detail::FrameLayer(host, job, scaled);
    RenderControl& control = RenderControlOf(host);
    const A_short bitdepth = BitDepth(layer.depth());

    RenderOutcome outcome;
    if (job.target == nullptr) outcome.image = World(layer.width(), layer.height(), layer.depth());
    World& target = job.target != nullptr ? *job.target : outcome.image;
    const A_long target_x = job.target != nullptr ? job.targetX : 0;
    const A_long target_y = job.target != nullptr ? job.targetY : 0;
    std::vector<PF_LRect> rects = job.requests;
    // A 100 by 50 layer without requests is rendered as the single rectangle (0, 0, 100, 50).
    if (rects.empty()) rects.push_back(PF_LRect{0, 0, layer.width(), layer.height()});

    for (const PF_LRect& rect : rects) {
        // A fresh frame for each request, so checkout identifiers may be used again from tile to
        // tile without counting as duplicates.
        SmartFrame frame;
        frame.layer = &layer;
        frame.control = &control;
        frame.checks = host.options().renderChecks;
        frame.target = &target;
        frame.targetX = target_x;
        frame.targetY = target_y;
        const PF_RenderRequest request = MakeRequest(rect);

        PreRenderStep pre = SendPreRender(host, job, &frame, request, bitdepth);
        // Takes ownership right after the command, before anything that may throw, so the
        // destructor still frees the data if a later step does.
        PreRenderData data(pre.output);
        outcome.reports.push_back(pre.result.report);
        // Pushed for a failed pre-render too, which keeps one entry for each request sent.
        outcome.resultRects.push_back(pre.output.result_rect);
        if (data.present()) {
            ++outcome.preRenderDataMade;
            if (!data.has_deleter()) {
                outcome.reports.back().problems.push_back("pre-render data without a deleter");
            }
        }
        // An effect may return an error after setting its data, so the data is deleted on this
        // path as well.
        if (pre.result.err != PF_Err_NONE) {
            outcome.err = pre.result.err;
            outcome.preRenderDataDeleted += data.Delete() ? 1 : 0;
            break;
        }

        // Nothing to render for an empty (or inverted) result rectangle.
        frame.resultRect = pre.output.result_rect;
        if (!IsEmpty(frame.resultRect)) {
            PF_SmartRenderInput input{};
            input.output_request = request;
            input.bitdepth = bitdepth;
            // The same pointer the pre-render gave, still owned by `data`; it must not be deleted
            // until the smart render has returned.
            input.pre_render_data = pre.output.pre_render_data;
            input.what_gpu = PF_GPU_Framework_NONE;
            PF_SmartRenderCallbacks callbacks{&Guarded<&CheckoutLayerPixels>::Call,
                                              &Guarded<&CheckinLayerPixels>::Call,
                                              &Guarded<&CheckoutOutput>::Call};
            PF_SmartRenderExtra extra{&input, &callbacks};
            CommandResult render = SendFrameCommand(host, PF_Cmd_SMART_RENDER, &extra, &frame, job);
            outcome.reports.push_back(render.report);
            // Tested before the error code, so an overrun is reported even when the render also
            // failed.
            if (frame.output != nullptr && !frame.output->PaddingIntact()) {
                outcome.reports.back().problems.push_back(
                    "the smart render wrote past the end of an output row");
            }
            if (render.err != PF_Err_NONE) {
                outcome.err = render.err;
                outcome.preRenderDataDeleted += data.Delete() ? 1 : 0;
                break;
            }
            // An in-place output is already in the target. Otherwise frame pixels are shifted to
            // target pixels: a result starting at (10, 20) with target offset (8, 16) is pasted at
            // (2, 4).
            if (frame.output != nullptr && !frame.outputInPlace) {
                target.Paste(*frame.output, frame.resultRect.left - target_x,
                             frame.resultRect.top - target_y);
            }
        }
        outcome.preRenderDataDeleted += data.Delete() ? 1 : 0;
    }
    return outcome;
}

PreRenderOutcome SmartPreRenderOnly(Host& host, const RenderJob& job, const PF_LRect& rect) {
    detail::CheckJob(job);
    World scaled;
    const World& layer = detail::FrameLayer(host, job, scaled);
    // Target and checks keep their defaults, since only the smart-render callbacks read them and
    // no smart render is sent here.
    SmartFrame frame;
    frame.layer = &layer;
    frame.control = &RenderControlOf(host);

    PreRenderStep pre =
        SendPreRender(host, job, &frame, MakeRequest(rect), BitDepth(layer.depth()));
    PreRenderData data(pre.output);
    PreRenderOutcome outcome;
    outcome.err = pre.result.err;
    outcome.output = pre.output;
    // `data` holds its own copy of the pointer, so clearing this one loses nothing and keeps a
    // dangling pointer from the caller.
    outcome.output.pre_render_data = nullptr;  // freed below
    outcome.madePreRenderData = data.present();
    outcome.layerCheckedOut = frame.layerCheckedOut;
    outcome.layerRequest = frame.layerRequest;
    outcome.report = pre.result.report;
    data.Delete();
    return outcome;
}

}  // namespace vexa::host
