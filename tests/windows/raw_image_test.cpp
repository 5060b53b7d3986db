// tessel-raw's image files: what is written reads back the same at every
// depth, and a damaged file is refused with a reason instead of being read.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "frame_set.h"
#include "raw_image.h"
#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using vexa::cli::raw::MakeTestLayer;
using vexa::cli::raw::ReadRawImage;
using vexa::cli::raw::WriteRawImage;
using vexa::host::kAllDepths;
using vexa::host::World;

// Each test gets its own fixture object, so the scratch folder member is constructed anew for
// every test and files are addressed by bare name through Path.
class RawImage : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    void WriteBytes(const std::string& name, const std::string& bytes) const {
        // Binary mode matters on Windows: text mode would turn each "\n" of the header into two
        // bytes, and the file would no longer hold the bytes given.
        std::FILE* file = std::fopen(Path(name).c_str(), "wb");
        // A failed assertion here returns from WriteBytes only; the calling test carries on.
        ASSERT_NE(file, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    test_support::ScratchFolder scratch_{"raw-test"};
    // Must stay declared after scratch_, because members are initialised in declaration order and
    // this one is bound from it.
    const fs::path& dir_ = scratch_.path();
};

TEST_F(RawImage, ReadsBackWhatItWroteAtEveryDepth) {
    for (const auto depth : kAllDepths) {
        const World layer = MakeTestLayer(13, 7, depth);
        const std::string path = Path("layer.raw");
        std::string error;
        ASSERT_TRUE(WriteRawImage(path, layer, &error)) << error;
        World back;
        ASSERT_TRUE(ReadRawImage(path, &back, &error))
            << vexa::host::DepthName(depth) << ": " << error;
        std::string where;
        EXPECT_TRUE(back.SameBytes(layer, &where)) << vexa::host::DepthName(depth) << ": " << where;
        // Header, then exactly the pixels, no row padding.
        const auto expected_size = std::string("TESSEL-RAW 1\n13 7 ").size() +
                                   std::to_string(static_cast<int>(depth)).size() + 1 +
                                   std::string("ARGB\n").size() +
                                   13u * 7u * vexa::host::BytesPerPixel(depth);
        // Catches extra bytes that a writer and reader could agree on and so pass the round trip.
        // At depth 8 with four bytes per pixel, 25 header bytes plus 13 * 7 * 4 = 364 give 389.
        EXPECT_EQ(fs::file_size(path), expected_size) << vexa::host::DepthName(depth);
    }
}

struct DamagedCase {
    const char* what;
    std::string bytes;
};

TEST_F(RawImage, RefusesDamagedFiles) {
    // Eight bytes fill a 2x1 image at depth 8, so the wrong magic and channel order cases each
    // have a single fault.
    const std::string two_pixels(2 * 4, '\x7f');
    const DamagedCase cases[] = {
        {"empty file", ""},
        {"wrong magic", "TESSEL-RAW 2\n2 1 8\nARGB\n" + two_pixels},
        {"unknown depth", "TESSEL-RAW 1\n2 1 12\nARGB\n" + two_pixels},
        {"negative width", "TESSEL-RAW 1\n-2 1 8\nARGB\n" + two_pixels},
        {"absurd height", "TESSEL-RAW 1\n2 99999999 8\nARGB\n" + two_pixels},
        {"other channel order", "TESSEL-RAW 1\n2 1 8\nRGBA\n" + two_pixels},
        {"pixels cut short", "TESSEL-RAW 1\n2 1 8\nARGB\n" + two_pixels.substr(0, 5)},
        {"bytes after the pixels", "TESSEL-RAW 1\n2 1 8\nARGB\n" + two_pixels + "x"},
    };
    for (const DamagedCase& c : cases) {
        WriteBytes("damaged.raw", c.bytes);
        // Fresh for each case, so a message left by an earlier one cannot satisfy the check for a
        // reason.
        World image;
        std::string error;
        EXPECT_FALSE(ReadRawImage(Path("damaged.raw"), &image, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
    World image;
    std::string error;
    EXPECT_FALSE(ReadRawImage(Path("missing.raw"), &image, &error));
    // The reason must name the file that could not be read, not merely be non-empty.
    EXPECT_NE(error.find("missing.raw"), std::string::npos) << error;
}

}  // namespace
