#include "render_memory.h"

#include <string>

#include "frame_render.h"
#include "size_limits.h"

namespace vexa::cli {

double RenderPeakBytes(long long width, long long height, PixelDepth depth,
                       const Downsample& downsample) {
    const double pixelBytes = double(BytesPerPixel(depth));
    const LayerSize frame = DownsampledSize(width, height, downsample);
    const double frameBytes = double(frame.width) * double(frame.height) * pixelBytes;
    // Any factor but 1/1 has the host make its own layer, even one that
    // rounds to the same size.
    const bool copied =
        downsample.x.num != downsample.x.den || downsample.y.num != downsample.y.den;
    // The widest file form is float RGBA. OpenEXR, the format that keeps the
    // most, compresses blocks of 16 rows, two blocks for each core, holding
    // each both as given and compressed.
    constexpr double kFileRowBytesPerPixel = 16.0;
    constexpr double kWriterRowsPerCore = 2 * 16 * 2;
    const double writerBytes = double(kWriteBandBytes) + double(Cores()) * kWriterRowsPerCore *
                                                             double(frame.width) *
                                                             kFileRowBytesPerPixel;
    return double(width) * double(height) * pixelBytes + frameBytes * (copied ? 2.0 : 1.0) +
           writerBytes;
}

void CheckRenderMemory(long long width, long long height, PixelDepth depth,
                       const Downsample& downsample) {
    CheckMemory(RenderPeakBytes(width, height, depth, downsample),
                "a " + std::to_string(width) + "x" + std::to_string(height) + " " +
                    std::to_string(int(depth)) + "-bit render");
}

}  // namespace vexa::cli
