// Rendering a frame through the loaded effect, the way a compositing host
// does it: the classic render command over the whole layer, or the smart
// path, where each requested rectangle is pre-rendered, rendered into an
// output world the host hands out, and stitched into the frame.
//
// The caller gives the layer at full resolution. At a downsampling factor the
// host renders a layer of trunc(num * size / den + 0.5) pixels (at least 1)
// and delivers point parameters in those pixels; every other parameter stays
// as stored, for the effect to scale. Threads, progress, cancel and the fault
// switches of the render services are in RenderControlOf(host).
#pragma once

#include <string>
#include <vector>

#include "command_context.h"
#include "host.h"
#include "host_api.h"
#include "world.h"

namespace vexa::host {

struct RenderJob {
    // The input layer at full resolution. Its depth is the render's.
    const World* layer = nullptr;
    PF_RationalScale downsampleX{1, 1};
    PF_RationalScale downsampleY{1, 1};
    // The output_origin of the input record: where the layer handed to the
    // effect starts in the (downsampled) pixels its points are given in.
    A_long outputOriginX = 0;
    A_long outputOriginY = 0;
    // The frame's time in timeScale units; 0 for step or scale takes the
    // host's options.
    A_long currentTime = 0;
    A_long timeStep = 0;
    A_u_long timeScale = 0;
    // Smart render: the rectangles to request, in downsampled layer pixels,
    // sent one after the other (pre-render then render) and stitched. Any
    // set of tiles works; overlapping ones are simply rendered twice. Empty:
    // the whole layer in one request.
    std::vector<PF_LRect> requests;
    // Where the frame goes. Null: RenderOutcome::image, a new world the size
    // of the downsampled layer. Otherwise the caller's world (borrowed ones
    // too), whose pixel (0, 0) is frame pixel (targetX, targetY); the
    // outputs land in it clipped to its bounds, pixels it holds outside
    // every result rectangle stay as they were, and RenderOutcome::image
    // stays empty. With the host's checks off, outputs inside it are
    // rendered there in place.
    World* target = nullptr;
    A_long targetX = 0;
    A_long targetY = 0;
};

struct RenderOutcome {
    // The first error an effect command returned (rendering stops there).
    PF_Err err = PF_Err_NONE;
    // Without a target in the job: the downsampled layer's size and depth.
    // Classic: the output world as the effect left it, pre-filled with the
    // sentinel (with the host's checks on). Smart: each output world
    // (pre-filled likewise) pasted at its result rectangle; outside every
    // result rectangle the frame is transparent.
    World image;
    // Every command sent, in order.
    std::vector<CommandReport> reports;
    // Smart render: per request sent, the result rectangle the pre-render
    // gave; and how the pre-render data went.
    std::vector<PF_LRect> resultRects;
    int preRenderDataMade = 0;
    int preRenderDataDeleted = 0;

    // True when no command left a suite acquired or anything checked out and
    // nothing was misused.
    bool clean() const;
    std::string Problems() const;
    // True when the host ran out of memory in a callback of any command.
    bool host_out_of_memory() const;
};

// trunc(num * size / den + 0.5), at least 1; a zero denominator counts as 1.
A_long DownsampledSize(A_long size, const PF_RationalScale& factor);
// The layer at a downsampling factor, taking the pixel under each new
// pixel's centre. A factor of 1/1 gives an exact copy.
World DownsampleLayer(const World& layer, const PF_RationalScale& downsample_x,
                      const PF_RationalScale& downsample_y);

// PF_Cmd_RENDER with the parameter values at the job's time (position 0 the
// downsampled layer) and an output world of the downsampled size.
RenderOutcome RenderClassic(Host& host, const RenderJob& job);

// PF_Cmd_SMART_PRE_RENDER then PF_Cmd_SMART_RENDER for each request.
RenderOutcome RenderSmart(Host& host, const RenderJob& job);

// One pre-render alone, to see what the effect tells the host. Its
// pre-render data is deleted (through the effect's deleter) before return.
struct PreRenderOutcome {
    PF_Err err = PF_Err_NONE;
    PF_PreRenderOutput output{};  // pre_render_data no longer valid
    bool madePreRenderData = false;
    // The rectangle the effect asked for when it checked out the layer.
    bool layerCheckedOut = false;
    PF_LRect layerRequest{};
    CommandReport report;
};
PreRenderOutcome SmartPreRenderOnly(Host& host, const RenderJob& job, const PF_LRect& request);

}  // namespace vexa::host
