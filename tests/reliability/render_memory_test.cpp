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

// Standard output takes the bounded path a file takes: an image written to
// it costs no more memory than the same image written to a file, never a
// copy of the whole file held in memory.
TEST(RenderMemory, StandardOutputCostsWhatAFileCosts) {
    if (kShadowMemory) GTEST_SKIP() << "a sanitizer's shadow memory swamps the figures";
    const test_support::ScratchFolder scratch("render-memory-stdout");
    // 48 MB uncompressed, so that a copy of the file would show.
    const long long width = 2000, height = 1500;
    const std::vector<std::string> render = {"render",  "--size",        "2000x1500",
                                             "--depth", "32",            "--compression",
                                             "none",    "--layer-color", "0.2,0.4,0.6,0.5"};
    std::vector<std::string> toFile = render;
    toFile.insert(toFile.end(), {"-o", (scratch.path() / "file.exr").string()});
    std::vector<std::string> toStdout = render;
    toStdout.insert(toStdout.end(), {"-o", "-", "--format", "exr"});
    const test_support::ProcessResult file = test_support::RunProcess(TESSEL_EXE, toFile);
    const test_support::ProcessResult stream = test_support::RunProcess(TESSEL_EXE, toStdout);
    ASSERT_EQ(file.code, 0) << file.err;
    ASSERT_EQ(stream.code, 0) << stream.err;
    const double fileBytes = double(width) * double(height) * 4 * sizeof(float);
    EXPECT_GE(double(stream.out.size()), fileBytes) << "standard output holds too little";
    // Runs differ by a few MiB; a copy of the file is 46 MiB.
    EXPECT_LE(double(stream.peakResidentKib) * 1024.0,
              double(file.peakResidentKib) * 1024.0 + fileBytes / 4)
        << "to standard output: " << stream.peakResidentKib << " KiB at the peak; to a file: "
        << file.peakResidentKib << " KiB";
}

}  // namespace
