// A stand-in host with the built module in it, and the inputs the tests
// render from.
#pragma once

#include <memory>

#include "host.h"
#include "render.h"
#include "world.h"

namespace test_support {

// The built module loaded into a host with `options`; nothing sent yet.
std::unique_ptr<vexa::host::Host> LoadedHost(const vexa::host::HostOptions& options = {});
std::unique_ptr<vexa::host::Host> LoadedHost(A_long layer_width, A_long layer_height);

// The same, started: global setup, parameter setup and the first UI update.
std::unique_ptr<vexa::host::Host> StartedHost(const vexa::host::HostOptions& options = {});
std::unique_ptr<vexa::host::Host> StartedHost(A_long layer_width, A_long layer_height);

// A layer whose every pixel differs from its neighbours in colour and whose
// alpha runs through 0, 1 and values between. Float layers also carry
// colours outside 0..1.
vexa::host::World PatternLayer(A_long width, A_long height, vexa::host::PixelDepth depth);

// A render of `layer` with everything else as the host does by default.
vexa::host::RenderJob Job(const vexa::host::World& layer);

}  // namespace test_support
