// What the pipeline tests share: images read and written with OpenImageIO
// directly, so that a fault in tessel's own reading or writing cannot hide
// itself, and a fixture that runs the built tessel in a scratch folder.
#pragma once

#include <OpenImageIO/imageio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "scratch_folder.h"

namespace pipeline_files {

namespace fs = std::filesystem;

using OIIO::ImageSpec;
using OIIO::TypeDesc;
using test_support::ProcessResult;
using test_support::ReadWholeFile;

// An image as OpenImageIO reads it: its header and every channel as floats.
struct Image {
    ImageSpec spec;
    std::vector<float> pixels;

    float At(int x, int y, int c) const {
        return pixels[(std::size_t(y) * std::size_t(spec.width) + std::size_t(x)) *
                          std::size_t(spec.nchannels) +
                      std::size_t(c)];
    }
};

// The samples as the file stores them: straight-alpha files are not
// premultiplied on reading.
inline Image ReadImage(const fs::path& path) {
    Image image;
    ImageSpec asStored;
    asStored.attribute("oiio:UnassociatedAlpha", 1);
    auto in = OIIO::ImageInput::open(path.string(), &asStored);
    if (!in) {
        ADD_FAILURE() << "cannot read " << path << ": " << OIIO::geterror();
        return image;
    }
    image.spec = in->spec();
    image.pixels.resize(image.spec.image_pixels() * std::size_t(image.spec.nchannels));
    EXPECT_TRUE(in->read_image(0, 0, 0, image.spec.nchannels, TypeDesc::FLOAT, image.pixels.data()))
        << path << ": " << in->geterror();
    return image;
}

inline void WriteImage(const fs::path& path, const ImageSpec& spec,
                       const std::vector<float>& pixels) {
    auto out = OIIO::ImageOutput::create(path.string());
    ASSERT_TRUE(out) << path;
    ASSERT_TRUE(out->open(path.string(), spec)) << path << ": " << out->geterror();
    ASSERT_TRUE(out->write_image(TypeDesc::FLOAT, pixels.data())) << out->geterror();
    ASSERT_TRUE(out->close()) << out->geterror();
}

// An attribute of any type as text ("01:00:00:01" for a timecode).
inline std::string AttributeText(const ImageSpec& spec, const char* name) {
    const OIIO::ParamValue* found = spec.find_attribute(name);
    return found != nullptr ? found->get_string() : std::string();
}

// The first `keep` bytes of `from`, written to `to`.
inline void Truncate(const fs::path& from, const fs::path& to, std::size_t keep) {
    const std::string bytes = ReadWholeFile(from);
    std::ofstream(to, std::ios::binary) << bytes.substr(0, std::min(keep, bytes.size()));
}

// Every sample equal, and the same channels and size. Names the first
// sample that differs.
inline void ExpectSamePixels(const Image& actual, const Image& expected, const std::string& label,
                             float tolerance = 0.0f) {
    ASSERT_EQ(actual.spec.width, expected.spec.width) << label;
    ASSERT_EQ(actual.spec.height, expected.spec.height) << label;
    ASSERT_EQ(actual.spec.nchannels, expected.spec.nchannels) << label;
    for (std::size_t i = 0; i < actual.pixels.size(); ++i) {
        const float a = actual.pixels[i];
        const float e = expected.pixels[i];
        const bool same = tolerance == 0.0f
                              ? a == e
                              : std::fabs(a - e) <= tolerance * std::max(1.0f, std::fabs(e));
        if (!same) {
            const std::size_t n = std::size_t(expected.spec.nchannels);
            const std::size_t pixel = i / n;
            ADD_FAILURE() << label << ": pixel " << pixel % std::size_t(expected.spec.width) << ","
                          << pixel / std::size_t(expected.spec.width) << " channel "
                          << expected.spec.channelnames[i % n] << " is " << a << ", expected " << e;
            return;
        }
    }
}

inline std::string ShellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

class Pipeline : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(root_ / "in");
        fs::create_directories(root_ / "out");
    }

    fs::path In(const std::string& name) const { return root_ / "in" / name; }
    fs::path Out(const std::string& name) const { return root_ / "out" / name; }
    std::vector<std::string> Outputs() const { return test_support::Listing(root_ / "out"); }
    void ClearOutputs() const {
        fs::remove_all(root_ / "out");
        fs::create_directories(root_ / "out");
    }

    ProcessResult Tessel(const std::vector<std::string>& args) const {
        return test_support::RunProcess(TESSEL_EXE, args);
    }
    // `tessel ARGS` as a shell would run it, for pipes and redirections:
    // each element of `command` is quoted, except the shell's own words.
    ProcessResult Shell(const std::string& command) const {
        return test_support::RunProcess("/bin/sh", {"-c", command});
    }
    std::string Command(const std::vector<std::string>& args) const {
        std::string command = ShellQuoted(TESSEL_EXE);
        for (const auto& arg : args) command += " " + ShellQuoted(arg);
        return command;
    }

    // Runs `tessel ARGS` and expects it refused with `code`, a message that
    // holds `message`, and no file written; `label` names the case.
    void ExpectRefused(const std::string& label, const std::vector<std::string>& args, int code,
                       const std::string& message) const {
        const ProcessResult run = Tessel(args);
        const std::string about = label + " " + ::testing::PrintToString(args) + ": " + run.err;
        EXPECT_EQ(run.code, code) << about;
        EXPECT_NE(run.err.find(message), std::string::npos) << about;
        EXPECT_TRUE(Outputs().empty()) << about;
    }

    // Renders and expects success.
    void Render(std::vector<std::string> args) const {
        args.insert(args.begin(), "render");
        const ProcessResult run = Tessel(args);
        ASSERT_EQ(run.code, 0) << ::testing::PrintToString(args) << "\n" << run.err;
    }

    test_support::ScratchFolder scratch_{"pipeline"};
    const fs::path& root_ = scratch_.path();
};

// Normal at zero opacity hands the layer through untouched: the output
// shows exactly what tessel read, and what it wrote of it.
inline const std::vector<std::string> kPassThrough = {"--set", "Blend Mode=Normal", "--set",
                                                      "Opacity=0"};

inline std::vector<std::string> With(std::vector<std::string> args,
                                     const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// A small plate for frame `frame`: a ramp that differs from frame to frame.
inline ImageSpec PlateSpec(int width, int height, int channels, TypeDesc type) {
    ImageSpec spec(width, height, channels, type);
    if (channels == 4) spec.alpha_channel = 3;
    return spec;
}

inline std::vector<float> Ramp(const ImageSpec& spec, int frame, bool withClear = false) {
    std::vector<float> pixels(spec.image_pixels() * std::size_t(spec.nchannels));
    for (int y = 0; y < spec.height; ++y) {
        for (int x = 0; x < spec.width; ++x) {
            float* p = &pixels[(std::size_t(y) * std::size_t(spec.width) + std::size_t(x)) *
                               std::size_t(spec.nchannels)];
            const float u = (x + 0.5f) / spec.width;
            const float v = (y + 0.5f) / spec.height;
            p[0] = u;
            p[1] = v;
            p[2] = float(frame % 7) / 7.0f;
            if (spec.alpha_channel == 3) p[3] = 0.25f + 0.75f * v;
            // The straight colour of a clear pixel does not survive a
            // straight-alpha effect; clear pixels hold none.
            if (withClear && spec.alpha_channel == 3 && x == 0) p[0] = p[1] = p[2] = p[3] = 0.0f;
        }
    }
    return pixels;
}

}  // namespace pipeline_files
