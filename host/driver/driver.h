// What tessel-raw does, as functions over a loaded Host, so the program
// itself only parses arguments and reports.
#pragma once

#include <string>

#include "frame_set.h"
#include "host.h"
#include "render.h"

namespace vexa::host::driver {

// Registration, version, flags, parameter count and About text, one field a
// line, identical on every platform for the same module. Control characters
// in the About text are shown as C escapes (its line break is "\r").
std::string DescribeEffect(Host& host);

// Resets the controls to their defaults, applies `frame`'s controls and
// renders it on the test layer. Throws HostError when a control is refused.
RenderOutcome RenderFrame(Host& host, const FrameDef& frame);

// The same with a given layer instead of the test layer; `frame.depth`,
// width and height are taken from it.
RenderOutcome RenderFrameOn(Host& host, const FrameDef& frame, const World& layer);

// Empty when the render succeeded, wrote every pixel and left nothing
// checked out or acquired; otherwise what went wrong, for people.
std::string RenderFailure(const RenderOutcome& outcome);

}  // namespace vexa::host::driver
