// tessel given what a user can get wrong, and what a hostile file or a
// hostile neighbour can do: input files that are missing, cut short, not
// images at all or not files at all, headers that claim more than memory
// holds, controls that do not exist and values no control takes, outputs
// that cannot be written, disks that fill up, a temporary file swapped for
// a link, and signals. Every refusal must end with one clear, printable
// line on stderr, a non-zero exit (never a crash or an out-of-memory kill),
// no output file left behind and any earlier file of that name as it was.
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/fanotify.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <OpenImageIO/imageio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "scratch_folder.h"
#include "shadow_memory.h"

namespace {

namespace fs = std::filesystem;

using Exit = test_support::ProcessResult;
using Child = test_support::ChildSetup;
using test_support::ReadWholeFile;

void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The first `keep` bytes of `from`, written to `to`.
void Truncate(const fs::path& from, const fs::path& to, std::size_t keep) {
    const std::string bytes = ReadWholeFile(from);
    WriteFile(to, bytes.substr(0, std::min(keep, bytes.size())));
}

class BadInput : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(root_ / "in");
        fs::create_directories(root_ / "out");
    }

    fs::path In(const std::string& name) const { return root_ / "in" / name; }
    std::string Out(const std::string& name) const { return (root_ / "out" / name).string(); }

    // Everything under out/, so that a stray temporary file shows too.
    std::vector<std::string> Leftovers() const { return test_support::Listing(root_ / "out"); }

    // `full_stacks`: in a sanitizer build, record whole stacks at every
    // allocation, so that the suppression of a leak inside a library that
    // has no frame pointers can see the library's frames.
    Exit Tessel(const std::vector<std::string>& args, bool full_stacks = false,
                Child how = Child()) const {
        if (full_stacks) {
            const char* options = std::getenv("ASAN_OPTIONS");
            const std::string more =
                std::string(options != nullptr ? options : "") + ":fast_unwind_on_malloc=0";
            how.environment.emplace_back("ASAN_OPTIONS", more);
        }
        return test_support::RunProcess(TESSEL_EXE, args, how);
    }

    // Waits until a temporary file of tessel's shows in out/: by then its
    // signal handlers are in place and it is at work.
    bool AwaitTemporaryFile() const {
        const auto deadline = std::chrono::steady_clock::now() + Child().deadline;
        while (std::chrono::steady_clock::now() < deadline) {
            for (const auto& entry : fs::directory_iterator(root_ / "out")) {
                if (entry.path().filename().string().find(".tessel-") != std::string::npos) {
                    return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    test_support::ScratchFolder scratch_{"bad-input"};
    const fs::path& root_ = scratch_.path();
};

struct Case {
    const char* label;
    std::vector<std::string> args;
    const char* message;  // a part of what stderr must say
};

void ExpectRefused(const Exit& run, const Case& c, const std::vector<std::string>& leftovers) {
    EXPECT_FALSE(run.signalled) << c.label << ": killed by a signal (" << run.code << ")\n"
                                << run.err;
    EXPECT_NE(run.code, 0) << c.label << ": succeeded";
    EXPECT_LT(run.code, 128) << c.label << ": " << run.err;
    // tessel's own word is one line, the last; an image library may have
    // said something before it.
    const std::size_t line = run.err.rfind("tessel: ");
    ASSERT_NE(line, std::string::npos) << c.label << ": no message from tessel in: " << run.err;
    EXPECT_TRUE(line == 0 || run.err[line - 1] == '\n') << c.label << ": " << run.err;
    EXPECT_EQ(run.err.find("tessel: "), line) << c.label << ": more than one message\n" << run.err;
    const std::string message = run.err.substr(line);
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1)
        << c.label << ": one line expected, got\n"
        << message;
    // Nothing a terminal would take as a command: no control character but
    // the final newline.
    EXPECT_TRUE(
        std::none_of(message.begin(), message.end() - 1,
                     [](char ch) { return static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f; }))
        << c.label << ": control characters in: " << message;
    EXPECT_NE(message.find(c.message), std::string::npos)
        << c.label << ": expected \"" << c.message << "\" in: " << message;
    EXPECT_TRUE(leftovers.empty()) << c.label << " left " << leftovers.front();
}

TEST_F(BadInput, InputFilesThatAreMissingCutShortOrNotImages) {
    // Good files of each kind, to cut short.
    for (const char* name : {"good.png", "good.exr", "good.tif"}) {
        const Exit made =
            Tessel({"render", "-o", In(name).string(), "--size", "24x16", "--depth", "16"});
        ASSERT_EQ(made.code, 0) << name << ": " << made.err;
    }
    Truncate(In("good.png"), In("cut.png"), 60);
    Truncate(In("good.exr"), In("cut.exr"), 200);
    Truncate(In("good.tif"), In("cut.tif"), 100);
    // A header that promises 16 x 16 pixels, followed by ten bytes.
    WriteFile(In("short.ppm"), "P6\n16 16\n255\n0123456789");
    WriteFile(In("empty.png"), "");
    WriteFile(In("text.exr"), "this is not an image\n");
    WriteFile(In("zero.ppm"), "P6\n0 0\n255\n");
    fs::create_directories(In("folder.png"));
    ASSERT_EQ(mkfifo(In("pipe.png").c_str(), 0600), 0);
    // A name that would retitle the terminal if printed as it is.
    const std::string escape = In("\033]0;owned\007.png").string();

    const std::string out = Out("result.png");
    const auto input = [&](const std::string& name) {
        const fs::path path = name.front() == '/' ? fs::path(name) : In(name);
        return std::vector<std::string>{"render", "-o", out, "--input", path.string()};
    };
    const Case cases[] = {
        {"missing file", input("none.png"), "cannot read input"},
        {"PNG cut short", input("cut.png"), "cannot read input"},
        {"OpenEXR cut short", input("cut.exr"), "cannot read input"},
        {"TIFF cut short", input("cut.tif"), "cannot read input"},
        {"pixels missing after the header", input("short.ppm"), "cannot read input"},
        {"empty file", input("empty.png"), "cannot read input"},
        {"text named as an image", input("text.exr"), "cannot read input"},
        {"a folder", input("folder.png"), "cannot read input"},
        {"no pixels at all", input("zero.ppm"), ""},
        {"a device that never ends", input("/dev/zero"), "not a regular file"},
        {"a pipe", input("pipe.png"), "not a regular file"},
        {"terminal escapes in the name", input(escape), "cannot read input"},
    };
    for (const Case& c : cases) {
        // OpenImageIO's PNG reader leaks its error message when libpng jumps
        // out of a cut-short file (see lsan.supp).
        const bool png = std::string(c.label).find("PNG") != std::string::npos;
        ExpectRefused(Tessel(c.args, png), c, Leftovers());
    }
}

TEST_F(BadInput, AbsurdSizesAreRefusedBeforeAnyMemoryIsTaken) {
    // Headers alone: a reader that believed them would take gigabytes.
    WriteFile(In("huge.ppm"), "P6\n100000 100000\n255\n");
    WriteFile(In("wide.ppm"), "P6\n2000000000 1\n255\n");
    const std::string out = Out("result.exr");
    const Case cases[] = {
        {"0x0", {"render", "-o", out, "--size", "0x0"}, "width and height must be at least 1"},
        {"negative", {"render", "-o", out, "--size", "-5x5"}, ""},
        {"100000x100000", {"render", "-o", out, "--size", "100000x100000"}, "largest layer"},
        {"one row of 10^9", {"render", "-o", out, "--size", "1000000000x1"}, "largest layer"},
        {"past 32 bits", {"render", "-o", out, "--size", "99999999999x99999999999"}, ""},
        {"largest layer in float, more than memory holds",
         {"render", "-o", out, "--size", "30000x30000", "--depth", "32"},
         "memory"},
        {"header of a 100000x100000 image",
         {"render", "-o", out, "--input", In("huge.ppm").string()},
         "largest layer"},
        {"header of a 2000000000x1 image",
         {"render", "-o", out, "--input", In("wide.ppm").string()},
         "largest layer"},
    };
    for (const Case& c : cases) ExpectRefused(Tessel(c.args), c, Leftovers());
}

TEST_F(BadInput, UnknownControlsAndValuesNoControlTakes) {
    const std::string out = Out("result.png");
    const auto set = [&](const std::string& assignment) {
        return std::vector<std::string>{"render", "-o", out, "--size", "8x8", "--set", assignment};
    };
    const Case cases[] = {
        {"unknown control", set("Tile Size=40"), "unknown control"},
        {"no value", set("Cell Size="), ""},
        {"not a number", set("Cell Size=big"), ""},
        {"NaN", set("Cell Size=nan"), ""},
        {"infinity", set("Cell Size=inf"), ""},
        {"beyond a double", set("Cell Size=1e400"), ""},
        {"below the valid range", set("Cell Size=1.5"), "valid range"},
        {"above the valid range", set("Gap Width=8000.5"), "valid range"},
        {"seed with a fraction", set("Dither Seed=1.5"), ""},
        {"seed beyond 32 bits", set("Dither Seed=99999999999999999999"), ""},
        {"popup number 0", set("Blend Mode=0"), ""},
        {"popup number past the end", set("Blend Mode=27"), ""},
        {"popup separator", set("Blend Mode=5"), ""},
        {"popup name unknown", set("Grid Geometry=Octagon"), "not a choice"},
        {"colour channel above 255", set("Color 1=300,0,0"), ""},
        {"colour with two channels", set("Color 2=1,2"), ""},
        {"colour not hex", set("Color 3=#12345g"), ""},
        {"point with one coordinate", set("Grid Center=5"), ""},
        {"point NaN", set("Grid Center=nan,3"), ""},
        {"checkbox neither on nor off", set("Antialiasing=maybe"), ""},
        {"button set to a value", set("Swap Colors=1"), ""},
        {"press an unknown button",
         {"render", "-o", out, "--size", "8x8", "--press", "Shuffle"},
         ""},
        {"downsample by zero", {"render", "-o", out, "--size", "8x8", "--downsample", "1/0"}, ""},
        {"downsample zero", {"render", "-o", out, "--size", "8x8", "--downsample", "0/1"}, ""},
        {"downsample negative", {"render", "-o", out, "--size", "8x8", "--downsample", "-1/2"}, ""},
        {"depth 12", {"render", "-o", out, "--size", "8x8", "--depth", "12"}, ""},
        {"unknown option", {"render", "-o", out, "--size", "8x8", "--colour", "red"}, ""},
        {"fps past 32-bit ticks",
         {"render", "-o", out, "--size", "8x8", "--fps", "2147483648"},
         "--fps"},
        {"fps with an exponent", {"render", "-o", out, "--size", "8x8", "--fps", "1e10"}, "--fps"},
        {"fps NaN", {"render", "-o", out, "--size", "8x8", "--fps", "nan"}, "--fps"},
        {"fps zero", {"render", "-o", out, "--size", "8x8", "--fps", "0"}, "--fps"},
        {"fps beyond the time range at the last frame",
         {"render", "-o", Out("f#.png"), "--size", "8x8", "--fps", "1/1000000", "--frames",
          "0-3000"},
         "time range"},
        {"key frames past a frame range",
         set("Cell Size=10@-9200000000000000000,20@9200000000000000000"), "lies outside"},
        {"module that is a device",
         {"render", "-o", out, "--size", "8x8", "--module", "/dev/zero"},
         "not a regular file"},
    };
    for (const Case& c : cases) ExpectRefused(Tessel(c.args), c, Leftovers());
}

TEST_F(BadInput, OutputsThatCannotBeWritten) {
    WriteFile(root_ / "a-file", "x");
    fs::create_directories(root_ / "out" / "taken.png");
    const Case cases[] = {
        {"folder that does not exist",
         {"render", "-o", Out("missing/folder/result.png"), "--size", "8x8"},
         "cannot write"},
        {"a file where a folder should be",
         {"render", "-o", (root_ / "a-file" / "result.png").string(), "--size", "8x8"},
         "cannot write"},
        {"a folder where the file should be",
         {"render", "-o", Out("taken.png"), "--size", "8x8"},
         "cannot write"},
        {"a file system that takes no files",
         {"render", "-o", "/proc/tessel-result.png", "--size", "8x8"},
         "cannot write"},
        {"no format for the name",
         {"render", "-o", Out("result.nosuchformat"), "--size", "8x8"},
         ""},
        {"a format that writes only by name",
         {"render", "-o", Out("result.sgi"), "--size", "8x8"},
         "choose another format"},
        {"a name longer than the folder takes",
         {"render", "-o", Out(std::string(300, 'n') + ".png"), "--size", "8x8"},
         "File name too long"},
        // The destination is checked before anything else is loaded.
        {"a missing folder and a missing module",
         {"render", "-o", Out("missing/result.png"), "--size", "8x8", "--module",
          (root_ / "none.so").string()},
         "cannot write"},
    };
    for (const Case& c : cases) {
        const Exit run = Tessel(c.args);
        std::vector<std::string> leftovers = Leftovers();
        // The folder standing in the way is the test's own.
        leftovers.erase(std::remove(leftovers.begin(), leftovers.end(), "taken.png"),
                        leftovers.end());
        ExpectRefused(run, c, leftovers);
    }
    // The gallery makes its folders only once the module is known to load.
    const Case gallery = {
        "gallery with a missing module",
        {"gallery", "-o", Out("new/a/b"), "--module", (root_ / "none.so").string()},
        "does not exist"};
    ExpectRefused(Tessel(gallery.args), gallery, [&] {
        auto left = Leftovers();
        left.erase(std::remove(left.begin(), left.end(), "taken.png"), left.end());
        return left;
    }());
    EXPECT_TRUE(fs::is_directory(root_ / "out" / "taken.png"));
    EXPECT_TRUE(fs::is_empty(root_ / "out" / "taken.png"));
    EXPECT_EQ(ReadWholeFile(root_ / "a-file"), "x");
}

// A folder the user may not write to; only meaningful when the tests do not
// run as root, who may write anywhere.
TEST_F(BadInput, OutputFolderWithoutWritePermission) {
    if (::geteuid() == 0) GTEST_SKIP() << "root may write to any folder";
    const fs::path locked = root_ / "out" / "locked";
    fs::create_directories(locked);
    ::chmod(locked.c_str(), 0555);
    const Case c = {"folder without write permission",
                    {"render", "-o", (locked / "result.png").string(), "--size", "8x8"},
                    "cannot write"};
    const Exit run = Tessel(c.args);
    ::chmod(locked.c_str(), 0755);
    std::vector<std::string> leftovers = Leftovers();
    leftovers.erase(std::remove(leftovers.begin(), leftovers.end(), "locked"), leftovers.end());
    ExpectRefused(run, c, leftovers);
}

// ---------------------------------------------------------------------------
// Files that are not what their header says
// ---------------------------------------------------------------------------

// A little-endian TIFF of width × height pixels of `samples` 8-bit channels
// in one uncompressed strip that lies past the end of the file: a header
// and nothing else, some hundred bytes.
std::string TiffWithoutPixels(std::uint32_t width, std::uint32_t height, std::uint16_t samples) {
    std::string bytes;
    const auto u16 = [&](std::uint32_t v) {
        bytes += char(v & 0xff), bytes += char(v >> 8 & 0xff);
    };
    const auto u32 = [&](std::uint32_t v) { u16(v & 0xffff), u16(v >> 16); };
    struct Entry {
        std::uint16_t tag, type;
        std::uint32_t count, value;
    };
    constexpr std::uint16_t kShort = 3, kLong = 4;
    const std::uint32_t entries = 11;
    const std::uint32_t bitsAt = 8 + 2 + entries * 12 + 4;  // after the directory
    const std::vector<Entry> directory = {
        {256, kLong, 1, width},
        {257, kLong, 1, height},
        {258, kShort, samples, samples > 2 ? bitsAt : 8},  // 8 bits per sample
        {259, kShort, 1, 1},                               // no compression
        {262, kShort, 1, samples >= 3 ? 2u : 1u},          // RGB or grey
        {273, kLong, 1, 1u << 20},                         // the strip: past the end
        {277, kShort, 1, samples},
        {278, kLong, 1, height},  // one strip
        {279, kLong, 1, width * height * samples},
        {284, kShort, 1, 1},  // channels interleaved
        {338, kShort, 1, 0},  // an extra channel
    };
    bytes += "II*";
    bytes += '\0';
    u32(8);
    u16(entries);
    for (const Entry& e : directory) {
        u16(e.tag), u16(e.type), u32(e.count);
        if (e.type == kShort && e.count == 1)
            u16(e.value), u16(0);
        else
            u32(e.value);
    }
    u32(0);
    if (samples > 2)
        for (int i = 0; i < samples; ++i) u16(8);
    return bytes;
}

// A little-endian TIFF of a width × height grey 8-bit image, uncompressed,
// in one `tile` × `tile` tile that lies past the end of the file.
std::string TiledTiffWithoutPixels(std::uint32_t width, std::uint32_t height, std::uint32_t tile) {
    std::string bytes = "II*";
    bytes += '\0';
    const auto u16 = [&](std::uint32_t v) {
        bytes += char(v & 0xff), bytes += char(v >> 8 & 0xff);
    };
    const auto u32 = [&](std::uint32_t v) { u16(v & 0xffff), u16(v >> 16); };
    constexpr std::uint16_t kShort = 3, kLong = 4;
    const std::uint32_t directory[][3] = {
        {256, kLong, width},       {257, kLong, height}, {258, kShort, 8},   {259, kShort, 1},
        {262, kShort, 1},          {277, kShort, 1},     {322, kLong, tile}, {323, kLong, tile},
        {324, kLong, 1u << 20},  // the tile: past the end
        {325, kLong, tile * tile},
    };
    u32(8);
    u16(std::uint32_t(std::size(directory)));
    for (const auto& e : directory) {
        u16(e[0]), u16(e[1]), u32(1);
        if (e[1] == kShort)
            u16(e[2]), u16(0);
        else
            u32(e[2]);
    }
    u32(0);
    return bytes;
}

// A PNG header of width × height 8-bit RGBA pixels with an empty IDAT: 57
// bytes.
std::string PngWithoutPixels(std::uint32_t width, std::uint32_t height) {
    std::string bytes = "\x89PNG\r\n\x1a\n";
    const auto u32 = [&](std::string& to, std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) to += char(v >> shift & 0xff);
    };
    const auto chunk = [&](const char* type, const std::string& data) {
        u32(bytes, std::uint32_t(data.size()));
        const std::string body = type + data;
        bytes += body;
        std::uint32_t crc = 0xffffffffu;  // CRC-32 of type and data
        for (const char ch : body) {
            crc ^= static_cast<unsigned char>(ch);
            for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
        u32(bytes, ~crc);
    };
    std::string header;
    u32(header, width);
    u32(header, height);
    header += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, no interlace
    chunk("IHDR", header);
    chunk("IDAT", "");
    chunk("IEND", "");
    return bytes;
}

// A 29-byte GIF: a screen of screen × screen pixels and a first frame of
// frame × frame, with two bytes of LZW data.
std::string GifWithoutPixels(std::uint16_t screen, std::uint16_t frame) {
    const auto u16 = [](std::uint16_t v) { return std::string{char(v & 0xff), char(v >> 8)}; };
    return "GIF89a" + u16(screen) + u16(screen) + std::string(3, '\0') + "," + u16(0) + u16(0) +
           u16(frame) + u16(frame) + std::string(1, '\0') +
           std::string("\x02\x02\x4c\x01\x00\x3b", 6);
}

// A 2 × 2 float image (portable float map) whose every sample is NaN.
std::string FloatMapOfNaN() {
    std::string bytes = "PF\n2 2\n-1.0\n";  // negative scale: little-endian
    const std::uint32_t nan = 0x7fc00000;
    for (int i = 0; i < 12; ++i) bytes.append(reinterpret_cast<const char*>(&nan), 4);
    return bytes;
}

TEST_F(BadInput, HeadersClaimingMoreThanTheFileHolds) {
    // 300 channels of 1000 x 1000: 300 MB if every channel were read.
    WriteFile(In("channels.tif"), TiffWithoutPixels(1000, 1000, 300));
    const Case c = {"1000x1000 with 300 channels and no pixels",
                    {"render", "-o", Out("result.png"), "--input", In("channels.tif").string()},
                    "cannot read input"};
    const Exit run = Tessel(c.args);
    EXPECT_EQ(run.code, 3) << run.err;
    ExpectRefused(run, c, Leftovers());
}

// A header can claim any size in a few bytes. What it claims must fit in
// the file, and what its reader would allocate for it (a tile, a strip of
// every channel, a decoder's whole image or canvas) is budgeted, before any
// of it is allocated: each is refused at once, whatever the machine's
// memory, with a peak of a few hundred megabytes at most.
TEST_F(BadInput, HostileHeadersCostNothingToRefuse) {
    WriteFile(In("tiles.tif"), TiledTiffWithoutPixels(16, 16, 65536));
    WriteFile(In("channels.tif"), TiffWithoutPixels(1000, 1000, 300));
    WriteFile(In("wide.png"), PngWithoutPixels(20000, 20000));
    WriteFile(In("wide.gif"), GifWithoutPixels(23000, 23000));
    WriteFile(In("widest.gif"), GifWithoutPixels(29999, 29999));
    WriteFile(In("canvas.gif"), GifWithoutPixels(29999, 1));
    ASSERT_EQ(fs::file_size(In("wide.png")), 57u);
    ASSERT_EQ(fs::file_size(In("wide.gif")), 29u);
    const std::string out = Out("result.png");
    const auto input = [&](const char* name) {
        return std::vector<std::string>{"render", "-o", out, "--input", In(name).string()};
    };
    const std::string declares = "its header declares";
    struct Hostile {
        Case c;
        int code;
    };
    const Hostile cases[] = {
        {{"16x16 TIFF in a 65536x65536 tile", input("tiles.tif"), declares.c_str()}, 3},
        {{"one strip of 1000x1000 with 300 channels", input("channels.tif"), declares.c_str()}, 3},
        {{"57-byte PNG of 20000x20000", input("wide.png"), declares.c_str()}, 3},
        {{"29-byte GIF of 23000x23000", input("wide.gif"), declares.c_str()}, 3},
        {{"29-byte GIF of 29999x29999", input("widest.gif"), declares.c_str()}, 3},
        {{"GIF canvas of 29999x29999 around one pixel", input("canvas.gif"),
          "larger than the GIF reader holds"},
         7},
    };
    // The machine as it is, and one of 1 GiB.
    std::vector<std::pair<std::string, Child>> machines(1);
    machines[0].first = "this machine";
    if (!kShadowMemory) {
        Child small;
        small.limits = {{RLIMIT_AS, rlim_t(1) << 30}};
        machines.emplace_back("a 1 GiB address space", small);
    }
    constexpr long kMostKib = 300 * 1024;
    for (const auto& [machine, how] : machines) {
        for (const Hostile& h : cases) {
            Case c = h.c;
            const std::string label = std::string(c.label) + " on " + machine;
            c.label = label.c_str();
            const Exit run = Tessel(c.args, false, how);
            EXPECT_EQ(run.code, h.code) << label << ": " << run.err;
            ExpectRefused(run, c, Leftovers());
            // Sanitizers' shadow memory counts as resident.
            if (!kShadowMemory) {
                EXPECT_LT(run.peakResidentKib, kMostKib) << label;
            }
        }
    }
    // Standard input is held whole and checked the same way.
    const Case piped = {"29-byte GIF of 23000x23000 on standard input", {}, declares.c_str()};
    const Exit run = test_support::RunProcess(
        "/bin/sh", {"-c", std::string("exec '") + TESSEL_EXE + "' render --input - -o '" + out +
                              "' < '" + In("wide.gif").string() + "'"});
    EXPECT_EQ(run.code, 3) << run.err;
    ExpectRefused(run, piped, Leftovers());
    if (!kShadowMemory) {
        EXPECT_LT(run.peakResidentKib, kMostKib) << piped.label;
    }
}

// A render's memory is checked against every limit on it, not only the
// machine's free memory: the address-space limit that prlimit and
// `ulimit -v` set, and OpenImageIO's own limit on a file's size.
TEST_F(BadInput, MemoryLimitsAreHonouredBeforeAnyPixelIsRead) {
    if (kShadowMemory) {
        GTEST_SKIP() << "a sanitizer's shadow memory leaves no room for an address-space limit";
    }
    WriteFile(In("huge.tif"), TiffWithoutPixels(25000, 25000, 4));
    const rlim_t gibibyte = rlim_t(1) << 30;
    Child twoGibibytes;
    twoGibibytes.limits = {{RLIMIT_AS, 2 * gibibyte}};
    const Case cases[] = {
        {"a 25000x25000 TIFF header under a 2 GiB address space",
         {"render", "-o", Out("result.png"), "--input", In("huge.tif").string()},
         "available (the address-space limit"},
        // Two 1 GB frames, the layer and the one rendered, beside the
        // program's own 400 MB of address space.
        {"an 8000x8000 float render under a 2 GiB address space",
         {"render", "-o", Out("result.exr"), "--size", "8000x8000", "--depth", "32"},
         "available (the address-space limit"},
    };
    for (const Case& c : cases) {
        const Exit run = Tessel(c.args, false, twoGibibytes);
        EXPECT_EQ(run.code, 7) << c.label << ": " << run.err;
        ExpectRefused(run, c, Leftovers());
    }
}

// Standard input is read whole before its format is known; one that never
// ends is cut off at the memory tessel may take, not read until the
// process is killed.
TEST_F(BadInput, StandardInputThatNeverEndsIsRefused) {
    if (kShadowMemory) {
        GTEST_SKIP() << "a sanitizer's shadow memory leaves no room for an address-space limit";
    }
    Child oneGibibyte;
    oneGibibyte.limits = {{RLIMIT_AS, rlim_t(1) << 30}};
    const Case c = {"endless standard input", {}, "half the memory available"};
    const Exit run = test_support::RunProcess(
        "/bin/sh",
        {"-c", std::string("exec '") + TESSEL_EXE + "' render --input - -o '" + Out("result.png") +
                   "' < /dev/zero"},
        oneGibibyte);
    EXPECT_EQ(run.code, 7) << run.err;
    ExpectRefused(run, c, Leftovers());
}

std::string NoiseImage(int width, int height);

// An OpenEXR plate of colour, alpha and `channels - 4` more channels (Z for
// the first), half floats.
void WriteExrPlate(const fs::path& path, int channels) {
    OIIO::ImageSpec spec(8, 8, channels, OIIO::TypeDesc::HALF);
    spec.channelnames = {"R", "G", "B", "A"};
    for (int c = 4; c < channels; ++c) {
        spec.channelnames.push_back(c == 4 ? std::string("Z") : "extra" + std::to_string(c));
    }
    spec.alpha_channel = 3;
    const std::vector<float> pixels(std::size_t(8 * 8 * channels), 0.5f);
    auto out = OIIO::ImageOutput::create(path.string());
    ASSERT_TRUE(out && out->open(path.string(), spec) &&
                out->write_image(OIIO::TypeDesc::FLOAT, pixels.data()) && out->close());
}

// Every writer is asked, before the render, whether it takes a plate's
// channels beyond colour and alpha; one that cannot (DPX would end the
// process, IFF would fail the write) gets colour and alpha with a note.
TEST_F(BadInput, ChannelsAWriterCannotTakeAreLeftOutWithANote) {
    for (const int channels : {5, 6, 9, 200}) {
        WriteExrPlate(In("plate" + std::to_string(channels) + ".exr"), channels);
    }
    struct Row {
        const char* format;
        int channels;
        bool toStdout;
    };
    const Row rows[] = {{"dpx", 5, false}, {"dpx", 6, false}, {"dpx", 9, false},
                        {"dpx", 200, false}, {"dpx", 5, true}, {"iff", 5, false},
                        {"iff", 9, false}};
    for (const Row& row : rows) {
        const std::string label = std::string(row.format) + ", " + std::to_string(row.channels) +
                                  " channels" + (row.toStdout ? ", to standard output" : "");
        fs::remove_all(root_ / "out");
        fs::create_directories(root_ / "out");
        const std::string result = Out(std::string("result.") + row.format);
        const std::string plate = In("plate" + std::to_string(row.channels) + ".exr").string();
        const Exit run =
            row.toStdout
                ? test_support::RunProcess(
                      "/bin/sh", {"-c", "exec \"$0\" render --input \"$1\" -o - --format dpx > \"$2\"",
                                  TESSEL_EXE, plate, result})
                : Tessel({"render", "--input", plate, "-o", result});
        EXPECT_FALSE(run.signalled) << label << ": killed by a signal\n" << run.err;
        EXPECT_EQ(run.code, 0) << label << ": " << run.err;
        EXPECT_NE(run.err.find("are left out"), std::string::npos) << label << ": " << run.err;
        EXPECT_EQ(Leftovers(), std::vector<std::string>{std::string("result.") + row.format})
            << label;
        auto in = OIIO::ImageInput::open(result);
        ASSERT_TRUE(in) << label << ": " << OIIO::geterror();
        EXPECT_LE(in->spec().nchannels, 4) << label;
    }
}

// A settings file far beyond any look is refused before it is parsed, and
// before any file is made: 15 MB of nested brackets would otherwise cost
// more than a gigabyte.
TEST_F(BadInput, AbsurdSettingsFilesAreRefusedBeforeAnyFileIsMade) {
    WriteFile(In("deep.json"), "{\"changes\": " + std::string(100, '[') + std::string(100, ']') + "}");
    WriteFile(In("nested.json"), std::string(15 << 20, '['));
    WriteFile(In("large.json"), "{\"changes\": [], \"pad\": \"" + std::string(2 << 20, ' ') + "\"}");
    Child oneGibibyte;
    if (!kShadowMemory) oneGibibyte.limits = {{RLIMIT_AS, rlim_t(1) << 30}};
    const Case cases[] = {
        {"a look nested 100 deep", {"--settings", In("deep.json").string()}, "levels deep"},
        {"15 MB of nested brackets", {"--settings", In("nested.json").string()}, "MiB"},
        {"a 2 MB look", {"--settings", In("large.json").string()}, "MiB"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"render", "-o", Out("result.png"), "--size", "8x8"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Exit run = Tessel(args, false, oneGibibyte);
        EXPECT_EQ(run.code, 2) << c.label << ": " << run.err;
        ExpectRefused(run, c, Leftovers());
    }
}

// A run that would write over a file it reads is refused before any frame:
// frame 5 of the first writes a15.png, frame 15's plate.
TEST_F(BadInput, RunsThatWouldWriteOverTheirOwnInputAreRefused) {
    const std::string plate5 = NoiseImage(8, 8);
    const std::string plate15 = NoiseImage(8, 9);
    WriteFile(In("a5.ppm"), plate5);
    WriteFile(In("a15.ppm"), plate15);
    fs::create_directories(root_ / "in" / "sub");
    const std::string in = (root_ / "in").string();
    const Case cases[] = {
        {"overlapping patterns",
         {"render", "--input", in + "/a%d.ppm", "-o", in + "/a1%d.ppm", "--frames", "5,15"},
         "is the input"},
        {"the input as the output",
         {"render", "--input", in + "/a5.ppm", "-o", in + "/a5.ppm"},
         "never writes over its own input"},
        {"the input by another name",
         {"render", "--input", in + "/a5.ppm", "-o", in + "/sub/../a5.ppm"},
         "never writes over its own input"},
        {"one input for a sequence that writes over it",
         {"render", "--input", in + "/a15.ppm", "-o", in + "/a%d.ppm", "--frames", "14-16"},
         "(frame 15)"},
    };
    for (const Case& c : cases) {
        const Exit run = Tessel(c.args);
        EXPECT_EQ(run.code, 2) << c.label << ": " << run.err;
        std::vector<std::string> leftovers = test_support::Listing(root_ / "in");
        leftovers.erase(std::remove_if(leftovers.begin(), leftovers.end(),
                                       [](const std::string& name) {
                                           return name == "a5.ppm" || name == "a15.ppm" ||
                                                  name == "sub";
                                       }),
                        leftovers.end());
        ExpectRefused(run, c, leftovers);
        EXPECT_EQ(ReadWholeFile(In("a5.ppm")), plate5) << c.label;
        EXPECT_EQ(ReadWholeFile(In("a15.ppm")), plate15) << c.label;
    }
}

// ---------------------------------------------------------------------------
// Requests that must simply work
// ---------------------------------------------------------------------------

TEST_F(BadInput, OddButValidRequestsWork) {
    WriteFile(In("nan.pfm"), FloatMapOfNaN());
    const std::string forty(40, '#');
    const std::string longName = std::string(250, 'l') + ".png";  // 254 bytes
    struct Success {
        const char* label;
        std::vector<std::string> args;
        std::vector<std::string> files;  // what out/ must hold after
    };
    const Success cases[] = {
        {"40 '#' for the frame number",
         {"render", "-o", Out("f_" + forty + ".png"), "--size", "8x8", "--frames", "0-3"},
         {"f_" + std::string(39, '0') + "0.png", "f_" + std::string(39, '0') + "1.png",
          "f_" + std::string(39, '0') + "2.png", "f_" + std::string(39, '0') + "3.png"}},
        {"a 254-byte name", {"render", "-o", Out(longName), "--size", "8x8"}, {longName}},
        {"a rate that needs exact ticks",
         {"render", "-o", Out("r#.png"), "--size", "8x8", "--fps", "50000.123456", "--frames",
          "0-1"},
         {"r0000.png", "r0001.png"}},
        {"a step larger than any frame",
         {"render", "-o", Out("s#.png"), "--size", "8x8", "--frames", "1-2x9223372036854775807"},
         {"s0001.png"}},
        // A frame place is read in the file name only, and a backslash
        // makes one of its characters literal.
        {"a folder whose name holds '#'",
         {"render", "-o", Out("take#2/r.png"), "--size", "8x8"},
         {"take#2", "take#2/r.png"}},
        {"a sequence in a folder whose name holds places",
         {"render", "-o", Out("sf#2@%d$F/f.#.png"), "--size", "8x8", "--frames", "1-2"},
         {"sf#2@%d$F", "sf#2@%d$F/f.0001.png", "sf#2@%d$F/f.0002.png"}},
        {"an escaped '#' in the file name",
         {"render", "-o", Out("take\\#2.png"), "--size", "8x8"},
         {"take#2.png"}},
        {"escaped places beside the frame place",
         {"render", "-o", Out("v\\$F\\@%%_#.png"), "--size", "8x8", "--frames", "3"},
         {"v$F@%_0003.png"}},
        {"a ratio rate",
         {"render", "-o", Out("ntsc.png"), "--size", "8x8", "--fps", "24000/1001"},
         {"ntsc.png"}},
        // NaN has no integer value; the integer files get 0 for it.
        {"float NaN written to an integer file",
         {"render", "-o", Out("nan.png"), "--size", "8x8", "--depth", "32", "--layer-color",
          "1e39,0,0,1", "--set", "Blend Mode=Difference"},
         {"nan.png"}},
        {"float NaN input rendered at 8 bits",
         {"render", "-o", Out("nan8.png"), "--input", In("nan.pfm").string(), "--depth", "8"},
         {"nan8.png"}},
    };
    for (const Success& c : cases) {
        fs::remove_all(root_ / "out");
        fs::create_directories(root_ / "out");
        for (const std::string& file : c.files) {
            if (file.find('/') != std::string::npos) {
                fs::create_directories(root_ / "out" / fs::path(file).parent_path());
            }
        }
        const Exit run = Tessel(c.args);
        EXPECT_EQ(run.code, 0) << c.label << ": " << run.err;
        std::vector<std::string> expected = c.files;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Leftovers(), expected) << c.label;
    }
}

TEST_F(BadInput, ReplacingAFileKeepsItsModeAndOwner) {
    const std::string out = Out("private.png");
    WriteFile(out, "earlier");
    ASSERT_EQ(::chmod(out.c_str(), 0640), 0);
    // Root may give the file away first; the new file must go back to its
    // owner.
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(out.c_str(), 65534, 65534), 0);
    }
    const Exit run = Tessel({"render", "-o", out, "--size", "8x8"});
    ASSERT_EQ(run.code, 0) << run.err;
    struct stat after {};
    ASSERT_EQ(::stat(out.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 0777, 0640u);
    if (root) {
        EXPECT_EQ(after.st_uid, 65534u);
        EXPECT_EQ(after.st_gid, 65534u);
    }
    EXPECT_NE(ReadWholeFile(out), "earlier");
}

// ---------------------------------------------------------------------------
// Disks that fill up
// ---------------------------------------------------------------------------

// Every format tessel writes, each a file of many kilobytes: a layer of
// noise, kept by a blend of the fills with it, which no format compresses
// away.
const char* const kWrittenFormats[] = {"png", "jpg", "tif",  "exr", "dpx", "bmp", "tga",
                                       "ppm", "hdr", "webp", "gif", "jp2", "iff"};

std::string NoiseImage(int width, int height) {
    std::string bytes = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    std::uint32_t state = 12345;
    for (int i = 0; i < width * height * 3; ++i) {
        state = state * 1664525u + 1013904223u;
        bytes += char(state >> 24);
    }
    return bytes;
}

// Writes each format over an earlier file where the file cannot be
// written whole, and checks that the earlier file is as it was.
void ExpectEarlierFilesKept(const std::function<Exit(const std::string&)>& render,
                            const std::function<std::string(const std::string&)>& path,
                            const char* message) {
    for (const char* format : kWrittenFormats) {
        const std::string out = path(format);
        WriteFile(out, std::string("earlier ") + format);
        ::chmod(out.c_str(), 0600);
        const Exit run = render(out);
        const Case c = {format, {}, message};
        std::vector<std::string> leftovers;
        for (const auto& entry : fs::directory_iterator(fs::path(out).parent_path())) {
            const std::string name = entry.path().filename().string();
            if (name.find(".tessel-") != std::string::npos) leftovers.push_back(name);
        }
        EXPECT_EQ(run.code, 4) << format << ": " << run.err;
        ExpectRefused(run, c, leftovers);
        EXPECT_EQ(ReadWholeFile(out), std::string("earlier ") + format) << format;
        struct stat kept {};
        ::stat(out.c_str(), &kept);
        EXPECT_EQ(kept.st_mode & 0777, 0600u) << format;
    }
}

TEST_F(BadInput, FileSizeLimitLeavesTheEarlierFileAsItWas) {
    WriteFile(In("noise.ppm"), NoiseImage(256, 256));
    // 8 KiB a file, as bash's `ulimit -f 8` sets; beyond it a write fails with
    // EFBIG, or the process gets SIGXFSZ unless it ignores it.
    Child limited;
    limited.limits = {{RLIMIT_FSIZE, 8 << 10}};
    ExpectEarlierFilesKept(
        [&](const std::string& out) {
            // -q: the note on the PPM's Rec709 label is not what is tested.
            return Tessel({"render", "-q", "-o", out, "--input", In("noise.ppm").string(), "--set",
                           "Blend Mode=Difference"},
                          false, limited);
        },
        [&](const std::string& format) { return Out(std::string("earlier.") + format); },
        "File too large");
}

TEST_F(BadInput, FullFileSystemLeavesTheEarlierFileAsItWas) {
    // A small file system of the test's own, in a mount namespace of its
    // own so that nothing outside this process sees it.
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a file system needs root";
    ASSERT_EQ(::unshare(CLONE_NEWNS), 0) << std::strerror(errno);
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        // In a chroot the root is no mount point, and the mounts that hold
        // it are out of sight: a file system mounted here could show up on
        // the machine outside, so the test doesn't mount one.
        ASSERT_EQ(errno, EINVAL) << std::strerror(errno);
        GTEST_SKIP() << "the root is not a mount point (a chroot?): no private mounts here";
    }
    const fs::path disk = root_ / "disk";
    fs::create_directories(disk);
    ASSERT_EQ(::mount("tessel-test", disk.c_str(), "tmpfs", 0, "size=512k"), 0)
        << std::strerror(errno);
    WriteFile(In("noise.ppm"), NoiseImage(256, 256));
    for (const char* format : kWrittenFormats) {
        WriteFile((disk / (std::string("earlier.") + format)).string(),
                  std::string("earlier ") + format);
    }
    // Fill it in pages, then give back two: writes start and then fail.
    std::vector<fs::path> fillers;
    for (int i = 0;; ++i) {
        const fs::path filler = disk / ("filler-" + std::to_string(i));
        const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        const std::string page(4096, 'x');
        const bool full = ::write(fd, page.data(), page.size()) != ssize_t(page.size());
        ::close(fd);
        if (full) break;
        fillers.push_back(filler);
    }
    ASSERT_GE(fillers.size(), 2u);
    fs::remove(fillers[0]);
    fs::remove(fillers[1]);
    ExpectEarlierFilesKept(
        [&](const std::string& out) {
            return Tessel({"render", "-q", "-o", out, "--input", In("noise.ppm").string(), "--set",
                           "Blend Mode=Difference"});
        },
        [&](const std::string& format) {
            return (disk / (std::string("earlier.") + format)).string();
        },
        "No space left on device");
    ::umount2(disk.c_str(), MNT_DETACH);
}

// ---------------------------------------------------------------------------
// A neighbour who can write to the output folder
// ---------------------------------------------------------------------------

// Another user swaps tessel's temporary file for a link to a file of their
// choosing the moment it appears. tessel must write to the file it made,
// never through the link, and must not put the link in place of the output.
TEST_F(BadInput, ASwappedTemporaryFileIsNeverWrittenThrough) {
    const fs::path victim = root_ / "victim.txt";
    WriteFile(victim, "not yours");
    const fs::path out = root_ / "out";
    const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, out.c_str(), IN_CREATE), 0);
    std::atomic<bool> swapped{false};
    std::atomic<bool> stop{false};
    std::thread neighbour([&] {
        alignas(inotify_event) char events[4096];
        while (!stop && !swapped) {
            pollfd ready{watch, POLLIN, 0};
            if (::poll(&ready, 1, 10) <= 0) continue;
            const ssize_t got = ::read(watch, events, sizeof events);
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                at += ssize_t(sizeof(inotify_event) + event->len);
                if (event->len == 0 || std::strstr(event->name, ".tessel-") == nullptr) continue;
                const fs::path temp = out / event->name;
                ::unlink(temp.c_str());
                if (::symlink(victim.c_str(), temp.c_str()) == 0) swapped = true;
            }
        }
    });
    const Exit run = Tessel({"render", "-o", (out / "result.png").string(), "--size", "64x64"});
    stop = true;
    neighbour.join();
    ::close(watch);
    ASSERT_TRUE(swapped) << "the neighbour never saw a temporary file";
    EXPECT_EQ(ReadWholeFile(victim), "not yours");
    EXPECT_FALSE(fs::is_symlink(out / "result.png"));
    const Case c = {"temporary file swapped for a link", {}, "was replaced"};
    EXPECT_EQ(run.code, 4) << run.err;
    std::vector<std::string> leftovers;  // the neighbour's link is theirs
    for (const auto& entry : fs::directory_iterator(out)) {
        if (!entry.is_symlink()) leftovers.push_back(entry.path().filename().string());
    }
    ExpectRefused(run, c, leftovers);
}

// The neighbour waits until tessel has renamed its file into place, then
// renames something of their own over the name. fanotify holds tessel at
// its next step (opening the folder to bring the rename to disk) until the
// swap is done, so the race goes the neighbour's way every run. tessel must
// not report success over a file it did not write.
TEST_F(BadInput, AnOutputSwappedRightAfterItsRenameIsNotReportedAsWritten) {
    const fs::path out = root_ / "out";
    const fs::path result = out / "result.png";
    const fs::path victim = root_ / "victim.txt";
    struct Swap {
        const char* label;
        std::function<void(const fs::path&)> plant;  // makes the neighbour's thing at a path
    };
    const Swap swaps[] = {
        {"a link to the neighbour's file",
         [&](const fs::path& at) { ASSERT_EQ(::symlink(victim.c_str(), at.c_str()), 0); }},
        {"a file of the neighbour's", [&](const fs::path& at) { WriteFile(at, "neighbour's"); }},
    };
    for (const Swap& swap : swaps) {
        WriteFile(victim, "not yours");
        fs::remove_all(out);
        fs::create_directories(out);
        const int notify = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_CLOEXEC);
        if (notify < 0) {
            GTEST_SKIP() << "no fanotify permission events here: " << std::strerror(errno);
        }
        ASSERT_EQ(::fanotify_mark(notify, FAN_MARK_ADD, FAN_OPEN_PERM | FAN_ONDIR, AT_FDCWD,
                                  out.c_str()),
                  0)
            << std::strerror(errno);
        std::atomic<bool> swapped{false};
        std::atomic<bool> stop{false};
        std::thread neighbour([&] {
            alignas(fanotify_event_metadata) char events[4096];
            while (!stop) {
                pollfd ready{notify, POLLIN, 0};
                if (::poll(&ready, 1, 10) <= 0) continue;
                const ssize_t got = ::read(notify, events, sizeof events);
                for (ssize_t at = 0; at < got;) {
                    const auto* event = reinterpret_cast<const fanotify_event_metadata*>(events + at);
                    at += ssize_t(event->event_len);
                    // Every opener is let through; tessel only once the swap
                    // is made.
                    if (event->pid != ::getpid() && !swapped && fs::is_regular_file(result)) {
                        const fs::path planted = out / "planted";
                        swap.plant(planted);
                        if (::rename(planted.c_str(), result.c_str()) == 0) swapped = true;
                    }
                    const fanotify_response allow{event->fd, FAN_ALLOW};
                    (void)!::write(notify, &allow, sizeof allow);
                    if (event->fd >= 0) ::close(event->fd);
                }
            }
        });
        const Exit run = Tessel({"render", "-o", result.string(), "--size", "64x64"});
        stop = true;
        neighbour.join();
        ::close(notify);
        ASSERT_TRUE(swapped) << swap.label << ": the neighbour never saw the output in place";
        EXPECT_EQ(ReadWholeFile(victim), "not yours") << swap.label;
        EXPECT_EQ(run.code, 4) << swap.label << ": " << run.err;
        const Case c = {swap.label, {}, "another file was put in its place"};
        std::vector<std::string> leftovers;  // the swapped-in name is theirs
        for (const auto& entry : fs::directory_iterator(out)) {
            if (entry.path().filename() != "result.png") {
                leftovers.push_back(entry.path().filename().string());
            }
        }
        ExpectRefused(run, c, leftovers);
    }
}

// A named pipe or a device at the output's name is left as it is: a rename
// would put a regular file there and leave the pipe's reader waiting.
TEST_F(BadInput, PipesAndDevicesAreNotReplaced) {
    struct Node {
        const char* label;
        const char* name;
        mode_t mode;
        dev_t device;
        const char* message;
    };
    const Node nodes[] = {
        {"a named pipe", "fifo.png", S_IFIFO | 0666, 0, "named pipe"},
        {"a character device", "devnull.png", S_IFCHR | 0666, makedev(1, 3), "device"},
    };
    for (const Node& node : nodes) {
        const std::string out = Out(node.name);
        if (::mknod(out.c_str(), node.mode, node.device) != 0) {
            ADD_FAILURE() << node.label << ": cannot make one here: " << std::strerror(errno);
            continue;
        }
        for (const bool inSequence : {false, true}) {
            // The frame of a sequence meets the node after the first frame
            // was written.
            const std::vector<std::string> args =
                inSequence
                    ? std::vector<std::string>{"render", "-o", Out("seq#.png"), "--size", "8x8",
                                               "--frames", "1-2"}
                    : std::vector<std::string>{"render", "-o", out, "--size", "8x8"};
            if (inSequence) {
                ASSERT_EQ(::rename(out.c_str(), Out("seq0002.png").c_str()), 0);
            }
            const std::string label =
                std::string(node.label) + (inSequence ? ", as a sequence's second frame" : "");
            const Exit run = Tessel(args);
            const std::string at = inSequence ? Out("seq0002.png") : out;
            struct stat after {};
            ASSERT_EQ(::lstat(at.c_str(), &after), 0) << label;
            EXPECT_EQ(after.st_mode & S_IFMT, node.mode & S_IFMT) << label << ": replaced";
            EXPECT_EQ(run.code, 4) << label << ": " << run.err;
            std::vector<std::string> leftovers = Leftovers();
            leftovers.erase(std::remove_if(leftovers.begin(), leftovers.end(),
                                           [&](const std::string& name) {
                                               return name == node.name || name == "seq0002.png" ||
                                                      name == "seq0001.png";
                                           }),
                            leftovers.end());
            ExpectRefused(run, Case{label.c_str(), {}, node.message}, leftovers);
            if (inSequence) {
                ASSERT_EQ(::rename(Out("seq0002.png").c_str(), out.c_str()), 0);
                fs::remove(Out("seq0001.png"));
            }
        }
        fs::remove(out);
    }
}

// A file this user could not open for writing is not replaced through the
// folder's permission: in a shared folder without the sticky bit, another
// user's write-protected file stays theirs.
TEST_F(BadInput, WriteProtectedFilesOfOthersAreNotReplaced) {
    const fs::path shared = root_ / "out" / "shared";
    fs::create_directories(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);
    const fs::path theirs = shared / "theirs.png";
    WriteFile(theirs, "theirs");
    Exit run;
    if (::geteuid() == 0) {
        // root's file, and tessel run as nobody.
        ASSERT_EQ(::chmod(theirs.c_str(), 0644), 0);
        run = test_support::RunProcess("/usr/bin/setpriv",
                                       {"--reuid=65534", "--regid=65534", "--clear-groups",
                                        TESSEL_EXE, "render", "-o", theirs.string(), "--size",
                                        "8x8", "--module", TESSEL_MODULE});
    } else {
        // A file of one's own made read-only is refused by a plain write too.
        ASSERT_EQ(::chmod(theirs.c_str(), 0444), 0);
        run = Tessel({"render", "-o", theirs.string(), "--size", "8x8"});
    }
    struct stat after {};
    ASSERT_EQ(::stat(theirs.c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, ::geteuid());
    EXPECT_EQ(ReadWholeFile(theirs), "theirs");
    EXPECT_EQ(run.code, 4) << run.err;
    std::vector<std::string> leftovers = Leftovers();
    leftovers.erase(std::remove_if(leftovers.begin(), leftovers.end(),
                                   [](const std::string& name) {
                                       return name == "shared" || name == "shared/theirs.png";
                                   }),
                    leftovers.end());
    ExpectRefused(run, Case{"another user's write-protected file", {}, "write-protected"},
                  leftovers);
}

// ---------------------------------------------------------------------------
// Signals
// ---------------------------------------------------------------------------

// A render still at work when the signal comes: tessel makes its temporary
// file before it loads the module, and the test signals it as soon as the
// file shows.
std::vector<std::string> LongRender(const std::string& out) {
    return {"render", "-o", out, "--size", "1200x1200", "--depth", "32", "--threads", "1"};
}

TEST_F(BadInput, EndingSignalsRemoveTheTemporaryFile) {
    const int signals[] = {SIGHUP,    SIGINT,       SIGQUIT,  SIGTERM, SIGUSR1, SIGUSR2,
                           SIGALRM,   SIGPIPE,      SIGPWR,   SIGIO,   SIGSYS,  SIGTRAP,
                           SIGSTKFLT, SIGRTMIN,     SIGRTMIN + 5, SIGRTMAX,
                           // Those a fault raises.
                           SIGABRT,   SIGSEGV,      SIGBUS,   SIGFPE,  SIGILL};
    for (const int signal : signals) {
        const std::string name = strsignal(signal);
        bool seen = false;
        Child how;
        how.limits = {{RLIMIT_CORE, 0}};  // SIGQUIT would leave a core file
        how.meanwhile = [&](pid_t child) {
            seen = AwaitTemporaryFile();
            kill(child, signal);
        };
        const Exit run = Tessel(LongRender(Out("result.exr")), false, how);
        EXPECT_TRUE(seen) << name << ": no temporary file appeared";
        // A sanitizer reports the faults it watches for and exits.
        const bool reported =
            kShadowMemory && (signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE);
        if (reported) {
            EXPECT_NE(run.code, 0) << name;
        } else {
            EXPECT_TRUE(run.signalled) << name << ": exited " << run.code << "\n" << run.err;
            EXPECT_EQ(run.code, 128 + signal) << name;
        }
        EXPECT_TRUE(Leftovers().empty()) << name << " left " << Leftovers().front();
    }
}

// Under nohup, or after `trap '' INT`, the parent asked for the signal to
// be ignored; tessel must not undo that.
TEST_F(BadInput, InheritedIgnoredSignalsStayIgnored) {
    for (const int signal : {SIGHUP, SIGINT}) {
        const std::string name = strsignal(signal);
        bool seen = false;
        Child how;
        how.ignored = {signal};
        how.meanwhile = [&](pid_t child) {
            seen = AwaitTemporaryFile();
            kill(child, signal);
        };
        const Exit run = Tessel(LongRender(Out("result.exr")), false, how);
        EXPECT_TRUE(seen) << name;
        EXPECT_EQ(run.code, 0) << name << ": " << run.err;
        EXPECT_EQ(Leftovers(), std::vector<std::string>{"result.exr"}) << name;
        fs::remove(Out("result.exr"));
    }
}

}  // namespace
