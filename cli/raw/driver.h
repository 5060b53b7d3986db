// What tessel-raw does, as functions, so the program itself only parses
// arguments and reports.
#pragma once

#include <string>

#include "frame_set.h"
#include "host.h"
#include "render.h"

namespace vexa::cli::raw {

// Registration, version, flags, parameter count and About text, one field a
// line, identical on every platform for the same module. Control characters
// in the About text are shown as C escapes (its line break is "\r").
std::string DescribeEffect(host::Host& host);

// Loads the module (`module`, a path) for a layer the size of `layer`, so
// that defaults which follow the layer (the grid's centre) are the ones
// tessel gives it; applies `frame`'s controls the way tessel applies --set;
// renders. `frame.depth`, width and height are taken from `layer`. Throws
// CliError: a module that will not load (kModule), a control or value that
// is refused (kUsage), a command the effect fails (kRender).
host::RenderOutcome RenderFrameOn(const std::string& module, const FrameDef& frame,
                                  const host::World& layer);

// The same on the test layer of the frame's size and depth.
host::RenderOutcome RenderFrame(const std::string& module, const FrameDef& frame);

// Empty when the render succeeded, wrote every pixel and left nothing
// checked out or acquired; otherwise what went wrong, for people.
std::string RenderFailure(const host::RenderOutcome& outcome);

}  // namespace vexa::cli::raw
