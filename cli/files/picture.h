// An image in the form the host's worlds hold it: straight (not
// premultiplied) colour, channels alpha, red, green, blue, at one of the
// three pixel depths. 8-bit full scale is 255, 16-bit full scale is 32768
// (the host's 15-bit-plus-one format), float full scale is 1.0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vexa::cli {

enum class Depth : int { k8 = 8, k16 = 16, k32 = 32 };

constexpr int kFullScale8 = 255;
constexpr int kFullScale16 = 32768;

std::size_t BytesPerPixel(Depth depth);

// Four straight channels as reals, 1.0 = full scale.
struct Rgba {
    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;
    double alpha = 0.0;
};

class Picture {
public:
    Picture() = default;
    Picture(int width, int height, Depth depth);

    int width() const { return width_; }
    int height() const { return height_; }
    Depth depth() const { return depth_; }
    std::size_t rowBytes() const { return std::size_t(width_) * BytesPerPixel(depth_); }

    unsigned char* Row(int y) { return bytes_.data() + std::size_t(y) * rowBytes(); }
    const unsigned char* Row(int y) const { return bytes_.data() + std::size_t(y) * rowBytes(); }

    // Channel c (0 alpha, 1 red, 2 green, 3 blue) of pixel (x, y) in the
    // picture's own units: 0..255, 0..32768 or a float.
    double Channel(int x, int y, int c) const;
    void SetChannel(int x, int y, int c, double stored);

    // The pixel as reals (stored value over full scale) and back; writing
    // clamps integer depths to 0..1 and rounds to the nearest step.
    Rgba Get(int x, int y) const;
    void Set(int x, int y, const Rgba& value);

    // The pixels of rectangle (left, top) size w × h as a new picture.
    Picture Crop(int left, int top, int w, int h) const;
    // Copies `source` so that its (0, 0) lands on (left, top).
    void Paste(const Picture& source, int left, int top);

    bool operator==(const Picture& other) const;

private:
    int width_ = 0;
    int height_ = 0;
    Depth depth_ = Depth::k8;
    std::vector<unsigned char> bytes_;
};

// Whole-number rescaling between full scales, rounding to nearest with
// halves going up: round(value × to ÷ from), done in integers so that no
// rounding of a quotient can tip a result. Values above `from` are clamped.
std::uint32_t Rescale(std::uint32_t value, std::uint32_t from, std::uint32_t to);

// A picture converted to another depth through the same rules.
Picture ConvertDepth(const Picture& source, Depth depth);

}  // namespace vexa::cli
