// tessel given what a user can get wrong: input files that are missing,
// cut short or not images at all, sizes no machine can hold, controls that
// do not exist and values no control takes, and outputs that cannot be
// written. Every case must end with one clear line on stderr, a non-zero
// exit (never a signal or an out-of-memory kill) and no output file left
// behind.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;

using Exit = test_support::ProcessResult;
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
    Exit Tessel(const std::vector<std::string>& args, bool full_stacks = false) const {
        test_support::Environment environment;
        if (full_stacks) {
            const char* options = std::getenv("ASAN_OPTIONS");
            const std::string more = std::string(options != nullptr ? options : "") +
                                     ":fast_unwind_on_malloc=0";
            environment.emplace_back("ASAN_OPTIONS", more);
        }
        return test_support::RunProcess(TESSEL_EXE, args, environment);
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
    EXPECT_EQ(run.err.find("tessel: "), line) << c.label << ": more than one message\n"
                                               << run.err;
    const std::string message = run.err.substr(line);
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1)
        << c.label << ": one line expected, got\n" << message;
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

    const std::string out = Out("result.png");
    const auto input = [&](const std::string& name) {
        return std::vector<std::string>{"render", "-o", out, "--input", In(name).string()};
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
        {"0x0", {"render", "-o", out, "--size", "0x0"}, "at least 1x1"},
        {"negative", {"render", "-o", out, "--size", "-5x5"}, ""},
        {"100000x100000", {"render", "-o", out, "--size", "100000x100000"}, "largest layer"},
        {"one row of 10^9", {"render", "-o", out, "--size", "1000000000x1"}, "largest layer"},
        {"past 32 bits", {"render", "-o", out, "--size", "99999999999x99999999999"}, ""},
        {"largest layer in float, more than memory holds",
         {"render", "-o", out, "--size", "30000x30000", "--depth", "32"},
         "memory"},
        {"header of a 100000x100000 image", {"render", "-o", out, "--input", In("huge.ppm").string()},
         "largest layer"},
        {"header of a 2000000000x1 image", {"render", "-o", out, "--input", In("wide.ppm").string()},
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
        {"press an unknown button", {"render", "-o", out, "--size", "8x8", "--press", "Shuffle"},
         ""},
        {"downsample by zero", {"render", "-o", out, "--size", "8x8", "--downsample", "1/0"}, ""},
        {"downsample zero", {"render", "-o", out, "--size", "8x8", "--downsample", "0/1"}, ""},
        {"downsample negative", {"render", "-o", out, "--size", "8x8", "--downsample", "-1/2"},
         ""},
        {"depth 12", {"render", "-o", out, "--size", "8x8", "--depth", "12"}, ""},
        {"unknown option", {"render", "-o", out, "--size", "8x8", "--colour", "red"}, ""},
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
        {"no format for the name", {"render", "-o", Out("result.nosuchformat"), "--size", "8x8"},
         ""},
    };
    for (const Case& c : cases) {
        const Exit run = Tessel(c.args);
        std::vector<std::string> leftovers = Leftovers();
        // The folder standing in the way is the test's own.
        leftovers.erase(std::remove(leftovers.begin(), leftovers.end(), "taken.png"),
                        leftovers.end());
        ExpectRefused(run, c, leftovers);
    }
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

}  // namespace
