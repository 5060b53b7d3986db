/*
 * Writes pictures to a scratch folder and reads them back, to pin down how pixel values, alpha,
 * windows, extra channels and metadata pass between World pictures and files. Where the stored
 * form matters, the file is opened or made with OpenImageIO directly, so that a mistake made alike
 * in the writer and the reader cannot cancel itself out. Simple cases use WriteImageFile and
 * ReadImageFile; cases with windows or metadata fill an OutputImage, resolve an encoding from the
 * file name, write through an AtomicOutput and commit it before reading. The failure tests check
 * the exit code, part of the message and, for writes, that the folder stays empty.
 */
#include "image_files.h"

#include <OpenImageIO/imageio.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "atomic_output.h"
#include "cli_error.h"
#include "scratch_folder.h"
#include "test_layer.h"
#include "text.h"

namespace vexa::cli {
namespace {

namespace fs = std::filesystem;

// GoogleTest builds a new fixture for each test, so each starts with its own scratch folder
// object, and tests may use plain names without regard to each other.
class ImageFilesTest : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const { return (folder_ / name).string(); }

    // Names in the folder, to show that no temporary file is left behind.
    std::vector<std::string> Listing() const { return test_support::Listing(folder_); }

    test_support::ScratchFolder scratch_{"image-files"};
    // A reference into scratch_, so it must stay declared after it: members are initialised in the
    // order of declaration.
    const fs::path& folder_ = scratch_.path();
};

// Every value a world of the depth can hold, in every channel, at least
// once: a picture that a lossy mapping anywhere would change.
World EveryValue(PixelDepth depth) {
    const int width = 256;
    // At 8 bits a single row of 256 already holds each value once per channel. At 16 bits, 256 ×
    // 130 gives 33280 pixels, enough for the 32769 values from 0 to 32768; a smaller height could
    // leave some out.
    const int height = depth == PixelDepth::k8 ? 2 : 130;
    World picture(width, height, depth);
    // The fixed seed gives the same float picture on each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 4; ++c) {
                switch (depth) {
                    case PixelDepth::k8:
                        // The offset 37 × c makes the four channels of a pixel differ, so swapped
                        // channels show up. At x 10, y 1, channel 2 the value is 10 + 74 + 101 =
                        // 185.
                        picture.SetChannel(x, y, c, double((x + 37 * c + 101 * y) % 256));
                        break;
                    case PixelDepth::k16:
                        // 0..32768 reached by walking the rows; each channel shifted.
                        picture.SetChannel(x, y, c, double((y * width + x + 8191 * c) % 32769));
                        break;
                    case PixelDepth::kFloat:
                        // Floats are too many to list, so they are sampled, from below 0 to above
                        // 1 in order to catch clamping to the 0 to 1 range.
                        picture.SetChannel(
                            x, y, c, std::uniform_real_distribution<float>(-0.5f, 2.0f)(random));
                        break;
                }
            }
        }
    }
    return picture;
}

// A picture's depth and the type its file is expected to store; the writer is given only the name
// and the picture and has to arrive at that type.
struct RoundTrip {
    const char* name;
    PixelDepth depth;
    OIIO::TypeDesc fileType;
};

TEST_F(ImageFilesTest, RoundTripsKeepEveryValue) {
    const RoundTrip trips[] = {
        {"every.png", PixelDepth::k8, OIIO::TypeDesc::UINT8},
        {"every.tif", PixelDepth::k16, OIIO::TypeDesc::UINT16},
        {"every-float.tif", PixelDepth::kFloat, OIIO::TypeDesc::FLOAT},
        {"every16.png", PixelDepth::k16, OIIO::TypeDesc::UINT16},
    };
    for (const auto& trip : trips) {
        const World picture = EveryValue(trip.depth);
        WriteImageFile(Path(trip.name), picture);
        // Opened with the library itself first, because ReadImageFile could hide a file stored in
        // another type by converting it back.
        auto in = OIIO::ImageInput::open(Path(trip.name));
        ASSERT_TRUE(in) << trip.name;
        EXPECT_EQ(in->spec().format, trip.fileType) << trip.name;
        EXPECT_EQ(in->spec().nchannels, 4) << trip.name;
        in->close();
        // No depth is asked for here, so the values must come back in the file's own depth for the
        // comparison below to hold.
        const LoadedImage loaded = ReadImageFile(Path(trip.name));
        EXPECT_EQ(loaded.fileDepth, trip.depth) << trip.name;
        ASSERT_EQ(loaded.picture.width(), picture.width());
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                for (int c = 0; c < 4; ++c) {
                    // Compared exactly, floats included. ASSERT stops at the first wrong value;
                    // EXPECT could print a message for each of many thousands.
                    ASSERT_EQ(loaded.picture.Channel(x, y, c), picture.Channel(x, y, c))
                        << trip.name << " at pixel " << x << "," << y << " channel " << c;
                }
            }
        }
    }
}

TEST_F(ImageFilesTest, SixteenBitFilesScaleFullScale32768To65535) {
    struct Case {
        int world;
        int file;
    };
    // round(world × 65535 ÷ 32768)
    const Case cases[] = {{0, 0}, {1, 2}, {16384, 32768}, {32767, 65533}, {32768, 65535}};
    // One pixel for each case. The rounding matters in the middle: 16384 × 65535 ÷ 32768 is
    // 32767.5, which goes up to 32768, while 32767 gives just over 65533.
    World picture(int(std::size(cases)), 1, PixelDepth::k16);
    for (int i = 0; i < int(std::size(cases)); ++i) {
        for (int c = 0; c < 4; ++c) picture.SetChannel(i, 0, c, cases[i].world);
    }
    WriteImageFile(Path("scale.tif"), picture);
    OIIO::ImageSpec asStored;
    // Asks the library for straight alpha as stored. By default it multiplies colour by alpha when
    // reading, and the pixel with 32768 in all channels would come back as about 16384.
    asStored.attribute("oiio:UnassociatedAlpha", 1);
    auto in = OIIO::ImageInput::open(Path("scale.tif"), &asStored);
    ASSERT_TRUE(in);
    std::vector<std::uint16_t> data(std::size(cases) * 4);
    ASSERT_TRUE(in->read_image(0, 0, 0, 4, OIIO::TypeDesc::UINT16, data.data()));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Four values a pixel, so i * 4 is the first channel of pixel i, a colour channel that
        // default reading would have changed.
        EXPECT_EQ(data[i * 4], cases[i].file) << "world value " << cases[i].world;
    }
}

// The red value makes the whole trip: 0.8 × 0.5 is stored as 0.4, and reading divides by the alpha
// of 0.5 to get 0.8 again.
TEST_F(ImageFilesTest, ExrIsPremultipliedOnDiskAndStraightInPictures) {
    World picture(1, 1, PixelDepth::kFloat);
    picture.Set(0, 0, Rgba{0.8, 0.4, 0.2, 0.5});
    WriteImageFile(Path("alpha.exr"), picture);
    auto in = OIIO::ImageInput::open(Path("alpha.exr"));
    ASSERT_TRUE(in);
    float stored[4];
    ASSERT_TRUE(in->read_image(0, 0, 0, 4, OIIO::TypeDesc::FLOAT, stored));
    EXPECT_FLOAT_EQ(stored[0], 0.4f);
    EXPECT_FLOAT_EQ(stored[3], 0.5f);
    const Rgba back = ReadImageFile(Path("alpha.exr")).picture.Get(0, 0);
    EXPECT_FLOAT_EQ(float(back.red), 0.8f);
    EXPECT_FLOAT_EQ(float(back.green), 0.4f);
    EXPECT_FLOAT_EQ(float(back.alpha), 0.5f);
}

TEST_F(ImageFilesTest, PngIsStraightOnDisk) {
    World picture(1, 1, PixelDepth::k8);
    // A World keeps alpha in channel 0 and red in channel 1, while the file holds red, green,
    // blue, alpha. So red is expected in stored[0] and alpha in stored[3].
    picture.SetChannel(0, 0, 0, 100);  // alpha
    picture.SetChannel(0, 0, 1, 200);  // red
    WriteImageFile(Path("straight.png"), picture);
    OIIO::ImageSpec config;
    // Without this the library would premultiply on reading, and red would show as 200 × 100 ÷
    // 255, about 78, although the file holds 200.
    config.attribute("oiio:UnassociatedAlpha", 1);
    auto in = OIIO::ImageInput::open(Path("straight.png"), &config);
    ASSERT_TRUE(in);
    std::uint8_t stored[4];
    ASSERT_TRUE(in->read_image(0, 0, 0, 4, OIIO::TypeDesc::UINT8, stored));
    EXPECT_EQ(stored[0], 200);
    EXPECT_EQ(stored[3], 100);
}

TEST_F(ImageFilesTest, DepthConversionOnReading) {
    World picture(3, 1, PixelDepth::k8);
    const int values[] = {0, 128, 255};
    for (int x = 0; x < 3; ++x) {
        // Alpha gets the same value as the colours, so the middle pixel is half transparent. A
        // reader that left it premultiplied would give about 64 in place of 128.
        for (int c = 0; c < 4; ++c) picture.SetChannel(x, 0, c, values[x]);
    }
    WriteImageFile(Path("eight.png"), picture);
    struct Case {
        PixelDepth depth;
        // Exact values in the units of the depth: 128 × 32768 ÷ 255 is 16448.25, so 16448. The
        // float case is narrowed to float first, because the picture holds floats and the double
        // quotient would not compare equal.
        double expected[3];
    };
    const Case cases[] = {
        {PixelDepth::k8, {0, 128, 255}},
        {PixelDepth::k16, {0, 16448, 32768}},  // round(v × 32768 ÷ 255)
        {PixelDepth::kFloat, {0, float(128.0 / 255.0), 1.0}},
    };
    for (const auto& c : cases) {
        // The second argument sets the depth of the picture only; fileDepth goes on reporting what
        // the file holds.
        const LoadedImage loaded = ReadImageFile(Path("eight.png"), c.depth);
        EXPECT_EQ(loaded.fileDepth, PixelDepth::k8);
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(loaded.picture.Channel(x, 0, 1), c.expected[x])
                << int(c.depth) << "-bit, pixel " << x;
        }
    }
}

TEST_F(ImageFilesTest, GreyFilesWithoutAlphaAreOpaque) {
    // Made with the library directly, because a one-channel file is needed and a World has four
    // channels.
    auto out = OIIO::ImageOutput::create(Path("grey.png"));
    OIIO::ImageSpec spec(2, 1, 1, OIIO::TypeDesc::UINT8);
    ASSERT_TRUE(out->open(Path("grey.png"), spec));
    const std::uint8_t grey[2] = {10, 240};
    ASSERT_TRUE(out->write_image(OIIO::TypeDesc::UINT8, grey));
    out->close();
    const World picture = ReadImageFile(Path("grey.png")).picture;
    for (int x = 0; x < 2; ++x) {
        // Missing alpha is filled in as 255, full at 8 bits, and the loop below expects the one
        // grey value in red, green and blue alike.
        EXPECT_EQ(picture.Channel(x, 0, 0), 255) << "alpha at " << x;
        for (int c = 1; c < 4; ++c) EXPECT_EQ(picture.Channel(x, 0, c), grey[x]) << "at " << x;
    }
}

// Each path fails for a different reason, yet all must end in the output exit code. The folder is
// listed after each case, so a leftover is blamed on the case that made it.
TEST_F(ImageFilesTest, FailuresLeaveNoFileBehind) {
    struct Case {
        const char* label;
        std::string path;
        const char* message;
    };
    const Case cases[] = {
        {"unknown extension", Path("picture.nosuchformat"), "no image format"},
        {"missing folder", Path("missing/picture.png"), "cannot write"},
        {"a folder", folder_.string(), "it is a folder"},
    };
    const World picture(4, 4, PixelDepth::k8);
    for (const auto& c : cases) {
        try {
            WriteImageFile(c.path, picture);
            ADD_FAILURE() << c.label << " was written";
        } catch (const CliError& e) {
            EXPECT_EQ(e.code(), ExitCode::kOutput) << c.label;
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
                << c.label << ": " << e.what();
        }
        // The message is built only when the check fails, so front() is not called on an empty
        // list.
        EXPECT_TRUE(Listing().empty()) << c.label << " left " << Listing().front();
    }
}

TEST_F(ImageFilesTest, UnreadableInputsAreInputErrors) {
    // The stream is a temporary, closed at the end of this statement, so the text is in the file
    // before it is read.
    std::ofstream(Path("junk.png")) << "not an image";
    for (const std::string& path : {Path("junk.png"), Path("absent.png")}) {
        try {
            ReadImageFile(path);
            ADD_FAILURE() << path << " was read";
        } catch (const CliError& e) {
            EXPECT_EQ(e.code(), ExitCode::kInput) << path;
            EXPECT_NE(std::string(e.what()).find("cannot read input"), std::string::npos);
            // The message must stay on one line whatever reason it carries for the failure.
            EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos) << "one line only";
        }
    }
}

// An OpenEXR with overscan, channels beyond RGBA of two types, and
// attributes of the picture and of the file: what a read and a write
// carry on, and what they leave.
TEST_F(ImageFilesTest, WindowsChannelsAndMetadataCarryThroughAReadAndAWrite) {
    OIIO::ImageSpec spec(8, 6, 6, OIIO::TypeDesc::HALF);
    // The data window is 8 × 6 from (-3, -2) and the display window 5 × 4 from the origin. Origins
    // and sizes all differ, so mixing up the two windows or their axes changes a number checked
    // below.
    spec.x = -3;
    spec.y = -2;
    spec.full_width = 5;
    spec.full_height = 4;
    spec.channelnames = {"R", "G", "B", "A", "Z", "id"};
    spec.alpha_channel = 3;
    // Types are given for each channel, so that Z can be a full float beside half channels; this
    // is what the later type checks rely on.
    spec.channelformats = {OIIO::TypeDesc::HALF, OIIO::TypeDesc::HALF,  OIIO::TypeDesc::HALF,
                           OIIO::TypeDesc::HALF, OIIO::TypeDesc::FLOAT, OIIO::TypeDesc::HALF};
    spec.attribute("ImageDescription", "kept");
    spec.attribute("Make", "kept too");
    spec.attribute("compression", "dwaa");  // the file's, not the picture's
    std::vector<float> pixels(8 * 6 * 6);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        // Pixels are interleaved, so i % 6 is the channel. Alpha is 1, which leaves colours the
        // same premultiplied or straight. Z starts at 1000.004, where half floats are 0.5 apart,
        // so passing it through half would lose the fraction.
        pixels[i] = i % 6 == 3   ? 1.0f
                    : i % 6 == 4 ? 1000.0f + float(i) * 0.001f
                                 : float(i % 7) / 7.0f;
    }
    {
        auto out = OIIO::ImageOutput::create(Path("in.exr"));
        ASSERT_TRUE(out->open(Path("in.exr"), spec));
        ASSERT_TRUE(out->write_image(OIIO::TypeDesc::FLOAT, pixels.data()));
        out->close();
    }

    const LoadedImage loaded = ReadImageFile(Path("in.exr"), PixelDepth::kFloat);
    EXPECT_TRUE(loaded.windows == (ImageWindows{-3, -2, 8, 6, 0, 0, 5, 4}));
    EXPECT_EQ(loaded.extras.names, (std::vector<std::string>{"Z", "id"}));
    EXPECT_EQ(loaded.extras.types[0], OIIO::TypeDesc::FLOAT);
    // pixels[4] is channel 4 of the first pixel, the first Z value. It compares exactly because Z
    // is stored as a float.
    EXPECT_EQ(loaded.extras.values[0], pixels[4]);
    EXPECT_EQ(loaded.colorSpace, "Linear");
    const auto has = [&](const char* name) { return loaded.metadata.contains(name); };
    EXPECT_TRUE(has("ImageDescription") && has("Make"));
    for (const auto& attribute : loaded.metadata) {
        const std::string name = attribute.name().string();
        // Attributes that describe how the file was stored must not reach the metadata, or a later
        // write would carry them into a file stored in another way.
        EXPECT_NE(name, "compression");
        EXPECT_NE(name.rfind("oiio:", 0), 0u) << name;
        EXPECT_NE(name.rfind("openexr:", 0), 0u) << name;
    }

    OutputImage image;
    image.picture = loaded.picture.Copy();
    image.windows = loaded.windows;
    image.extras = loaded.extras;
    image.metadata = loaded.metadata;
    AtomicOutput file(Path("out.exr"));
    // The encoding comes from default options and the file name. The image is written through the
    // AtomicOutput's writer, so Commit() has to follow the complete write and come before the file
    // is opened by name.
    WriteImage(image, ResolveEncoding(EncodingOptions(), Path("out.exr")), Path("out.exr"),
               Quoted(Path("out.exr")), file.writer());
    file.Commit();
    auto in = OIIO::ImageInput::open(Path("out.exr"));
    ASSERT_TRUE(in);
    const OIIO::ImageSpec& back = in->spec();
    EXPECT_EQ(std::vector<int>({back.x, back.y, back.full_width, back.full_height}),
              std::vector<int>({-3, -2, 5, 4}));
    EXPECT_EQ(back.channelnames, spec.channelnames);
    // Channel 4 is Z: its float type must survive the write, not only its name.
    EXPECT_EQ(back.channelformat(4), OIIO::TypeDesc::FLOAT);
    EXPECT_EQ(back.get_string_attribute("ImageDescription"), "kept");
    EXPECT_EQ(back.get_string_attribute("compression"), "zip") << "the writer's own default";
    // Each as the input file stored it (the id in half floats).
    std::vector<float> extras(8 * 6 * 2);
    std::vector<float> stored(8 * 6 * 2);
    // Channels 4 up to but not including 6, which are Z and id, hence two values a pixel in the
    // buffers. The comparison is between the two files, because id was already rounded to half
    // when in.exr was written and no longer equals pixels.
    ASSERT_TRUE(in->read_image(0, 0, 4, 6, OIIO::TypeDesc::FLOAT, extras.data()));
    ASSERT_TRUE(OIIO::ImageInput::open(Path("in.exr"))
                    ->read_image(0, 0, 4, 6, OIIO::TypeDesc::FLOAT, stored.data()));
    EXPECT_EQ(extras, stored);
    EXPECT_EQ(stored[0], pixels[4]) << "Z, a float, beyond what half holds";
}

// OpenImageIO's TIFF writer leaves a file its reader cannot open when it
// writes EXIF attributes through a descriptor; such files are written
// without them, and without the sRGB label kept among them.
TEST_F(ImageFilesTest, TiffWithExifAttributesStaysReadable) {
    OutputImage image;
    image.picture = MakeSwatchLayer(16, 9, PixelDepth::k8);
    image.windows = ImageWindows::Frame(16, 9);
    image.colorSpace = "sRGB";
    // The attribute that would trigger the trouble, beside an ordinary one, to show that only the
    // EXIF part is left out.
    image.metadata.push_back(OIIO::ParamValue("Exif:Flash", 1));
    image.metadata.push_back(OIIO::ParamValue("ImageDescription", "kept"));
    const Encoding encoding = ResolveEncoding(EncodingOptions(), Path("exif.tif"));
    // ResolveEncoding sees just the options and the name, so the flag is set for this kind of file
    // before it is known whether the picture has any EXIF attributes.
    EXPECT_TRUE(encoding.exifBreaksFile);
    AtomicOutput file(Path("exif.tif"));
    WriteImage(image, encoding, Path("exif.tif"), Quoted(Path("exif.tif")), file.writer());
    file.Commit();
    const LoadedImage loaded = ReadImageFile(Path("exif.tif"));
    // Leaving attributes out must not touch the pixels, so the whole picture is compared.
    EXPECT_TRUE(loaded.picture.SameBytes(image.picture));
    EXPECT_TRUE(loaded.metadata.contains("ImageDescription"));
}

TEST_F(ImageFilesTest, OverwritesAnExistingFileWhole) {
    WriteImageFile(Path("same.png"), MakeSwatchLayer(32, 18, PixelDepth::k8));
    // Smaller than the picture it replaces, so anything left over from the first file would
    // matter.
    const World second(8, 8, PixelDepth::k8);
    WriteImageFile(Path("same.png"), second);
    EXPECT_TRUE(ReadImageFile(Path("same.png")).picture.SameBytes(second));
    // The exact list shows both that the name was reused and that neither write left a temporary
    // file.
    EXPECT_EQ(Listing(), std::vector<std::string>{"same.png"});
}

}  // namespace
}  // namespace vexa::cli
