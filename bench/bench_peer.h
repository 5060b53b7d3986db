// The peer every speed program sets the effect against: OpenImageIO's
// checker filling a 4-channel frame, with checks as large as the effect's
// default cells (kPeerCheckSize).
#pragma once

#include <OpenImageIO/imagebuf.h>

namespace tessel_bench {

// `frame` filled with the checker on `threads` threads; false when the
// checker fails (the frame's error says why).
bool FillPeer(OIIO::ImageBuf& frame, int threads);

}  // namespace tessel_bench
