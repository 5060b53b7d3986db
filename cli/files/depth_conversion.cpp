/*
 * ConvertDepth builds a new World pixel by pixel, sending each stored channel through Rescale when
 * both depths are integer, and the whole pixel through Get and Set when either is float.
 */
#include "depth_conversion.h"

#include <algorithm>

namespace vexa::cli {

std::uint32_t Rescale(std::uint32_t value, std::uint32_t from, std::uint32_t to) {
    const std::uint64_t v = std::min(value, from);
    // Adding `from` before dividing by twice `from` rounds to nearest: 128 from 255 to 65535 gives
    // 16777215 / 510 = 32896. `from` must not be 0.
    return static_cast<std::uint32_t>((2 * v * to + from) / (2 * std::uint64_t(from)));
}

World ConvertDepth(const World& source, PixelDepth depth) {
    if (source.depth() == depth) return source.Copy();
    World out(source.width(), source.height(), depth);
    const bool intIn = source.depth() != PixelDepth::kFloat;
    const bool intOut = depth != PixelDepth::kFloat;
    for (int y = 0; y < source.height(); ++y) {
        for (int x = 0; x < source.width(); ++x) {
            if (intIn && intOut) {
                const auto from = std::uint32_t(host::FullScale(source.depth()));
                const auto to = std::uint32_t(host::FullScale(depth));
                for (int c = 0; c < 4; ++c) {
                    const auto stored = std::uint32_t(source.Channel(x, y, c));
                    out.SetChannel(x, y, c, Rescale(stored, from, to));
                }
            } else {
                out.Set(x, y, source.Get(x, y));
            }
        }
    }
    return out;
}

}  // namespace vexa::cli
