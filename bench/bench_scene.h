// The scene every benchmark renders, so that the bench's table and
// tessel_ab's comparisons time the same work: a gradient layer under the
// effect with antialiasing on, a gap of 2 and a rotation of 30 (everything
// else at its default, "Cell Size" 100), against the peer, OpenImageIO's
// checker with checks as large as the effect's default cells.
#pragma once

#include <OpenImageIO/imagebuf.h>

#include <string>

#include "param_store.h"
#include "world.h"

namespace tessel_bench {

// An opaque layer with smooth gradients and some fine structure, so that
// blend modes see every range of backdrop values.
vexa::host::World GradientLayer(A_long width, A_long height, vexa::host::PixelDepth depth);

// The scene's controls, with the case's geometry and "Blend Mode" choice.
void SetScene(vexa::host::ParamStore& params, const std::string& geometry,
              const std::string& blend);

// The peer's work: `frame` filled with the checker on `threads` threads.
bool FillPeer(OIIO::ImageBuf& frame, int threads);

}  // namespace tessel_bench
