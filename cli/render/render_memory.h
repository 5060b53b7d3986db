// The memory a render takes, refused up front when this process cannot have
// it (size_limits.h says how much it can).
#pragma once

#include "image.h"
#include "option_syntax.h"

namespace vexa::cli {

// The memory a render of a width × height layer at `depth` holds at its
// peak: the layer, which the effect reads in place, and the frame it renders
// into, which is then written out a band at a time beside the image
// writer's own rows. Downsampled, the frame is smaller and the host's
// downsampled copy of the layer, as large as the frame, comes beside it.
// Measured at full resolution: 1.8 to 2.0 layer sizes above the program
// itself, at every depth (docs/performance.md).
double RenderPeakBytes(long long width, long long height, PixelDepth depth,
                       const Downsample& downsample = Downsample());

// CheckMemory for RenderPeakBytes.
void CheckRenderMemory(long long width, long long height, PixelDepth depth,
                       const Downsample& downsample = Downsample());

}  // namespace vexa::cli
