#include "test_layer.h"

#include <algorithm>
#include <cmath>

namespace vexa::cli {
namespace {

// Fully saturated hue at h in 0..1 (red, yellow, green, cyan, blue, magenta).
Rgba Hue(double h) {
    const double k = h * 6.0;
    const auto channel = [&](double offset) {
        const double d = std::fmod(k + offset, 6.0);
        return 1.0 - std::clamp(std::min(d, 4.0 - d), 0.0, 1.0);
    };
    return Rgba{channel(5.0), channel(3.0), channel(1.0), 1.0};
}

bool InCircle(double u, double v, double cu, double cv, double r, double aspect) {
    const double du = (u - cu) * aspect;
    const double dv = v - cv;
    return du * du + dv * dv <= r * r;
}

constexpr double kAspect = 16.0 / 9.0;  // circles stay round on a 16:9 layer

}  // namespace

Rgba SwatchLayerPixel(double u, double v) {
    Rgba p = v < 0.5 ? Hue(u) : Rgba{u, u, u, 1.0};
    // Shapes: an orange disc, a teal square, a white bar.
    if (InCircle(u, v, 0.22, 0.5, 0.16, kAspect)) p = Rgba{1.0, 0.55, 0.1, 1.0};
    if (u > 0.42 && u < 0.58 && v > 0.22 && v < 0.5) p = Rgba{0.1, 0.6, 0.6, 1.0};
    if (u > 0.1 && u < 0.9 && v > 0.46 && v < 0.54) p = Rgba{0.95, 0.95, 0.95, 1.0};
    // Partial alpha: the bottom band fades from opaque on the left to clear
    // on the right; the right-hand disc is half transparent with a hole.
    if (v > 0.82) p.alpha = 1.0 - u;
    if (InCircle(u, v, 0.78, 0.5, 0.2, kAspect)) p.alpha = 0.5;
    if (InCircle(u, v, 0.78, 0.5, 0.08, kAspect)) p = Rgba{0.0, 0.0, 0.0, 0.0};
    return p;
}

World MakeSwatchLayer(int width, int height, PixelDepth depth) {
    World picture(width, height, depth);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            picture.Set(x, y, SwatchLayerPixel((x + 0.5) / width, (y + 0.5) / height));
        }
    }
    return picture;
}

}  // namespace vexa::cli
