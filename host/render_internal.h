// What the two render paths share inside the host.
#pragma once

#include <functional>

#include "host_api.h"
#include "render.h"

namespace vexa::host::detail {

// Throws HostError for a job that cannot be rendered.
void CheckJob(const RenderJob& job);

// The layer the effect is handed: with the host's checks off and no
// downsampling, the job's own layer, read in place; otherwise the host's
// downsampled copy, kept in `own`.
const World& FrameLayer(const Host& host, const RenderJob& job, World& own);

// Sets the input record for one of the job's commands: layer size,
// downsampling, time and the output origin. The job must outlive the
// returned function.
std::function<void(PF_InData&)> FrameInput(const RenderJob& job);

}  // namespace vexa::host::detail
