// Per-host settings, observations and fault switches of the render services:
// the iterate suites, the world suite and the smart-render callbacks. One per
// Host: `RenderControlOf(host)`. Set it up before rendering; the iterate reads
// it from its worker threads.
#pragma once

#include <atomic>
#include <functional>

#include "host.h"
#include "host_api.h"

namespace vexa::host {

struct RenderControl {
    // Threads per iterate call; 0 (the default) uses every core.
    std::atomic<int> threads{0};
    // Progress of each iterate, from its base to its final value (the
    // destination's height when the effect asks so), in increasing steps as
    // rows finish; never called on two threads at once. Set before rendering.
    std::function<void(A_long current, A_long final)> progress;
    // Set to stop iterates at the next row: they return PF_Interrupt_CANCEL.
    std::atomic<bool> cancel{false};

    // checkout_layer hands out the whole layer, whatever the request, as a
    // host may when it has the layer at hand.
    std::atomic<bool> checkoutWholeLayer{false};

    // Fault injection. A non-zero code makes the callback fail with it.
    std::atomic<PF_Err> failCheckoutLayer{PF_Err_NONE};
    std::atomic<PF_Err> failCheckoutLayerPixels{PF_Err_NONE};
    std::atomic<PF_Err> failCheckoutOutput{PF_Err_NONE};
    // checkout_output answers success without a world.
    std::atomic<bool> outputWithoutWorld{false};
    // PF_GetPixelFormat answers an error and leaves the format as it was.
    std::atomic<bool> failPixelFormat{false};

    // Observations.
    std::atomic<int> iterateCalls{0};
    std::atomic<int> lastIterateThreads{0};  // threads the last iterate ran on
};

inline RenderControl& RenderControlOf(Host& host) { return host.Component<RenderControl>(); }

}  // namespace vexa::host
