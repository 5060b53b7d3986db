// What the memory guard reads: the kernel's free memory and the memory
// cgroup's limit, version 1 or 2, seen from inside a cgroup namespace or
// not, taken from a made-up tree.
#include "size_limits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cli_error.h"
#include "image.h"
#include "render_memory.h"
#include "scratch_folder.h"

namespace vexa::cli {
namespace {

namespace fs = std::filesystem;

// 64-bit from the start, because products such as 4096 * kMiB (4 GiB) do not fit in 32 bits.
constexpr std::uint64_t kMiB = std::uint64_t(1) << 20;

// One made-up machine: the files it shows, the bytes that should be available, and the name of the
// source that sets that figure.
struct Tree {
    const char* label;
    // Files under the fake root: relative path, contents.
    std::vector<std::pair<std::string, std::string>> files;
    std::uint64_t expected;
    const char* limit;
};

// A cgroup's room is its limit minus its usage plus inactive_file, here 1024 - 256 + 64 = 832 MiB,
// and the smallest room found wins. A parent counts too: with 512 - 500 = 12 MiB left it overrides
// a child set to "max". The huge v1 limit exceeds free memory, so free memory is named instead. A
// cgroup past its limit, 11 of 10 MiB, gives 1 byte rather than 0 or a wrapped difference.
TEST(SizeLimits, AvailableMemoryIsTheTightestLimit) {
    const std::string meminfo = "MemTotal: 8388608 kB\nMemAvailable: 4194304 kB\n";  // 4 GiB
    const std::string gib = std::to_string(std::uint64_t(1) << 30);
    const Tree trees[] = {
        {"no cgroup limit",
         {{"proc/meminfo", meminfo}, {"proc/self/cgroup", "0::/\n"}},
         4096 * kMiB,
         "free memory"},
        {"cgroup v2, own limit",
         {{"proc/meminfo", meminfo},
          {"proc/self/cgroup", "0::/jobs/render\n"},
          {"cg/cgroup.controllers", "memory"},
          {"cg/jobs/render/memory.max", gib + "\n"},
          {"cg/jobs/render/memory.current", std::to_string(256 * kMiB) + "\n"},
          {"cg/jobs/render/memory.stat",
           "anon 1\ninactive_file " + std::to_string(64 * kMiB) + "\n"}},
         (1024 - 256 + 64) * kMiB,
         "the memory cgroup's limit"},
        {"cgroup v2, the parent's limit is tighter",
         {{"proc/meminfo", meminfo},
          {"proc/self/cgroup", "0::/jobs/render\n"},
          {"cg/cgroup.controllers", "memory"},
          {"cg/jobs/render/memory.max", "max\n"},
          {"cg/jobs/render/memory.current", "0\n"},
          {"cg/jobs/memory.max", std::to_string(512 * kMiB) + "\n"},
          {"cg/jobs/memory.current", std::to_string(500 * kMiB) + "\n"}},
         12 * kMiB,
         "the memory cgroup's limit"},
        {"cgroup v2 beside v1 hierarchies",
         {{"proc/meminfo", meminfo},
          {"proc/self/cgroup", "4:memory:/other\n0::/job\n"},
          {"cg/unified/job/memory.max", std::to_string(100 * kMiB) + "\n"},
          {"cg/unified/job/memory.current", "0\n"}},
         100 * kMiB,
         "the memory cgroup's limit"},
        {"cgroup v1",
         {{"proc/meminfo", meminfo},
          {"proc/self/cgroup", "5:cpu:/x\n4:memory:/jobs/render\n"},
          {"cg/memory/jobs/render/memory.limit_in_bytes", gib + "\n"},
          {"cg/memory/jobs/render/memory.usage_in_bytes", std::to_string(24 * kMiB) + "\n"}},
         1000 * kMiB,
         "the memory cgroup's limit"},
        {"cgroup v1 unlimited",
         {{"proc/meminfo", meminfo},
          {"proc/self/cgroup", "4:memory:/jobs\n"},
          {"cg/memory/jobs/memory.limit_in_bytes", "9223372036854771712\n"},
          {"cg/memory/jobs/memory.usage_in_bytes", "1\n"}},
         4096 * kMiB,
         "free memory"},
        // Inside a cgroup namespace the mount shows the process's own
        // cgroup at its root, while the path still names it from above.
        {"cgroup v1 seen from a namespace",
         {{"proc/meminfo", meminfo},
          {"proc/self/cgroup", "4:memory:/outer/job\n"},
          {"cg/memory/memory.limit_in_bytes", std::to_string(300 * kMiB) + "\n"},
          {"cg/memory/memory.usage_in_bytes", "0\n"}},
         300 * kMiB,
         "the memory cgroup's limit"},
        {"cgroup using more than its limit",
         {{"proc/meminfo", meminfo},
          {"proc/self/cgroup", "0::/job\n"},
          {"cg/cgroup.controllers", "memory"},
          {"cg/job/memory.max", std::to_string(10 * kMiB) + "\n"},
          {"cg/job/memory.current", std::to_string(11 * kMiB) + "\n"}},
         1,
         "the memory cgroup's limit"},
    };
    const test_support::ScratchFolder scratch("size-limits");
    // A subfolder of the scratch folder, so that each case can delete and rebuild the whole tree
    // while the scratch folder stays.
    const fs::path root = scratch.path() / "tree";
    for (const Tree& tree : trees) {
        // Files of the case before must go: a leftover cg/cgroup.controllers or limit file would
        // otherwise belong to the next machine as well.
        fs::remove_all(root);
        for (const auto& [name, text] : tree.files) {
            fs::create_directories((root / name).parent_path());
            // An ofstream does not create folders, hence the line before. The temporary stream
            // closes at the end of this statement, so the text is on disk before AvailableMemory
            // reads it.
            std::ofstream(root / name) << text;
        }
        const MemoryRoom room =
            AvailableMemory(MemorySources{(root / "proc").string(), (root / "cg").string()});
        EXPECT_EQ(room.bytes, tree.expected) << tree.label;
        EXPECT_EQ(room.limit, tree.limit) << tree.label;
    }
}

// What a header declares is weighed twice: the reader's buffers, and the
// least file that could hold the largest unit it decodes at once.
TEST(SizeLimits, StoredPixelsAreWeighedByWhatTheReaderDecodesAtOnce) {
    using Unit = StoredPixels::Unit;
    // Fields not set here keep their StoredPixels defaults. The rows that leave storedBits and
    // bestRatio alone expect a least file of 0, which means no lower bound on the file's size.
    const auto stored = [](Unit unit, long long w, long long h, int channels) {
        StoredPixels p;
        p.unit = unit;
        p.width = w;
        p.height = h;
        p.channels = channels;
        p.decodedSampleBytes = 1;
        return p;
    };
    struct Row {
        const char* label;
        StoredPixels pixels;
        double bufferBytes;
        double leastFileBytes;
    };
    // All 300 channels sit in one strip but 4 are read, so 296 channels of 1e6 one-byte samples
    // are surplus, counted twice. The strip stores 300e6 bytes, and a bestRatio of 1 makes that
    // the least file.
    StoredPixels strip = stored(Unit::kRows, 1000, 1000, 300);
    strip.rowsPerStrip = 1000;
    strip.channelsRead = 4;
    strip.storedBits = 1000.0 * 1000 * 300 * 8;
    strip.bestRatio = 1;
    // With separate planes a strip holds a single channel, so nothing surplus is decoded and the
    // least file drops to 1e6 bytes.
    StoredPixels planes = strip;
    planes.separatePlanes = true;
    planes.storedBits = 1000.0 * 1000 * 8;
    StoredPixels whole = stored(Unit::kRows, 4000, 4000, 4);
    whole.rowsPerStrip = 4000;
    whole.channelsRead = 4;
    // A 16x16 image fills 256 pixels of a 65536x65536 tile; the rest, at 3 bytes a pixel, is
    // surplus and counted twice. The least file is the tile's 12884901888 bytes divided by 1032,
    // rounded up to 12485371.
    StoredPixels tile = stored(Unit::kTiles, 16, 16, 3);
    tile.tileWidth = tile.tileHeight = 65536;
    tile.storedBits = 65536.0 * 65536 * 3 * 8;
    tile.bestRatio = 1032;
    // Two 64-pixel tiles span the width of 100, so a row of tiles holds 128 * 64 = 8192 pixels
    // against the image's 5000. The surplus of 3192, at 4 bytes and twice over, is 25536 bytes.
    StoredPixels tileRow = stored(Unit::kTiles, 100, 50, 4);
    tileRow.tileWidth = tileRow.tileHeight = 64;
    // The buffer is the whole decoded image, 1.6e9 bytes, counted once. Each stored row takes 2501
    // bytes, so 50020000 bytes over 1032 round up to a least file of 48469.
    StoredPixels png = stored(Unit::kWhole, 20000, 20000, 4);
    png.storedBits = 8.0 * 20000 * (1 + 2500);
    png.bestRatio = 1032;
    const Row rowsTable[] = {
        {"one strip of 300 channels read 4 at a time", strip, 2 * 296e6, 300e6},
        {"one strip a channel", planes, 0, 1e6},
        {"one strip of every channel read whole", whole, 0, 0},
        {"a tile far larger than its image", tile,
         2 * 65536.0 * 65536 * 3 * (1 - 256 / (65536.0 * 65536)),
         std::ceil(65536.0 * 65536 * 3 / 1032)},
        {"a row of two tiles past the image's edge", tileRow, 2 * 4 * (8192.0 - 5000), 0},
        {"a whole image decoded at once", png, 20000.0 * 20000 * 4,
         std::ceil(20000.0 * 2501 / 1032)},
    };
    for (const Row& r : rowsTable) {
        EXPECT_DOUBLE_EQ(ReaderBufferBytes(r.pixels), r.bufferBytes) << r.label;
        EXPECT_EQ(LeastFileBytes(r.pixels), r.leastFileBytes) << r.label;
        const auto least = std::uint64_t(r.leastFileBytes);
        // The bound is inclusive: a file of exactly the least size must pass, and one byte less
        // must be refused.
        EXPECT_NO_THROW(CheckStoredPixels(r.pixels, least, "x")) << r.label;
        // With a least size of 0 there is no shorter file to try, and least - 1 would wrap to the
        // largest 64-bit value.
        if (least == 0) continue;
        // Caught by hand because both the exit code and the message are checked. The message must
        // quote the file's actual size, 299999999 for the first row.
        try {
            CheckStoredPixels(r.pixels, least - 1, "\"x.tif\"");
            ADD_FAILURE() << r.label << ": a file a byte too short passed";
        } catch (const CliError& e) {
            EXPECT_EQ(e.code(), ExitCode::kInput) << r.label;
            EXPECT_NE(std::string(e.what()).find("the file holds " + std::to_string(least - 1)),
                      std::string::npos)
                << r.label << ": " << e.what();
        }
    }
}

// The reference's example of a render too large is the program's own
// figure for that render.
TEST(RenderMemory, TheReferencesExampleIsTheProgramsFigure) {
    // If the file cannot be opened the text stays empty, the marker is not found, and the
    // assertion below stops the test before the offset is used.
    std::ifstream docs(fs::path(TESSEL_SOURCE_DIR) / "docs" / "cli.md");
    std::stringstream text;
    text << docs.rdbuf();
    const std::string marker = "a 30000x30000 32-bit render needs about ";
    const std::size_t at = text.str().find(marker);
    ASSERT_NE(at, std::string::npos) << "docs/cli.md has no example of a render too large";
    double documented = 0;
    // The temporary string lives until the end of the full expression, so the pointer into it
    // stays valid while sscanf reads.
    ASSERT_EQ(std::sscanf(text.str().c_str() + at + marker.size(), "%lf GiB", &documented), 1);
    // Divided by 2^30 to match the GiB in the text. At 0.03 GiB a core, the tolerance of 0.15
    // below covers a difference of about five cores.
    const double gib = RenderPeakBytes(30000, 30000, PixelDepth::kFloat) / double(1u << 30);
    // The image writer's rows grow with the machine's cores, by about 0.03
    // GiB a core at this width; the example is for a machine of a few.
    EXPECT_NEAR(documented, gib, 0.15) << "docs/cli.md says " << documented;
}

}  // namespace
}  // namespace vexa::cli
