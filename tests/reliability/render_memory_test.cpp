// tessel's memory guard refuses a render that needs more memory than the
// process may take, before any pixel is made; so what it budgets must cover
// what a render really holds at its peak, or a render it lets through can
// still run out, and not much more, or it refuses renders that fit. Each
// render is measured against the same command at 16x16, which holds
// everything but the frame-sized buffers: the libraries, the module and the
// image writer.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "child_process.h"
#include "image.h"
#include "option_syntax.h"
#include "render_memory.h"
#include "scratch_folder.h"
#include "shadow_memory.h"

namespace {

using vexa::cli::Downsample;
using vexa::cli::PixelDepth;

struct MeasuredRender {
    const char* what;
    PixelDepth depth;
    long long width, height;
    const char* extension;  // of the output file
    std::vector<std::string> options;
    Downsample downsample;  // as in `options`
};

TEST(RenderMemory, PeakStaysWithinWhatTheGuardBudgets) {
    if (kShadowMemory) GTEST_SKIP() << "a sanitizer's shadow memory swamps the figures";
    const test_support::ScratchFolder scratch("render-memory");
    const Downsample threeQuarters{{3, 4}, {3, 4}};
    // Frames of about 48 MB, far above what the resident set of the small
    // render varies by between runs.
    const MeasuredRender renders[] = {
        {"8-bit TIFF", PixelDepth::k8, 4000, 3000, ".tif", {}, {}},
        {"16-bit TIFF", PixelDepth::k16, 3000, 2000, ".tif", {}, {}},
        {"float OpenEXR", PixelDepth::kFloat, 2000, 1500, ".exr", {}, {}},
        {"float OpenEXR, classic render",
         PixelDepth::kFloat,
         2000,
         1500,
         ".exr",
         {"--path", "classic"},
         {}},
        // The layer stays for the next frame while this one is written.
        {"float OpenEXR, two frames",
         PixelDepth::kFloat,
         2000,
         1500,
         "#.exr",
         {"--frames", "0-1"},
         {}},
        // The host renders from a downsampled copy of the layer.
        {"float OpenEXR at 3/4",
         PixelDepth::kFloat,
         2000,
         1500,
         ".exr",
         {"--downsample", "3/4"},
         threeQuarters},
    };
    for (const MeasuredRender& r : renders) {
        const auto render = [&](const std::string& size) {
            std::vector<std::string> args = {"render",
                                             "-o",
                                             (scratch.path() / (size + r.extension)).string(),
                                             "--size",
                                             size,
                                             "--depth",
                                             std::to_string(int(r.depth))};
            args.insert(args.end(), r.options.begin(), r.options.end());
            return test_support::RunProcess(TESSEL_EXE, args);
        };
        const test_support::ProcessResult small = render("16x16");
        const test_support::ProcessResult large =
            render(std::to_string(r.width) + "x" + std::to_string(r.height));
        ASSERT_EQ(small.code, 0) << r.what << ": " << small.err;
        ASSERT_EQ(large.code, 0) << r.what << ": " << large.err;

        const double grown = double(large.peakResidentKib - small.peakResidentKib) * 1024.0;
        const double layer =
            double(r.width) * double(r.height) * double(vexa::host::BytesPerPixel(r.depth));
        const double budget = vexa::cli::RenderPeakBytes(r.width, r.height, r.depth, r.downsample);
        const auto mib = [](double bytes) {
            char text[32];
            std::snprintf(text, sizeof text, "%.1f MiB", bytes / 1048576.0);
            return std::string(text);
        };
        EXPECT_LE(grown, budget) << r.what << ": the render grew by " << mib(grown) << " ("
                                 << grown / layer << " layers); the guard budgets " << mib(budget);
        // The layer at least must show, or the figures measure nothing.
        EXPECT_GE(grown, layer) << r.what << ": the render grew by only " << mib(grown);
        // Nor may the guard budget much more than a render holds: it would
        // refuse renders that fit.
        EXPECT_LE(budget, grown + layer)
            << r.what << ": the guard budgets " << mib(budget) << ", more than a layer above the "
            << mib(grown) << " the render grew by";
    }
}

}  // namespace
