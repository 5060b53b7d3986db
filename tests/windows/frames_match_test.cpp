// The Windows build renders what the Linux build renders, bit for bit. The
// test run renders the fixed frame set with tessel-raw twice, natively with
// Vexa_Tessel.so and under wine with Vexa_Tessel.aex, then this compares the
// two folders.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "frame_set.h"
#include "pe_file.h"
#include "raw_image.h"

namespace {

using vexa::cli::raw::FixedFrames;
using vexa::cli::raw::FrameDef;
using vexa::cli::raw::ReadRawImage;
using vexa::host::World;

const std::string kLinux = std::string(TESSEL_FRAMES_DIR) + "/linux";
const std::string kWindows = std::string(TESSEL_FRAMES_DIR) + "/windows";

std::string ReadText(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    std::string error;
    if (!vexa::windows::ReadWholeFile(path, &bytes, &error)) return "(" + error + ")";
    return std::string(bytes.begin(), bytes.end());
}

TEST(WindowsMatchesLinux, RegistrationAndAboutText) {
    const std::string linux_info = ReadText(kLinux + "/info.txt");
    const std::string windows_info = ReadText(kWindows + "/info.txt");
    EXPECT_NE(linux_info.find("about: "), std::string::npos) << linux_info;
    EXPECT_EQ(windows_info, linux_info);
}

TEST(WindowsMatchesLinux, EveryFrameBitForBit) {
    for (const FrameDef& frame : FixedFrames()) {
        const std::string file = std::string("/") + frame.name + ".raw";
        World linux_frame, windows_frame;
        std::string error;
        ASSERT_TRUE(ReadRawImage(kLinux + file, &linux_frame, &error)) << error;
        ASSERT_TRUE(ReadRawImage(kWindows + file, &windows_frame, &error)) << error;
        std::string where;
        EXPECT_TRUE(windows_frame.SameBytes(linux_frame, &where))
            << frame.name << " (" << vexa::host::DepthName(frame.depth) << ", "
            << vexa::cli::raw::RenderPathName(frame.path) << "): " << where;
    }
    EXPECT_EQ(ReadText(kWindows + "/frames.txt"), ReadText(kLinux + "/frames.txt"));
}

}  // namespace
