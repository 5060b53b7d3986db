// What the render commands do when memory runs out, called directly with the
// nothrow allocator made to fail. The commands never throw for it: the
// classic render reports PF_Err_OUT_OF_MEMORY, the smart render 512 after
// giving back everything it checked out, and the pre-render goes on without
// its data.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <new>

#include "entry/handlers.h"
#include "params/param_index.h"
#include "render/smart_render.h"
#include "world.h"

using namespace vexa::plugin;

namespace {

// Shared between the replaced allocator below and NoMemory, which sets it for the length of a
// scope. Atomic, because the allocator runs on whichever thread happens to allocate.
std::atomic<bool> g_fail_nothrow_new{false};

}  // namespace

// Replaces the nothrow allocator for this test program; it fails while
// g_fail_nothrow_new is set and otherwise allocates as usual.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (g_fail_nothrow_new.load()) return nullptr;
    try {
        // Taking the memory from the ordinary operator new lets the ordinary operator delete,
        // which is not replaced here, release it. Its exception has to be caught, since one
        // leaving a noexcept function ends the program.
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}

namespace {

using vexa::host::PixelDepth;
using vexa::host::World;

// Holds the failure on for a scope. The destructor clears the flag instead of restoring its
// earlier value, so guards must not nest: the end of an inner one would let allocations succeed
// again inside the outer one. The tests wrap just the command call, so worlds and expectations are
// made with memory available.
class NoMemory {
public:
    NoMemory() { g_fail_nothrow_new = true; }
    ~NoMemory() { g_fail_nothrow_new = false; }
    // Destroying a copy would clear the flag while the original guard is still in scope.
    NoMemory(const NoMemory&) = delete;
    NoMemory& operator=(const NoMemory&) = delete;
};

TEST(OutOfMemory, RenderCommandReportsItInsteadOfThrowing) {
    PF_InData in_data{};
    PF_ParamDef layer{};
    PF_ParamDef* params[kParamCount + 1] = {&layer};
    World output(4, 4, PixelDepth::k8);
    PF_Err err = PF_Err_NONE;
    {
        NoMemory no_memory;
        err = RenderCommand(&in_data, params, output.def());
    }
    EXPECT_EQ(err, PF_Err_OUT_OF_MEMORY);
}

// Each call spoils one argument and keeps the others valid, so the refusal can be traced to it.
// `no_layer` is a real array of null entries, which tells a missing layer record apart from a
// missing array.
TEST(OutOfMemory, RenderCommandRefusesMissingRecords) {
    PF_InData in_data{};
    PF_ParamDef layer{};
    PF_ParamDef* params[kParamCount + 1] = {&layer};
    PF_ParamDef* no_layer[kParamCount + 1] = {};
    World output(4, 4, PixelDepth::k8);
    EXPECT_EQ(RenderCommand(nullptr, params, output.def()), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(RenderCommand(&in_data, nullptr, output.def()), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(RenderCommand(&in_data, no_layer, output.def()), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(RenderCommand(&in_data, params, nullptr), PF_Err_BAD_CALLBACK_PARAM);
}

// A minimal host side for calling the smart commands directly: it counts
// what the effect checks out and in.
struct Calls {
    int layer = 0;
    int layer_pixels_out = 0;
    int layer_pixels_in = 0;
    int output = 0;
    int params_out = 0;
    int params_in = 0;
};
Calls g_calls;
// Not owned: the smart render test points these at its own local worlds before the call, and the
// callbacks dereference them unchecked.
World* g_input = nullptr;
World* g_output = nullptr;

PF_Err CheckoutLayer(PF_ProgPtr, PF_ParamIndex, A_long, const PF_RenderRequest* req, A_long, A_long,
                     A_u_long, PF_CheckoutResult* result) {
    ++g_calls.layer;
    // Grants the request as it stands, without clipping it to the layer, so any clipping in the
    // pre-render's result is the effect's own.
    result->result_rect = req->rect;
    return PF_Err_NONE;
}
PF_Err CheckoutLayerPixels(PF_ProgPtr, A_long, PF_EffectWorld** pixels) {
    ++g_calls.layer_pixels_out;
    *pixels = g_input->def();
    return PF_Err_NONE;
}
PF_Err CheckinLayerPixels(PF_ProgPtr, A_long) {
    ++g_calls.layer_pixels_in;
    return PF_Err_NONE;
}
PF_Err CheckoutOutput(PF_ProgPtr, PF_EffectWorld** output) {
    ++g_calls.output;
    *output = g_output->def();
    return PF_Err_NONE;
}
PF_Err CheckoutParam(PF_ProgPtr, PF_ParamIndex, A_long, A_long, A_u_long, PF_ParamDef*) {
    ++g_calls.params_out;
    return PF_Err_NONE;
}
PF_Err CheckinParam(PF_ProgPtr, PF_ParamDef*) {
    ++g_calls.params_in;
    return PF_Err_NONE;
}

PF_InData SmartInData() {
    PF_InData in_data{};
    in_data.inter.checkout_param = &CheckoutParam;
    in_data.inter.checkin_param = &CheckinParam;
    in_data.width = 16;
    in_data.height = 8;
    in_data.downsample_x = PF_RationalScale{1, 1};
    in_data.downsample_y = PF_RationalScale{1, 1};
    in_data.time_step = 1;
    in_data.time_scale = 30;
    return in_data;
}

TEST(OutOfMemory, PreRenderGoesOnWithoutItsData) {
    // The counters are global and outlive a test, so each test that reads them starts them from
    // zero.
    g_calls = Calls{};
    PF_InData in_data = SmartInData();
    PF_PreRenderInput input{};
    input.output_request.rect = PF_LRect{2, 1, 30, 5};
    PF_PreRenderOutput output{};
    PF_PreRenderCallbacks callbacks{};
    callbacks.checkout_layer = &CheckoutLayer;
    PF_PreRenderExtra extra{&input, &output, &callbacks};
    PF_Err err = PF_Err_NONE;
    {
        NoMemory no_memory;
        err = SmartPreRender(&in_data, &extra);
    }
    EXPECT_EQ(err, PF_Err_NONE);
    EXPECT_EQ(g_calls.layer, 1);
    EXPECT_EQ(output.pre_render_data, nullptr);
    EXPECT_EQ(output.delete_pre_render_data_func, nullptr);
    // The request {2, 1, 30, 5} was granted whole, so right comes down from 30 to the layer's
    // width of 16, while bottom 5 lies within the height of 8 and stays.
    EXPECT_EQ(output.result_rect.right, 16);
    EXPECT_EQ(output.result_rect.bottom, 5);
}

TEST(OutOfMemory, SmartRenderGivesEverythingBackAndReports512) {
    g_calls = Calls{};
    World input(16, 8, PixelDepth::k8);
    World output(16, 8, PixelDepth::k8);
    output.FillSentinel();
    g_input = &input;
    g_output = &output;
    PF_InData in_data = SmartInData();
    // Made by hand instead of by SmartPreRender, so the smart render has its data and what fails
    // is an allocation of its own.
    InputResultRect rect{0, 0, 16, 8};
    PF_SmartRenderInput smart_input{};
    smart_input.output_request.rect = PF_LRect{0, 0, 16, 8};
    smart_input.pre_render_data = &rect;
    PF_SmartRenderCallbacks callbacks{&CheckoutLayerPixels, &CheckinLayerPixels, &CheckoutOutput};
    PF_SmartRenderExtra extra{&smart_input, &callbacks};
    PF_Err err = PF_Err_NONE;
    {
        NoMemory no_memory;
        err = SmartRender(&in_data, &extra);
    }
    EXPECT_EQ(err, PF_Err_INTERNAL_STRUCT_DAMAGED);
    // Checkouts must really have happened before the failure; otherwise equal counts of zero would
    // pass as everything given back. The output has no check-in callback, so it is counted one
    // way.
    EXPECT_EQ(g_calls.layer_pixels_out, 1);
    EXPECT_EQ(g_calls.layer_pixels_in, 1);
    EXPECT_EQ(g_calls.output, 1);
    EXPECT_EQ(g_calls.params_out, kParamCount - 1);
    EXPECT_EQ(g_calls.params_in, kParamCount - 1);
    EXPECT_EQ(output.CountSentinels(), 16 * 8) << "nothing is rendered";
}

}  // namespace
