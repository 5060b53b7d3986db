/*
 * Fills the caller's frame with an opaque red and blue checker through OpenImageIO, handing back
 * the library's own success flag.
 */
#include "bench_peer.h"

#include <OpenImageIO/imagebufalgo.h>

#include "bench_frame.h"

namespace tessel_bench {

bool FillPeer(OIIO::ImageBuf& frame, int threads) {
    const float color1[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    const float color2[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    return OIIO::ImageBufAlgo::checker(frame, kPeerCheckSize, kPeerCheckSize, 1, color1, color2, 0,
                                       0, 0, {}, threads);
}

}  // namespace tessel_bench
