#include "landscape_layer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vexa::cli {
namespace {

constexpr double kAspect = 16.0 / 9.0;  // round sun on a 16:9 layer
constexpr double kHorizon = 0.62;       // where the lake meets the hills
constexpr double kPi = 3.14159265358979323846;

struct Colour {
    double r, g, b;
};

Colour Mix(const Colour& a, const Colour& b, double t) {
    return Colour{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Colour Scale(const Colour& c, double k) { return Colour{c.r * k, c.g * k, c.b * k}; }

// A repeatable pseudo-random value in 0..1 for a lattice point.
double Hash(std::int64_t x, std::int64_t y) {
    std::uint64_t h =
        std::uint64_t(x) * 0x9E3779B97F4A7C15ull ^ std::uint64_t(y) * 0xC2B2AE3D27D4EB4Full;
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 29;
    return double(h >> 11) / double(1ull << 53);
}

// Smooth value noise in 0..1.
double Noise(double x, double y) {
    const double fx = std::floor(x);
    const double fy = std::floor(y);
    const auto ix = std::int64_t(fx);
    const auto iy = std::int64_t(fy);
    const auto smooth = [](double t) { return t * t * (3.0 - 2.0 * t); };
    const double tx = smooth(x - fx);
    const double ty = smooth(y - fy);
    const double top = Hash(ix, iy) + (Hash(ix + 1, iy) - Hash(ix, iy)) * tx;
    const double bottom = Hash(ix, iy + 1) + (Hash(ix + 1, iy + 1) - Hash(ix, iy + 1)) * tx;
    return top + (bottom - top) * ty;
}

// Noise at several scales, each half the size and weight of the last.
double Fractal(double x, double y, int octaves) {
    double sum = 0.0;
    double weight = 0.5;
    double total = 0.0;
    for (int i = 0; i < octaves; ++i) {
        sum += Noise(x, y) * weight;
        total += weight;
        x *= 2.0;
        y *= 2.0;
        weight *= 0.5;
    }
    return sum / total;
}

Colour Sky(double u, double v) {
    const Colour zenith{0.10, 0.22, 0.50};
    const Colour low{0.98, 0.70, 0.46};
    Colour sky = Mix(zenith, low, std::pow(std::clamp(v / kHorizon, 0.0, 1.0), 1.6));
    // The sun and its glow.
    const double du = (u - 0.72) * kAspect;
    const double dv = v - 0.40;
    const double d2 = du * du + dv * dv;
    const double glow = std::exp(-d2 / 0.02);
    sky = Mix(sky, Colour{1.0, 0.86, 0.62}, 0.7 * glow);
    if (d2 < 0.05 * 0.05) sky = Colour{1.0, 0.96, 0.84};
    // Thin clouds, thicker away from the horizon.
    const double cloud = std::clamp((Fractal(u * 6.0, v * 14.0, 5) - 0.52) * 3.0, 0.0, 1.0);
    return Mix(sky, Colour{0.98, 0.88, 0.84}, cloud * (1.0 - v / kHorizon) * 0.8);
}

double Ridge(double u, double base, double height, double seed) {
    return base - height * (0.55 * std::sin(u * 2.0 * kPi * 1.3 + seed) +
                            0.3 * std::sin(u * 2.0 * kPi * 3.1 + 2.0 * seed) +
                            0.15 * (Fractal(u * 20.0, seed, 4) * 2.0 - 1.0));
}

// What stands above the lake at (u, v), the lake's own mirror included.
Colour Land(double u, double v) {
    Colour c = Sky(u, v);
    const double far = Ridge(u, 0.50, 0.07, 1.7);
    if (v > far) {
        // Haze: far hills fade into the sky's colour near their foot.
        const Colour hill{0.36, 0.38, 0.58};
        c = Mix(hill, Sky(u, kHorizon - 0.02), 0.45 * std::clamp((v - far) / 0.12, 0.0, 1.0));
    }
    const double near = Ridge(u, 0.58, 0.05, 4.2);
    if (v > near) {
        const double texture = Fractal(u * 60.0, v * 60.0, 4);
        c = Scale(Mix(Colour{0.16, 0.30, 0.18}, Colour{0.30, 0.42, 0.20}, texture),
                  0.8 + 0.4 * (v - near) / 0.1);
    }
    return c;
}

}  // namespace

Rgba LandscapePixel(double u, double v) {
    Colour c;
    if (v < kHorizon) {
        c = Land(u, v);
    } else {
        // The lake mirrors what is above it, rippled and darker; a shore of
        // grass closes the picture.
        const double ripple = 0.004 * std::sin(v * 400.0 + Fractal(u * 8.0, v * 40.0, 3) * 6.0);
        c = Scale(Mix(Land(u + ripple, 2.0 * kHorizon - v), Colour{0.10, 0.20, 0.30}, 0.35), 0.85);
        const double shore = 0.90 + 0.02 * std::sin(u * 9.0) + 0.02 * Fractal(u * 30.0, 3.0, 3);
        if (v > shore) {
            const double blade = Fractal(u * 220.0, v * 30.0, 3);
            c = Mix(Colour{0.08, 0.16, 0.06}, Colour{0.30, 0.45, 0.14}, blade);
        }
    }
    // Grain, as film or a sensor gives.
    const double grain = (Hash(std::int64_t(u * 1.0e4), std::int64_t(v * 1.0e4)) - 0.5) * 0.03;
    const auto channel = [&](double x) { return std::clamp(x + grain, 0.0, 1.0); };
    return Rgba{channel(c.r), channel(c.g), channel(c.b), 1.0};
}

World MakeLandscapeLayer(int width, int height, PixelDepth depth) {
    World picture(width, height, depth);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            picture.Set(x, y, LandscapePixel((x + 0.5) / width, (y + 0.5) / height));
        }
    }
    return picture;
}

}  // namespace vexa::cli
