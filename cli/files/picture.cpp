/*
 * Keeps an image as one zero-filled byte vector, rows packed without padding, and reads, writes,
 * copies and converts its pixels. Channel and SetChannel move single samples in stored units; Get
 * and Set build on them, scaling by the depth's full scale. Crop and Paste copy runs of bytes
 * instead, so samples pass through unrounded. Coordinates are taken as given: callers must keep
 * them inside the picture.
 */
#include "picture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vexa::cli {

std::size_t BytesPerPixel(Depth depth) {
    switch (depth) {
        case Depth::k8: return 4;
        case Depth::k16: return 8;
        case Depth::k32: return 16;
    }
    return 4;
}

Picture::Picture(int width, int height, Depth depth)
    : width_(width), height_(height), depth_(depth),
      bytes_(std::size_t(width) * std::size_t(height) * BytesPerPixel(depth), 0) {}

double Picture::Channel(int x, int y, int c) const {
    const unsigned char* row = Row(y);
    switch (depth_) {
        case Depth::k8: return row[std::size_t(x) * 4 + std::size_t(c)];
        case Depth::k16: {
            std::uint16_t v;
            // Samples sit in a byte vector, so memcpy copies them out; reading through a cast
            // pointer would break the aliasing rules.
            std::memcpy(&v, row + (std::size_t(x) * 4 + std::size_t(c)) * 2, sizeof v);
            return v;
        }
        case Depth::k32: {
            float v;
            std::memcpy(&v, row + (std::size_t(x) * 4 + std::size_t(c)) * 4, sizeof v);
            return v;
        }
    }
    return 0.0;
}

// The cast to an integer depth drops any fraction and needs a value within the type's range; Set
// meets this by running Quantise first.
void Picture::SetChannel(int x, int y, int c, double stored) {
    unsigned char* row = Row(y);
    switch (depth_) {
        case Depth::k8:
            row[std::size_t(x) * 4 + std::size_t(c)] = static_cast<unsigned char>(stored);
            return;
        case Depth::k16: {
            const auto v = static_cast<std::uint16_t>(stored);
            std::memcpy(row + (std::size_t(x) * 4 + std::size_t(c)) * 2, &v, sizeof v);
            return;
        }
        case Depth::k32: {
            const auto v = static_cast<float>(stored);
            std::memcpy(row + (std::size_t(x) * 4 + std::size_t(c)) * 4, &v, sizeof v);
            return;
        }
    }
}

namespace {

double FullScale(Depth depth) {
    switch (depth) {
        case Depth::k8: return kFullScale8;
        case Depth::k16: return kFullScale16;
        case Depth::k32: return 1.0;
    }
    return 1.0;
}

double Quantise(double value, Depth depth) {
    // Float keeps values below 0 or above 1, and NaN, as they are.
    if (depth == Depth::k32) return value;
    // NaN has no integer value; it becomes 0, as in the module.
    if (std::isnan(value)) return 0.0;
    const double clamped = std::clamp(value, 0.0, 1.0);
    // Adding a half before the floor rounds to nearest: 0.5 at 8 bits is 127.5, stored as 128.
    return std::floor(clamped * FullScale(depth) + 0.5);
}

}  // namespace

Rgba Picture::Get(int x, int y) const {
    const double scale = FullScale(depth_);
    return Rgba{Channel(x, y, 1) / scale, Channel(x, y, 2) / scale, Channel(x, y, 3) / scale,
                Channel(x, y, 0) / scale};
}

void Picture::Set(int x, int y, const Rgba& value) {
    SetChannel(x, y, 0, Quantise(value.alpha, depth_));
    SetChannel(x, y, 1, Quantise(value.red, depth_));
    SetChannel(x, y, 2, Quantise(value.green, depth_));
    SetChannel(x, y, 3, Quantise(value.blue, depth_));
}

Picture Picture::Crop(int left, int top, int w, int h) const {
    Picture out(w, h, depth_);
    const std::size_t pixel = BytesPerPixel(depth_);
    for (int y = 0; y < h; ++y) {
        std::memcpy(out.Row(y), Row(top + y) + std::size_t(left) * pixel, std::size_t(w) * pixel);
    }
    return out;
}

// The offset comes from this picture's depth and the length from the source's, so both must share
// one depth, and the source must fit at (left, top).
void Picture::Paste(const Picture& source, int left, int top) {
    const std::size_t pixel = BytesPerPixel(depth_);
    for (int y = 0; y < source.height(); ++y) {
        std::memcpy(Row(top + y) + std::size_t(left) * pixel, source.Row(y), source.rowBytes());
    }
}

// Float samples are compared by their bits: 0.0 and -0.0 differ, while a NaN equals an identical
// NaN.
bool Picture::operator==(const Picture& other) const {
    return width_ == other.width_ && height_ == other.height_ && depth_ == other.depth_ &&
           bytes_ == other.bytes_;
}

std::uint32_t Rescale(std::uint32_t value, std::uint32_t from, std::uint32_t to) {
    const std::uint64_t v = std::min(value, from);
    // The added `from` is one half once divided by twice `from`, which must not be 0. Taking 128
    // from 255 to 32768 gives 8388863 / 510, so 16448.
    return static_cast<std::uint32_t>((2 * v * to + from) / (2 * std::uint64_t(from)));
}

Picture ConvertDepth(const Picture& source, Depth depth) {
    if (source.depth() == depth) return source;
    Picture out(source.width(), source.height(), depth);
    const bool intIn = source.depth() != Depth::k32;
    const bool intOut = depth != Depth::k32;
    for (int y = 0; y < source.height(); ++y) {
        for (int x = 0; x < source.width(); ++x) {
            // Two integer depths convert without passing through a fraction; with float on either
            // side, Get and Set do the work, and going to integers clamps.
            if (intIn && intOut) {
                const auto from = std::uint32_t(FullScale(source.depth()));
                const auto to = std::uint32_t(FullScale(depth));
                for (int c = 0; c < 4; ++c) {
                    out.SetChannel(x, y, c, Rescale(std::uint32_t(source.Channel(x, y, c)), from, to));
                }
            } else {
                out.Set(x, y, source.Get(x, y));
            }
        }
    }
    return out;
}

}  // namespace vexa::cli
