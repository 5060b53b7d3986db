// What the two render paths share inside the host.
#pragma once

#include <functional>

#include "host_api.h"
#include "render.h"

namespace vexa::host::detail {

// Throws HostError for a job that cannot be rendered.
void CheckJob(const RenderJob& job);

// Sets the input record for one of the job's commands: layer size,
// downsampling, time, and for the classic render the output origin. The job
// must outlive the returned function.
std::function<void(PF_InData&)> FrameInput(const RenderJob& job, bool with_origin);

}  // namespace vexa::host::detail
