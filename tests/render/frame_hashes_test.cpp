// Every rendered byte, pinned: 1512 frames (each geometry, each "Blend Mode"
// choice, each depth, six ways of setting up and rendering) hashed and
// compared with the hashes in frame_hashes.txt. The render code takes many
// shortcuts that must give exactly the bytes of the plain per-pixel chain;
// this is where a shortcut that is off by one bit in one pixel of one mode
// shows. The frames are large enough for the 8-bit tables and cross many
// cells per row; the half-resolution and tiled ones are small enough that
// they render without the tables.
//
// After a change that is meant to alter the image, write the file again:
//   TESSEL_WRITE_FRAME_HASHES=1 build/tests/render/render_tests
//       --gtest_filter=FrameHashes.*
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "control_values.h"
#include "render_test_support.h"

namespace render_test {
namespace {

using vexa::host::DepthName;
using vexa::host::ParamStore;
using vexa::host::RenderClassic;
using vexa::host::RenderSmart;

constexpr A_long kWidth = 320;  // 69120 pixels: the 8-bit tables are worth making
constexpr A_long kHeight = 216;

// An opaque-to-clear layer: alpha in bands of 0, 255 and values between;
// colours on different slopes so no two channels match. Float layers also
// hold values above 1 and below 0, infinities and NaN.
World HashLayer(PixelDepth depth) {
    World layer(kWidth, kHeight, depth);
    for (A_long y = 0; y < kHeight; ++y) {
        for (A_long x = 0; x < kWidth; ++x) {
            const int band = (x / 9 + y / 7) % 4;
            const int a = band == 0 ? 0 : band == 1 ? 255 : (x * 11 + y * 17) & 255;
            const int r = (x * 7 + y * 3) & 255;
            const int g = (x * y + 40) & 255;
            const int b = (255 - x * 5 + y) & 255;
            if (depth == PixelDepth::kFloat) {
                PF_PixelFloat p{a / 255.0f, r / 255.0f, g / 255.0f, b / 255.0f};
                if ((x + y) % 13 == 0) p.red *= 1.75f;
                if ((x * y) % 17 == 5) p.green -= 0.5f;
                if ((x * 3 + y) % 97 == 0) p.blue = std::numeric_limits<float>::quiet_NaN();
                if ((x + y * 5) % 89 == 0) p.alpha = std::numeric_limits<float>::infinity();
                if ((x * 7 + y) % 83 == 0) p.red = -std::numeric_limits<float>::infinity();
                if ((x + 3 * y) % 101 == 0) p.alpha = -0.25f;
                layer.At<PF_PixelFloat>(x, y) = p;
            } else if (depth == PixelDepth::k16) {
                // 0..32768 with values between the 8-bit steps.
                const auto wide = [](int v, int extra) {
                    return static_cast<A_u_short>(v * 128 + (v == 255 ? 128 : extra & 127));
                };
                layer.At<PF_Pixel16>(x, y) =
                    PF_Pixel16{wide(a, x + y), wide(r, x * 3), wide(g, y * 5), wide(b, x ^ y)};
            } else {
                layer.At<PF_Pixel>(x, y) =
                    PF_Pixel{static_cast<A_u_char>(a), static_cast<A_u_char>(r),
                             static_cast<A_u_char>(g), static_cast<A_u_char>(b)};
            }
        }
    }
    return layer;
}

// Six ways to set up and render a frame: controls off their defaults in
// different directions, each render path, whole, banded and tiled, at full
// and half resolution.
struct RenderSetup {
    const char* name;
    std::function<void(ParamStore&)> controls;
    bool smart;
    PF_RationalScale downsample;
    // Smart requests in (downsampled) pixels; empty: the whole frame.
    std::vector<PF_LRect> requests;
};

void Set(ParamStore& params, const char* name, const std::string& text) {
    vexa::host::SetFromText(params, name, text);
}

void Fills(ParamStore& params) {
    Set(params, "Color 1", "224,64,32");
    Set(params, "Color 2", "32,96,192");
    Set(params, "Color 3", "64,160,64");
    Set(params, "Opacity 2", "75");
}

const std::vector<RenderSetup>& Setups() {
    static const std::vector<RenderSetup> setups = {
        {"classic",
         [](ParamStore& p) {
             Fills(p);
             Set(p, "Grid Rotation", "30");
             Set(p, "Cell Size", "37");
             Set(p, "Gap Width", "2");
         },
         false,
         {1, 1},
         {}},
        {"smart-face",
         [](ParamStore& p) {
             Fills(p);
             Set(p, "Grid Anchor", "Face");
             Set(p, "Grid Rotation", "297");
             Set(p, "Cell Size", "29");
             Set(p, "Cell Scale U", "150");
             Set(p, "Cell Scale V", "80");
             Set(p, "Opacity", "65");
             Set(p, "Dither Seed", "4242");
         },
         true,
         {1, 1},
         {}},
        {"smart-tiles",
         [](ParamStore& p) {
             Fills(p);
             Set(p, "Grid Rotation", "45");
             Set(p, "Cell Size", "41");
             Set(p, "Gap Width", "1.5");
             Set(p, "Antialiasing", "0");
             Set(p, "Grid Center", "13.5,40.25");
         },
         true,
         {1, 1},
         {{0, 0, 320, 61}, {0, 61, 137, 216}, {137, 61, 138, 216}, {138, 61, 320, 216}}},
        {"classic-half",
         [](ParamStore& p) {
             Fills(p);
             Set(p, "Grid Rotation", "351");
             Set(p, "Cell Size", "45");
             Set(p, "Gap Width", "3");
             Set(p, "Opacity 1", "40");
             Set(p, "Dither Seed", "7");
         },
         false,
         {1, 2},
         {}},
        {"smart-half-bands",
         [](ParamStore& p) {
             Fills(p);
             Set(p, "Grid Rotation", "90");
             Set(p, "Cell Size", "33");
             Set(p, "Cell Scale U", "250");
             Set(p, "Cell Scale V", "40");
         },
         true,
         {1, 2},
         {{0, 0, 160, 50}, {0, 50, 160, 108}}},
        {"smart-far",
         [](ParamStore& p) {
             Fills(p);
             // Far from the grid centre, small cells, and a rotation whose
             // sine and cosine are far from round numbers.
             Set(p, "Grid Center", "-30000.25,29000.5");
             Set(p, "Grid Rotation", "-17.25");
             Set(p, "Cell Size", "7");
             Set(p, "Gap Width", "0.5");
             Set(p, "Opacity 1", "85");
         },
         true,
         {1, 1},
         {}},
    };
    return setups;
}

constexpr const char* kGeometries[] = {"Square", "Diamond", "Triangle", "Hex"};

std::string Slug(std::string text) {
    for (char& c : text) {
        if (c == ' ') c = '-';
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// FNV-1a over every pixel's bytes, row by row, padding left out.
std::uint64_t HashImage(const World& image) {
    std::uint64_t hash = 14695981039346656037ull;
    const std::size_t bytes = vexa::host::BytesPerPixel(image.depth());
    for (A_long y = 0; y < image.height(); ++y) {
        const auto* row = static_cast<const unsigned char*>(image.PixelAddress(0, y));
        for (std::size_t i = 0; i < bytes * static_cast<std::size_t>(image.width()); ++i) {
            hash = (hash ^ row[i]) * 1099511628211ull;
        }
    }
    return hash;
}

std::string HexText(std::uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

std::map<std::string, std::string> ReadHashes(const std::string& path) {
    std::map<std::string, std::string> hashes;
    std::ifstream file(path);
    std::string name;
    std::string hash;
    while (file >> name >> hash) hashes[name] = hash;
    return hashes;
}

TEST(FrameHashes, EveryFrameHasItsPinnedBytes) {
    const std::string path = TESSEL_FRAME_HASHES_FILE;
    const bool write = std::getenv("TESSEL_WRITE_FRAME_HASHES") != nullptr;
    auto host = StartedHost(kWidth, kHeight);
    std::vector<std::string> blends;
    {
        const auto& params = host->params();
        for (const std::string& choice :
             vexa::host::PopupChoices(params.At(params.Find("Blend Mode")).def)) {
            if (!vexa::host::IsSeparatorChoice(choice)) blends.push_back(choice);
        }
    }
    ASSERT_EQ(blends.size(), 21u);

    std::vector<std::pair<std::string, std::string>> rendered;
    for (PixelDepth depth : vexa::host::kAllDepths) {
        const World layer = HashLayer(depth);
        for (const RenderSetup& setup : Setups()) {
            for (const char* geometry : kGeometries) {
                for (const std::string& blend : blends) {
                    const std::string name = Slug(geometry) + "-" + Slug(blend) + "-" +
                                             Slug(DepthName(depth)) + "-" + setup.name;
                    ASSERT_EQ(host->ParamsSetup().err, PF_Err_NONE) << name;
                    setup.controls(host->params());
                    Set(host->params(), "Grid Geometry", geometry);
                    Set(host->params(), "Blend Mode", blend);
                    RenderJob job = Job(layer);
                    job.downsampleX = setup.downsample;
                    job.downsampleY = setup.downsample;
                    job.requests = setup.requests;
                    const RenderOutcome outcome =
                        setup.smart ? RenderSmart(*host, job) : RenderClassic(*host, job);
                    ExpectGoodRender(outcome, name);
                    rendered.emplace_back(name, HexText(HashImage(outcome.image)));
                }
            }
        }
    }
    ASSERT_EQ(rendered.size(), 1512u);

    if (write) {
        std::ofstream file(path);
        for (const auto& [name, hash] : rendered) file << name << " " << hash << "\n";
        ASSERT_TRUE(file.good()) << "could not write " << path;
        return;
    }
    const std::map<std::string, std::string> pinned = ReadHashes(path);
    ASSERT_EQ(pinned.size(), rendered.size()) << "cannot read the pinned hashes in " << path;
    std::ostringstream differing;
    int count = 0;
    for (const auto& [name, hash] : rendered) {
        const auto found = pinned.find(name);
        if (found != pinned.end() && found->second == hash) continue;
        if (++count <= 20) differing << "  " << name << "\n";
    }
    EXPECT_EQ(count, 0) << count << " of " << rendered.size()
                        << " frames differ from their pinned bytes, among them:\n"
                        << differing.str();
}

}  // namespace
}  // namespace render_test
