/*
 * Builds hosts in two stages and makes the picture and job that tests render. The size overloads
 * only fill in HostOptions or pass the size on, so loading happens in one place, and starting
 * comes after it. The caller owns each host through the returned pointer.
 */
#include "test_host.h"

namespace test_support {

using vexa::host::Host;
using vexa::host::HostOptions;
using vexa::host::PixelDepth;
using vexa::host::World;

std::unique_ptr<Host> LoadedHost(const HostOptions& options) {
    auto host = std::make_unique<Host>(options);
    host->Load(TESSEL_MODULE_PATH);
    return host;
}

std::unique_ptr<Host> LoadedHost(A_long layer_width, A_long layer_height) {
    HostOptions options;
    options.layerWidth = layer_width;
    options.layerHeight = layer_height;
    return LoadedHost(options);
}

std::unique_ptr<Host> StartedHost(const HostOptions& options) {
    auto host = LoadedHost(options);
    host->Start();
    return host;
}

std::unique_ptr<Host> StartedHost(A_long layer_width, A_long layer_height) {
    auto host = LoadedHost(layer_width, layer_height);
    host->Start();
    return host;
}

World PatternLayer(A_long width, A_long height, PixelDepth depth) {
    World layer(width, height, depth);
    for (A_long y = 0; y < height; ++y) {
        for (A_long x = 0; x < width; ++x) {
            PF_PixelFloat p;
            // The remainder runs from 0 to 10, giving alpha in tenths: (0, 0) gives 0, and (3, 0)
            // gives 21 % 11 = 10, which is 1.0.
            p.alpha = static_cast<float>((x * 7 + y * 3) % 11) / 10.0f;
            p.red = static_cast<float>(x % 17) / 16.0f;
            p.green = static_cast<float>(y % 13) / 12.0f;
            p.blue = static_cast<float>((x + 2 * y) % 5) / 4.0f;
            if (depth == PixelDepth::kFloat) {
                // Red is stretched to -0.25..1.25 and blue to 0..2, which only float pixels can
                // hold unclipped.
                p.red = p.red * 1.5f - 0.25f;
                p.blue = p.blue * 2.0f;
            }
            layer.SetPixel(x, y, p);
        }
    }
    return layer;
}

vexa::host::RenderJob Job(const World& layer) {
    vexa::host::RenderJob job;
    // The job holds a pointer, so the layer must outlive it; a temporary passed here would be gone
    // before the render.
    job.layer = &layer;
    return job;
}

}  // namespace test_support
