// What a plate carries through tessel, checked as a pipeline user checks it:
// real files made with OpenImageIO, rendered by the built tessel, and read
// back with OpenImageIO (and, for the parts of a multi-part file, with
// oiiotool). Its data format, compression, depth and parts, its colour label
// in each format's convention, what says who made it, the frame numbers of
// the tools around it, and the messages and documents a new user meets.
#include <OpenImageIO/deepdata.h>
#include <OpenImageIO/imagebuf.h>
#include <OpenImageIO/imagebufalgo.h>
#include <OpenImageIO/imageio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "pipeline_files.h"
#include "scratch_folder.h"

namespace {

using namespace pipeline_files;

// Every value of a 16-bit channel somewhere, partial alpha included: what a
// world that rounds cannot hand through.
std::vector<float> Sixteen(const ImageSpec& spec) {
    // The values are interleaved, so channel c of pixel p sits at p * nchannels + c. The vector
    // starts at zero and the loop fills it completely.
    std::vector<float> pixels(spec.image_pixels() * std::size_t(spec.nchannels));
    for (std::size_t p = 0; p < spec.image_pixels(); ++p) {
        for (int c = 0; c < spec.nchannels; ++c) {
            // The step of 3 is odd, so it shares no factor with 65536. Over a 256x256 image, which
            // has exactly 65536 pixels, p * 3 therefore takes each 16-bit code once per channel:
            // pixel 1 of channel 0 gets 3, pixel 21845 gets 65535, and pixel 21846 wraps round to
            // 2. The offset of 7919 per channel keeps the channels of one pixel apart. A smaller
            // image, or an even step, would leave codes untested.
            pixels[p * std::size_t(spec.nchannels) + std::size_t(c)] =
                float(double((p * 3 + std::size_t(c) * 7919) % 65536) / 65535.0);
        }
        // The index p * 4 + 3 is valid only for four interleaved channels with alpha last, as in
        // the RGBA plates that come here.
        if (spec.alpha_channel == 3) {
            float& a = pixels[p * 4 + 3];
            // Alpha is raised to at least 0.05, about code 3277 of 65535, so the lowest codes are
            // tested in colour but not in alpha. Colour multiplied by an alpha of 0 is gone and
            // could not be compared afterwards.
            a = std::max(a, 0.05f);
        }
    }
    return pixels;
}

// Every 10- or 12-bit code in each channel, as a fraction of full scale.
std::vector<float> Codes(const ImageSpec& spec, int bits) {
    // 10 bits give 1024 levels and 12 bits give 4096. The highest code is one less, which is why
    // the division below is by levels - 1.
    const int levels = 1 << bits;
    std::vector<float> pixels(spec.image_pixels() * std::size_t(spec.nchannels));
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        // In a three-channel image one channel moves on by 15 codes per pixel, and 15 is odd, so
        // it meets every code before it repeats. The 1024x4 scans have 4096 pixels: each 12-bit
        // code comes once per channel and each 10-bit code four times. With 10 bits, value 205 is
        // 1025 % 1024 = 1, stored as 1/1023.
        pixels[i] = float(double((i * 5) % std::size_t(levels)) / double(levels - 1));
    }
    return pixels;
}

// Writes `spec` and `pixels` with OpenImageIO, with its own attributes.
void WritePlate(const fs::path& path, ImageSpec spec, const std::vector<float>& pixels,
                const std::map<std::string, std::string>& attributes = {}) {
    // The values are set as text, so an attribute that has to be a number must be put on the spec
    // before the call. The spec is a copy, so the caller's own stays as it was and can serve for
    // another file.
    for (const auto& [name, value] : attributes) spec.attribute(name, value);
    WriteImage(path, spec, pixels);
}

// The samples of one part (subimage) of a file, as stored, each channel in
// its own type, and its header.
struct Part {
    // Describes this part alone. Type, channel names, tiles and attributes may differ from one
    // part to the next.
    ImageSpec spec;
    // Raw stored values with no conversion, so equal bytes mean equal samples bit for bit,
    // provided the two specs agree on types and channels.
    std::vector<char> bytes;
};

// Reads the parts in file order, so the index in the result is the part's index in the file. A
// file that cannot be opened gives an empty list and a recorded failure, and callers have to check
// the count before they index.
std::vector<Part> ReadParts(const fs::path& path) {
    std::vector<Part> parts;
    auto in = OIIO::ImageInput::open(path.string());
    if (!in) {
        // ADD_FAILURE marks the test as failed but does not stop it. A fatal assertion cannot be
        // used here, because those only work in functions that return void.
        ADD_FAILURE() << "cannot read " << path << ": " << OIIO::geterror();
        return parts;
    }
    // Seeking past the last part returns false, which ends the loop, so the number of parts need
    // not be known. The 0 is the full-resolution level; smaller levels are not read.
    for (int i = 0; in->seek_subimage(i, 0); ++i) {
        Part part;
        // The reader's spec describes the part last sought, so it is copied after the seek and
        // before the next one replaces it.
        part.spec = in->spec();
        // Passing true asks for the size in the file's own types, channel by channel. Three half
        // channels and a float alpha take 2 + 2 + 2 + 4 = 10 bytes a pixel, where a single common
        // type would give another size and the read below would not fit the buffer.
        part.bytes.resize(part.spec.image_bytes(true));
        // TypeDesc::UNKNOWN tells OpenImageIO to hand over the stored types unconverted. Any real
        // type here would convert the samples and hide a change of type between two files. A
        // failed read is recorded, and the part is still added so that the count stays right.
        EXPECT_TRUE(
            in->read_image(i, 0, 0, part.spec.nchannels, TypeDesc::UNKNOWN, part.bytes.data()))
            << path << " part " << i;
        parts.push_back(std::move(part));
    }
    return parts;
}

// ---------------------------------------------------------------------------
// Defaults that keep the plate
// ---------------------------------------------------------------------------

TEST_F(Pipeline, OutputsKeepTheirInputsDataFormatCompressionAndDepth) {
    // The inputs are all written first, one per storage format under test, and the table below
    // then names them. The compression is set away from OpenEXR's usual zip so that an output
    // which merely fell back to the default would be noticed.
    ImageSpec halfPlate = PlateSpec(48, 24, 4, TypeDesc::HALF);
    halfPlate.attribute("compression", "piz");
    WriteImage(In("half-piz.exr"), halfPlate, Ramp(halfPlate, 1));
    ImageSpec dwa = PlateSpec(48, 24, 3, TypeDesc::HALF);
    // The level after the colon is read back at the end of the test as an attribute of its own,
    // since the compression name comes back as plain "dwaa".
    dwa.attribute("compression", "dwaa:100");
    WriteImage(In("dwaa.exr"), dwa, Ramp(dwa, 2));
    // Colour in half, alpha in float: each keeps its own type.
    ImageSpec mixed = PlateSpec(48, 24, 4, TypeDesc::HALF);
    // channelformats holds one entry per channel, in channel order, and takes precedence over the
    // single HALF type given to PlateSpec.
    mixed.channelformats = {TypeDesc::HALF, TypeDesc::HALF, TypeDesc::HALF, TypeDesc::FLOAT};
    WriteImage(In("mixed.exr"), mixed, Ramp(mixed, 3));
    // 256x256 is needed for Sixteen to reach all 65536 codes.
    const ImageSpec png16 = PlateSpec(256, 256, 4, TypeDesc::UINT16);
    WriteImage(In("sixteen.png"), png16, Sixteen(png16));
    ImageSpec tif16 = PlateSpec(256, 256, 4, TypeDesc::UINT16);
    // Marks the stored colour as not multiplied by alpha. An output equal to the input therefore
    // shows that handling the partial alpha did not cost a code.
    tif16.attribute("oiio:UnassociatedAlpha", 1);
    tif16.attribute("compression", "lzw");
    WriteImage(In("sixteen.tif"), tif16, Sixteen(tif16));
    for (const int bits : {10, 12}) {
        // OpenImageIO has no 10- or 12-bit data type. The samples travel as UINT16 and the real
        // depth is the oiio:BitsPerSample attribute, which is why the table checks the two
        // separately. The size gives Codes enough pixels for all 4096 codes of a 12-bit scan.
        ImageSpec dpx = PlateSpec(1024, 4, 3, TypeDesc::UINT16);
        dpx.attribute("oiio:BitsPerSample", bits);
        WritePlate(
            In("scan" + std::to_string(bits) + ".dpx"), dpx, Codes(dpx, bits),
            {{"dpx:Colorimetric", "Printing density"}, {"dpx:Transfer", "Printing density"}});
    }
    const ImageSpec jpeg = PlateSpec(32, 16, 3, TypeDesc::UINT8);
    WriteImage(In("photo.jpg"), jpeg, Ramp(jpeg, 4));
    // A reader that cannot seek past its one image and back.
    WriteImage(In("photo.webp"), jpeg, Ramp(jpeg, 4));

    // One render and what its output has to read back as. Fields that are zero or empty switch
    // their check off, so a case states only what matters to it.
    struct Case {
        const char* label;
        // Where samePixels is set, the input's path has to be the second argument, because the
        // loop takes args[1] as the file to compare with.
        std::vector<std::string> args;
        const char* file;
        TypeDesc type;                       // of the colour
        int bits;                            // oiio:BitsPerSample as read back; 0 not checked
        const char* compression;             // as read back; "" not checked
        bool samePixels;                     // every sample as the input's
        std::vector<TypeDesc> channelTypes;  // when not all `type`
    };
    // The output names are all different. Files from earlier cases stay in place through the loop,
    // and dwaa.exr and scan10.dpx are opened again after it. The pixel comparison is off for dwaa,
    // whose compression is lossy, and for the cases that ask for another type.
    const Case cases[] = {
        {"a half piz plate",
         {"--input", In("half-piz.exr").string()},
         "half.exr",
         TypeDesc::HALF,
         0,
         "piz",
         true,
         {}},
        {"a dwaa plate at level 100",
         {"--input", In("dwaa.exr").string()},
         "dwaa.exr",
         TypeDesc::HALF,
         0,
         "dwaa",
         false,
         {}},
        {"colour in half, alpha in float",
         {"--input", In("mixed.exr").string()},
         "mixed.exr",
         TypeDesc::HALF,
         0,
         "",
         true,
         {TypeDesc::HALF, TypeDesc::HALF, TypeDesc::HALF, TypeDesc::FLOAT}},
        {"a 16-bit PNG, by default",
         {"--input", In("sixteen.png").string()},
         "sixteen.png",
         TypeDesc::UINT16,
         0,
         "",
         true,
         {}},
        {"a 16-bit LZW TIFF with partial alpha",
         {"--input", In("sixteen.tif").string()},
         "sixteen.tif",
         TypeDesc::UINT16,
         16,
         "lzw",
         true,
         {}},
        {"a 10-bit DPX",
         {"--input", In("scan10.dpx").string()},
         "scan10.dpx",
         TypeDesc::UINT16,
         10,
         "",
         true,
         {}},
        {"a 12-bit DPX",
         {"--input", In("scan12.dpx").string()},
         "scan12.dpx",
         TypeDesc::UINT16,
         12,
         "",
         true,
         {}},
        // What the options say goes.
        {"a half piz plate asked for float zip",
         {"--input", In("half-piz.exr").string(), "--data-format", "float", "--compression", "zip"},
         "asked.exr",
         TypeDesc::FLOAT,
         0,
         "zip",
         false,
         {}},
        {"a 10-bit DPX asked for 16 bits",
         {"--input", In("scan10.dpx").string(), "--data-format", "uint16"},
         "scan16.dpx",
         TypeDesc::UINT16,
         16,
         "",
         false,
         {}},
        {"--depth sets the type",
         {"--input", In("half-piz.exr").string(), "--depth", "32"},
         "depth.exr",
         TypeDesc::FLOAT,
         0,
         "piz",
         false,
         {}},
        // A format without the input's type gets today's.
        {"an 8-bit JPEG into OpenEXR",
         {"--input", In("photo.jpg").string()},
         "photo.exr",
         TypeDesc::FLOAT,
         0,
         "zip",
         false,
         {}},
        {"no input", {"--size", "16x8"}, "solid.exr", TypeDesc::FLOAT, 0, "zip", false, {}},
        {"a WebP",
         {"--input", In("photo.webp").string()},
         "webp.png",
         TypeDesc::UINT8,
         0,
         "",
         true,
         {}},
    };
    for (const auto& c : cases) {
        // The output comes first, then the case's own options, then kPassThrough, which is there
        // so that the render leaves the picture alone and a changed sample can be blamed on the
        // file handling.
        const ProcessResult run =
            Tessel(With(With({"render", "-o", Out(c.file).string()}, c.args), kPassThrough));
        // There is no output to inspect after a failed run, so this ends the whole test. The
        // checks below use EXPECT, so one wrong property does not hide the others.
        ASSERT_EQ(run.code, 0) << c.label << ": " << run.err;
        const Image image = ReadImage(Out(c.file));
        const ImageSpec& s = image.spec;
        // channelformat(0) also works when the file has one type for all its channels, in which
        // case the per-channel list is empty.
        EXPECT_EQ(s.channelformat(0), c.type) << c.label;
        if (c.bits != 0) {
            EXPECT_EQ(s.get_int_attribute("oiio:BitsPerSample"), c.bits) << c.label;
        }
        // Tests the first character, so the empty string means that the case makes no claim about
        // compression.
        if (*c.compression) {
            EXPECT_EQ(s.get_string_attribute("compression"), c.compression) << c.label;
        }
        // The list is empty in most cases and the loop then does nothing. The mixed plate needs
        // it, since the check of channel 0 alone would miss an alpha turned into half.
        for (std::size_t i = 0; i < c.channelTypes.size(); ++i) {
            EXPECT_EQ(s.channelformat(int(i)), c.channelTypes[i]) << c.label << ": channel " << i;
        }
        if (c.samePixels) ExpectSamePixels(image, ReadImage(In(c.args[1])), c.label);
    }
    // Compared exactly, as 100 has an exact float value and nothing should recompute it on the way
    // through.
    EXPECT_EQ(ReadImage(Out("dwaa.exr")).spec.get_float_attribute("openexr:dwaCompressionLevel"),
              100.0f);
    // DPX's colour codes go on, and the codes themselves, exactly.
    const ImageSpec scan = ReadImage(Out("scan10.dpx")).spec;
    EXPECT_EQ(scan.get_string_attribute("dpx:Colorimetric"), "Printing density");
    EXPECT_EQ(scan.get_string_attribute("dpx:Transfer"), "Printing density");
}

TEST_F(Pipeline, SixteenBitFilesRoundOnlyWhenAskedWithANote) {
    // Three channels, so no alpha is involved and a difference can come only from how the 16-bit
    // values themselves are carried.
    const ImageSpec png16 = PlateSpec(256, 256, 3, TypeDesc::UINT16);
    WriteImage(In("sixteen.png"), png16, Sixteen(png16));
    const ProcessResult byDefault = Tessel(
        With({"render", "--input", In("sixteen.png").string(), "-o", Out("default.png").string()},
             kPassThrough));
    ASSERT_EQ(byDefault.code, 0) << byDefault.err;
    // Standard error has to be completely empty. A note by default would claim rounding where the
    // comparison on the next line shows none.
    EXPECT_EQ(byDefault.err, "");
    ExpectSamePixels(ReadImage(Out("default.png")), ReadImage(In("sixteen.png")), "by default");

    // The only difference from the run above is --depth 16, so the note can be put down to that
    // option. The run still has to succeed: rounding that was asked for is reported, not refused.
    const ProcessResult asked = Tessel(With({"render", "--input", In("sixteen.png").string(), "-o",
                                             Out("sixteen.png").string(), "--depth", "16"},
                                            kPassThrough));
    ASSERT_EQ(asked.code, 0) << asked.err;
    // Only the opening of the note is matched, which leaves the rest of its wording free to
    // change.
    EXPECT_NE(asked.err.find("tessel: note: --depth 16 rounds a 16-bit file's values"),
              std::string::npos)
        << asked.err;
}

// ---------------------------------------------------------------------------
// Colour labels, each in its format's convention
// ---------------------------------------------------------------------------

TEST_F(Pipeline, TiffFilesCarryTheirColourLabelAsOiiotoolWritesIt) {
    // The JPEG and the PNG hold the same ramp, so the two cases differ in the input's format
    // alone. The third file repeats it at 16 bits, to show that the label does not depend on
    // depth.
    const ImageSpec rgb = PlateSpec(32, 16, 3, TypeDesc::UINT8);
    WriteImage(In("photo.jpg"), rgb, Ramp(rgb, 1));
    WriteImage(In("photo.png"), rgb, Ramp(rgb, 1));
    const ImageSpec deep = PlateSpec(32, 16, 3, TypeDesc::UINT16);
    WriteImage(In("deep.png"), deep, Ramp(deep, 1));
    struct Case {
        const char* label;
        std::string command;  // run by the shell
        const char* file;
        // In EXIF, 1 stands for sRGB and 0xFFFF for uncalibrated, meaning that the colour is
        // something other than sRGB.
        int exifColorSpace;
        const char* space;  // oiio:ColorSpace as read back
    };
    const std::string out = Out("x.tif").string();
    // Builds a command as one line of text rather than a list, because the case through a pipe
    // needs a shell for its redirection and all cases share one loop.
    const auto render = [&](const std::vector<std::string>& args, const char* file) {
        return Command(With({"render", "-o", Out(file).string()}, args));
    };
    // The two cases with a linear working space belong together. Linear output must lose the sRGB
    // label, and converting back on output must restore it, so the label has to follow the
    // output's values and not the input or the working space. The piped case writes to "-", where
    // no file name tells the format, so it passes --format.
    const Case cases[] = {
        {"an sRGB JPEG", render({"--input", In("photo.jpg").string()}, "jpeg.tif"), "jpeg.tif", 1,
         "sRGB"},
        {"an sRGB PNG", render({"--input", In("photo.png").string()}, "png.tif"), "png.tif", 1,
         "sRGB"},
        {"a 16-bit PNG", render({"--input", In("deep.png").string()}, "deep.tif"), "deep.tif", 1,
         "sRGB"},
        {"linear light: not sRGB",
         render({"--input", In("photo.jpg").string(), "--working-space", "linear"}, "linear.tif"),
         "linear.tif", 0xFFFF, ""},
        {"back to sRGB",
         render({"--input", In("photo.jpg").string(), "--working-space", "linear", "--output-space",
                 "sRGB"},
                "back.tif"),
         "back.tif", 1, "sRGB"},
        {"through a pipe",
         Command({"render", "--input", In("photo.jpg").string(), "-o", "-", "--format", "tif"}) +
             " > " + ShellQuoted(Out("piped.tif").string()),
         "piped.tif", 1, "sRGB"},
    };
    for (const auto& c : cases) {
        const ProcessResult run = Shell(c.command);
        // For the piped case the picture goes to standard output and into the file, so the
        // messages on standard error remain readable here.
        ASSERT_EQ(run.code, 0) << c.label << ": " << run.err;
        // The label is no EXIF attribute of the input's that was dropped.
        EXPECT_EQ(run.err.find("EXIF"), std::string::npos) << c.label << ": " << run.err;
        const ImageSpec spec = ReadImage(Out(c.file)).spec;
        // A missing attribute reads as 0, which is neither 1 nor 0xFFFF, so a file with no label
        // at all fails in every case.
        EXPECT_EQ(spec.get_int_attribute("Exif:ColorSpace"), c.exifColorSpace) << c.label;
        // A missing attribute reads as empty text. The linear case expects just that: no colour
        // space is named, rather than a wrong one.
        EXPECT_EQ(spec.get_string_attribute("oiio:ColorSpace"), c.space) << c.label;
    }
    // oiiotool reads it as it reads its own.
    const ProcessResult info =
        test_support::RunProcess(TESSEL_OIIOTOOL, {"--info", "-v", Out("jpeg.tif").string()});
    // Matching oiiotool's printed text shows that the tag is visible to another tool as well, and
    // not only to the reading code used above.
    EXPECT_NE(info.out.find("Exif:ColorSpace: 1"), std::string::npos) << info.out << info.err;
}

// A small OpenColorIO v2 config in the ACES manner: ACEScg is scene-linear,
// and its sRGB space has a name of its own.
constexpr const char* kAcesLikeConfig = R"OCIO(ocio_profile_version: 2

roles:
  default: ACEScg
  scene_linear: ACEScg
  color_picking: sRGB - Texture
  data: Raw

file_rules:
  - !<Rule> {name: Default, colorspace: ACEScg}

displays:
  sRGB:
    - !<View> {name: Raw, colorspace: Raw}

active_displays: [sRGB]
active_views: [Raw]

colorspaces:
  - !<ColorSpace>
    name: ACEScg
    family: ACES
    isdata: false

  - !<ColorSpace>
    name: sRGB - Texture
    family: Utility
    isdata: false
    from_scene_reference: !<GroupTransform>
      children:
        - !<MatrixTransform> {matrix: [1.70505, -0.62179, -0.08326, 0, -0.13026, 1.14080, -0.01055, 0, -0.02400, -0.12897, 1.15297, 0, 0, 0, 0, 1]}
        - !<ExponentWithLinearTransform> {gamma: 2.4, offset: 0.055, direction: inverse}

  - !<ColorSpace>
    name: Raw
    family: Utility
    isdata: true
)OCIO";

// The advice of a colour note, followed: "--output-space NAME converts
// them" gives --output-space NAME, and "--input-space" asks for the
// values' space as the configuration calls it, `sourceSpace` here.
std::vector<std::string> FollowAdvice(const std::string& note, const std::string& sourceSpace) {
    // Stays empty when the note holds neither piece of advice, and the caller treats that as a
    // failure.
    std::vector<std::string> args;
    // Only the option is looked for, since the note cannot know which space the values are in. The
    // caller supplies that name.
    if (note.find("with --input-space") != std::string::npos) args = {"--input-space", sourceSpace};
    const std::string marker = "--output-space ";
    // The last mention is taken, in case the option is named earlier in the text. If there is
    // none, at is npos, the next search starts past the end and finds nothing either, and the test
    // of both positions below skips the note.
    const std::size_t at = note.rfind(marker);
    const std::size_t end = note.find(" converts them", at);
    if (at != std::string::npos && end != std::string::npos) {
        // The name is what lies between the marker and " converts them". The marker is 15
        // characters long, so with at = 40 and end = 61 the name starts at 55 and has 61 - 40 - 15
        // = 6 characters, as "ACEScg" does. It is added as one argument, so a name with blanks in
        // it, such as "sRGB - Texture", stays whole.
        args.insert(args.end(),
                    {"--output-space", note.substr(at + marker.size(), end - at - marker.size())});
    }
    return args;
}

TEST_F(Pipeline, ColourNotesGiveAdviceThatWorksUnderAnyConfig) {
    const ImageSpec rgb = PlateSpec(32, 16, 3, TypeDesc::UINT8);
    WriteImage(In("photo.jpg"), rgb, Ramp(rgb, 1));
    const fs::path config = In("aces.ocio");
    // The stream is a temporary and closes at the end of this statement. The config is therefore
    // completely written before the first run opens it.
    std::ofstream(config) << kAcesLikeConfig;
    struct Case {
        const char* label;
        // Chooses between the config above and none, because the advice has to name spaces that
        // exist in whichever is in force.
        bool withConfig;
        std::vector<std::string> args;
        // Whether the first run has to print the colour note. Cases with false guard against a
        // warning about output that is already scene-linear.
        bool noted;
    };
    const std::string photo = In("photo.jpg").string();
    // The first two cases differ only in the config, and the second cannot be advised to use the
    // name "sRGB", which that config does not have. The three without a note reach the same space
    // by different routes: by its own name ACEScg, by the role scene_linear, and by "Linear" as
    // the output space.
    const Case cases[] = {
        {"sRGB values in OpenEXR", false, {"--input", photo}, true},
        {"sRGB values in OpenEXR under a config without sRGB", true, {"--input", photo}, true},
        {"a working space that is not scene-linear",
         true,
         {"--input", photo, "--input-space", "sRGB - Texture", "--working-space", "sRGB - Texture"},
         true},
        // Already what OpenEXR readers take the file to hold: no note.
        {"the scene_linear role's space",
         true,
         {"--input", photo, "--input-space", "sRGB - Texture", "--working-space", "ACEScg"},
         false},
        {"the role by its name",
         true,
         {"--input", photo, "--input-space", "sRGB - Texture", "--working-space", "scene_linear"},
         false},
        {"linear under a config names its scene_linear role",
         true,
         {"--input", photo, "--input-space", "sRGB - Texture", "--output-space", "Linear"},
         false},
    };
    int index = 0;
    for (const auto& c : cases) {
        // OCIO is the environment variable through which OpenColorIO finds its config. It is
        // passed in both cases so that the setting of whoever runs the tests does not decide the
        // result. Both branches spell out the vector type because a conditional expression cannot
        // deduce one from bare braces.
        const std::vector<std::pair<std::string, std::string>> env =
            c.withConfig
                ? std::vector<std::pair<std::string, std::string>>{{"OCIO", config.string()}}
                : std::vector<std::pair<std::string, std::string>>{{"OCIO", ""}};
        const std::string file = Out("note" + std::to_string(index++) + ".exr").string();
        // RunProcess is called directly because this test has to pass its own environment along
        // with the arguments.
        const ProcessResult run =
            test_support::RunProcess(TESSEL_EXE, With({"render", "-o", file}, c.args), env);
        ASSERT_EQ(run.code, 0) << c.label << ": " << run.err;
        const bool noted = run.err.find("tessel: note: the output holds") != std::string::npos;
        // Checked in both directions: a note that is missing and a note that is not wanted both
        // fail.
        EXPECT_EQ(noted, c.noted) << c.label << ": " << run.err;
        // This looks at what was printed, not at what was expected. Without a note there is no
        // advice to follow, and if one was due the line above has already recorded the failure.
        if (!noted) continue;
        const std::vector<std::string> advice = FollowAdvice(run.err, "sRGB - Texture");
        // Without this check a note that gives no usable option would lead to the same command
        // being run again, and the failure would then point at the wrong thing.
        ASSERT_FALSE(advice.empty()) << c.label << ": " << run.err;
        // Followed, the advice works and leaves nothing to note.
        const ProcessResult followed = test_support::RunProcess(
            TESSEL_EXE, With(With({"render", "-o", file}, c.args), advice), env);
        EXPECT_EQ(followed.code, 0)
            << c.label << " with " << ::testing::PrintToString(advice) << ": " << followed.err;
        // Empty output is a stricter demand than the absence of the colour note: the advice must
        // not bring on a different message either.
        EXPECT_EQ(followed.err, "") << c.label << " with " << ::testing::PrintToString(advice);
    }
}

// ---------------------------------------------------------------------------
// Multi-part files: every part kept
// ---------------------------------------------------------------------------

TEST_F(Pipeline, MultiPartFilesKeepEveryPart) {
    // beauty (half RGBA, piz), diffuse (float RGB, tiled), depth (float Z,
    // dwaa: lossy, so a part decoded and encoded again would change).
    const ProcessResult made =
        test_support::RunProcess(TESSEL_OIIOTOOL, {"--pattern",
                                                   "fill:top=0.1,0.2,0.3,1:bottom=0.9,0.8,0.7,0.5",
                                                   "48x24",
                                                   "4",
                                                   "-d",
                                                   "half",
                                                   "--attrib",
                                                   "oiio:subimagename",
                                                   "beauty",
                                                   "--attrib",
                                                   "compression",
                                                   "piz",
                                                   "--pattern",
                                                   "noise:type=uniform:min=0:max=1",
                                                   "48x24",
                                                   "3",
                                                   "-d",
                                                   "float",
                                                   "--attrib",
                                                   "oiio:subimagename",
                                                   "diffuse",
                                                   "--pattern",
                                                   "noise:type=uniform:min=0:max=100",
                                                   "48x24",
                                                   "1",
                                                   "--chnames",
                                                   "Z",
                                                   "--attrib",
                                                   "oiio:subimagename",
                                                   "depth",
                                                   "--attrib",
                                                   "compression",
                                                   "dwaa",
                                                   "--siappendall",
                                                   "-o",
                                                   In("shot.exr").string()});
    ASSERT_EQ(made.code, 0) << made.err;
    // Read before any render, so the bytes compared below are those oiiotool wrote.
    const std::vector<Part> input = ReadParts(In("shot.exr"));
    // The parts are 0 beauty, 1 diffuse and 2 depth. The rendered indices in the table and the
    // part lists in the expected messages rely on this order.
    ASSERT_EQ(input.size(), 3u);
    // A visible look is used here in place of kPassThrough, because the rendered part has to come
    // out different from its input. That difference is how the test knows which part was rendered.
    const std::vector<std::string> look = {"--set", "Grid Geometry=Hex", "--set", "Cell Size=7"};
    struct Case {
        const char* label;
        std::vector<std::string> args;
        int rendered;
    };
    // The name "diffuse" and the index 1 select the same part, so the last two cases have to give
    // the same result.
    const Case cases[] = {
        {"the first part by default", {}, 0},
        {"a part by name", {"--part", "diffuse"}, 1},
        {"a part by index", {"--part", "1"}, 1},
    };
    for (const auto& c : cases) {
        const fs::path out = Out("carried.exr");
        Render(With(With({"--input", In("shot.exr").string(), "-o", out.string()}, c.args), look));
        const std::vector<Part> parts = ReadParts(out);
        // The loop below indexes both lists with i, so a missing part has to stop the test here.
        ASSERT_EQ(parts.size(), input.size()) << c.label;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const std::string label = std::string(c.label) + ", part " + std::to_string(i);
            EXPECT_EQ(parts[i].spec.get_string_attribute("oiio:subimagename"),
                      input[i].spec.get_string_attribute("oiio:subimagename"))
                << label;
            // Software is expected on the carried parts as well as on the rendered one, although
            // their samples are untouched.
            EXPECT_EQ(parts[i].spec.get_string_attribute("Software"), "tessel 1.0.0") << label;
            EXPECT_EQ(parts[i].spec.channelnames, input[i].spec.channelnames) << label;
            if (int(i) == c.rendered) {
                // Guards against a file that is merely copied: that would pass all the checks on
                // carried parts while rendering nothing.
                EXPECT_NE(parts[i].bytes, input[i].bytes) << label << " is rendered";
                continue;
            }
            // This list is empty when all channels of a part share one type, so on its own it
            // would not notice float turned into half. The comparison of format on the next line
            // covers that.
            EXPECT_EQ(parts[i].spec.channelformats, input[i].spec.channelformats) << label;
            EXPECT_EQ(parts[i].spec.format, input[i].spec.format) << label;
            // Zero means that the part is stored in scanlines, so a change between tiles and
            // scanlines shows up here.
            EXPECT_EQ(parts[i].spec.tile_width, input[i].spec.tile_width) << label;
            EXPECT_EQ(parts[i].spec.get_string_attribute("compression"),
                      input[i].spec.get_string_attribute("compression"))
                << label;
            // The comparison is made inside EXPECT_TRUE so that a failure prints the label and not
            // the contents of two large byte buffers.
            EXPECT_TRUE(parts[i].bytes == input[i].bytes) << label << " is copied as it was";
        }
    }

    // A format of one image keeps one part, and only when asked which.
    struct Refusal {
        const char* label;
        std::vector<std::string> args;
        const char* message;
    };
    // The second case also pins the list of parts in the message, which gives a user both the
    // index and the name that --part accepts.
    const Refusal refusals[] = {
        {"parts PNG cannot hold",
         {"-o", Out("one.png").string()},
         "has 3 parts; png files hold one image"},
        {"a part that is not there",
         {"-o", Out("x.exr").string(), "--part", "specular"},
         "its parts are 0 \"beauty\", 1 \"diffuse\", 2 \"depth\""},
        {"downsampling what is carried",
         {"-o", Out("x.exr").string(), "--downsample", "1/2"},
         "--downsample cannot resample the other parts"},
    };
    // Removes carried.exr, so that the refused commands start from an empty output folder.
    ClearOutputs();
    for (const auto& r : refusals) {
        ExpectRefused(r.label, With({"render", "--input", In("shot.exr").string()}, r.args), 2,
                      r.message);
    }
    // TIFF is also refused nothing here: once --part names the part to keep, dropping the others
    // is the user's choice, and the run succeeds with a note that says which ones are gone.
    const ProcessResult alone = Tessel({"render", "--input", In("shot.exr").string(), "-o",
                                        Out("diffuse.tif").string(), "--part", "diffuse"});
    ASSERT_EQ(alone.code, 0) << alone.err;
    EXPECT_NE(alone.err.find("other parts (\"beauty\", \"depth\") are left out"), std::string::npos)
        << alone.err;
    // Diffuse has three channels, beauty four and depth one, so the count alone shows that the
    // right part was written.
    EXPECT_EQ(ReadImage(Out("diffuse.tif")).spec.nchannels, 3);
}

// A TIFF's pages are parts as oiiotool counts them (subimages): tessel
// renders the page --part names and never drops the others unasked, since
// it cannot carry a TIFF's pages into its output. A deep OpenEXR file is
// refused: its samples are no picture to composite over.
TEST_F(Pipeline, MultiPageTiffsAndDeepFilesAreNeverReadAsSomethingElse) {
    const ProcessResult made = test_support::RunProcess(
        TESSEL_OIIOTOOL, {"--pattern", "constant:color=0.2,0.4,0.6", "24x16", "3", "-d", "uint8",
                          "--pattern", "constant:color=0.9,0.1,0.1", "24x16", "3", "-d", "uint8",
                          "--siappend", "-o", In("pages.tif").string()});
    ASSERT_EQ(made.code, 0) << made.err;
    {
        // A 4x3 image with two channels. The block keeps these names local and makes sure that
        // writer and data are gone before tessel reads the file.
        ImageSpec deep(4, 3, 2, TypeDesc::FLOAT);
        deep.channelnames = {"R", "A"};
        deep.alpha_channel = 1;
        // Has to be set before the file is opened: it makes the writer create a deep file, and
        // write_deep_image needs one.
        deep.deep = true;
        OIIO::DeepData data(deep);
        // 12 is 4 x 3, one turn per pixel. Changing the size above means changing this count as
        // well.
        for (int p = 0; p < 12; ++p) {
            // The number of samples comes first, because the values below are stored into the
            // samples it reserves.
            data.set_samples(p, 1);
            // The arguments are pixel, channel, sample and value, so this is red at 0.5 and the
            // next line an alpha of 1 for the pixel's only sample.
            data.set_deep_value(p, 0, 0, 0.5f);
            data.set_deep_value(p, 1, 0, 1.0f);
        }
        auto out = OIIO::ImageOutput::create("exr");
        // create returns null when the format is not available, so the pointer is tested before
        // open is called on it.
        ASSERT_TRUE(out && out->open(In("deep.exr").string(), deep)) << OIIO::geterror();
        ASSERT_TRUE(out->write_deep_image(data)) << out->geterror();
        // Closing finishes the file and can itself fail, so it is checked like the writes before
        // it.
        ASSERT_TRUE(out->close());
    }
    const std::string pages = In("pages.tif").string();
    // The expected exit code is part of each case. Options that do not fit the pages give 2, while
    // the deep file gives 3, because there the file itself cannot be rendered whatever the options
    // are.
    const struct {
        const char* label;
        std::vector<std::string> args;
        int code;
        const char* message;
    } refusals[] = {
        {"two pages to one PNG",
         {"--input", pages, "-o", Out("one.png").string()},
         2,
         "has 2 parts; tessel carries only an OpenEXR file's other parts, so \"part 1\" would "
         "be lost"},
        {"two pages to an OpenEXR file",
         {"--input", pages, "-o", Out("one.exr").string()},
         2,
         "choose the part to write alone with --part"},
        {"a page that is not there",
         {"--input", pages, "-o", Out("one.png").string(), "--part", "2"},
         2,
         "its parts are 0 \"part 0\", 1 \"part 1\""},
        {"a deep file",
         {"--input", In("deep.exr").string(), "-o", Out("deep.exr").string()},
         3,
         "holds deep samples, which tessel does not render"},
    };
    for (const auto& r : refusals)
        ExpectRefused(r.label, With({"render"}, r.args), r.code, r.message);

    // The page asked for is the one rendered: as the same page in a file
    // of its own renders.
    const char* const colours[] = {"0.2,0.4,0.6", "0.9,0.1,0.1"};
    // The two pages have different flat colours, so rendering the wrong page cannot give matching
    // pixels below.
    for (const int page : {0, 1}) {
        const std::string label = "page " + std::to_string(page);
        const fs::path alone = In("alone" + std::to_string(page) + ".tif");
        // The same pattern, size and type as the page has, so the only difference left between the
        // two inputs is being a page of a longer file.
        const ProcessResult single = test_support::RunProcess(
            TESSEL_OIIOTOOL, {"--pattern", std::string("constant:color=") + colours[page], "24x16",
                              "3", "-d", "uint8", "-o", alone.string()});
        ASSERT_EQ(single.code, 0) << single.err;
        const fs::path fromPage = Out("page" + std::to_string(page) + ".png");
        const fs::path fromAlone = Out("alone" + std::to_string(page) + ".png");
        const ProcessResult run = Tessel(
            {"render", "--input", pages, "-o", fromPage.string(), "--part", std::to_string(page)});
        ASSERT_EQ(run.code, 0) << label << ": " << run.err;
        // With two pages, 1 - page is the other one: asking for page 0 has to report "part 1" as
        // left out. TIFF pages have no names of their own here, so the message calls them by
        // number.
        EXPECT_NE(
            run.err.find("other parts (\"part " + std::to_string(1 - page) + "\") are left out"),
            std::string::npos)
            << label << ": " << run.err;
        Render({"--input", alone.string(), "-o", fromAlone.string()});
        // Both renders use tessel's default look and no pass-through. That is enough, as only
        // their equality matters, and it has to be exact.
        EXPECT_EQ(ReadImage(fromPage).pixels, ReadImage(fromAlone).pixels) << label;
    }
}

// ---------------------------------------------------------------------------
// Options checked against the format
// ---------------------------------------------------------------------------

TEST_F(Pipeline, EveryWriterRefusesWhatItWouldIgnore) {
    struct Refusal {
        const char* file;
        std::vector<std::string> args;
        const char* message;  // with the values the writer takes
    };
    // The levels are tried just outside their limits as well as far off: zip with 0, 12 and 50
    // against 1 to 9, and dwaa with a negative number, a fraction and letters. The expected texts
    // include the allowed values, so changing a writer's limits means changing these too.
    const Refusal refusals[] = {
        {"a.exr", {"--quality", "90"}, "the openexr writer takes no quality; JPEG and WebP do"},
        {"a.exr",
         {"--compression", "dwaa", "--quality", "90"},
         "takes no quality with --compression dwaa"},
        {"a.exr", {"--compression", "dwaa:abc"}, "takes dwaa with a level of 1 or more"},
        {"a.exr", {"--compression", "dwaa:-5"}, "takes dwaa with a level of 1 or more"},
        {"a.exr", {"--compression", "dwaa:45.5"}, "takes dwaa with a level of 1 or more"},
        {"a.exr", {"--compression", "zip:50"}, "takes zip with a level of 1 to 9"},
        {"a.exr", {"--compression", "zip:0"}, "takes zip with a level of 1 to 9"},
        {"a.exr",
         {"--compression", "piz:3"},
         "takes no level after piz; levels go after zip (1 to 9), zips (1 to 9), dwaa (1 or more)"},
        {"a.tif", {"--compression", "zip:12"}, "the tiff writer takes zip with a level of 1 to 9"},
        {"a.tif", {"--compression", "lzw:3"}, "the tiff writer takes no level after lzw"},
        {"a.tif", {"--quality", "50"}, "the tiff writer takes no quality"},
        {"a.tga", {"--compression", "rle:5"}, "the targa writer takes no level after rle"},
        {"a.png", {"--data-format", "uint10"}, "the png format stores uint8 or uint16"},
        {"a.exr", {"--data-format", "uint12"}, "the openexr format stores half or float"},
    };
    for (const auto& r : refusals) {
        // No input is needed, since the options alone are at fault. Several cases share the label
        // a.exr, so it is the expected message that tells them apart in a failure.
        ExpectRefused(r.file, With({"render", "--size", "8x8", "-o", Out(r.file).string()}, r.args),
                      2, r.message);
    }

    // What the writers take, they use.
    struct Taken {
        const char* file;
        std::vector<std::string> args;
        const char* attribute;
        const char* value;
    };
    // These are the accepted counterparts of the refusals above, and each value is read back from
    // the file, because an option that was accepted and then ignored would also exit with 0.
    const Taken taken[] = {
        {"dwaa.exr", {"--compression", "dwaa:200"}, "openexr:dwaCompressionLevel", "200"},
        {"ten.dpx", {"--data-format", "uint10"}, "oiio:BitsPerSample", "10"},
        {"twelve.dpx", {"--data-format", "uint12"}, "oiio:BitsPerSample", "12"},
        {"twelve.tif", {"--data-format", "uint12"}, "oiio:BitsPerSample", "12"},
    };
    for (const auto& t : taken) {
        Render(With({"--size", "16x16", "-o", Out(t.file).string()}, t.args));
        // The attributes are compared as text, so one table can hold the dwaa level and the bit
        // counts although they are numbers of different types.
        EXPECT_EQ(AttributeText(ReadImage(Out(t.file)).spec, t.attribute), t.value) << t.file;
    }
    // Levels change what is written.
    for (const char* level : {"zip:1", "zip:9"}) {
        // The colon is replaced to make a plain file name: "zip:1" has it at position 3 and
        // becomes zip-1.exr.
        Render({"--size", "256x128", "-o",
                Out(std::string(level).replace(3, 1, "-") + ".exr").string(), "--compression",
                level});
    }
    // Only a difference in size is required, since the level is not kept anywhere that could be
    // read back and which file is smaller depends on the picture.
    EXPECT_NE(fs::file_size(Out("zip-1.exr")), fs::file_size(Out("zip-9.exr")));
    // A picture with detail, which a JPEG quality shows in its size.
    ASSERT_EQ(
        test_support::RunProcess(TESSEL_OIIOTOOL, {"--pattern", "noise:type=uniform", "64x64", "3",
                                                   "-d", "uint8", "-o", In("detail.png").string()})
            .code,
        0);
    for (const char* quality : {"5", "95"}) {
        // The alpha channel is left out with --channels rgb, since JPEG compression has no place
        // for one.
        Render(With({"--input", In("detail.png").string(), "-o",
                     Out(std::string("q") + quality + ".tif").string(), "--channels", "rgb",
                     "--compression", "jpeg", "--quality", quality},
                    kPassThrough));
    }
    // Here the direction is certain: on noise, quality 5 throws away far more than quality 95, so
    // its file has to be smaller.
    EXPECT_LT(fs::file_size(Out("q5.tif")), fs::file_size(Out("q95.tif")));
}

// ---------------------------------------------------------------------------
// Provenance
// ---------------------------------------------------------------------------

TEST_F(Pipeline, FilesSayTesselMadeThemAndHow) {
    const ImageSpec rgb = PlateSpec(32, 16, 3, TypeDesc::UINT8);
    // Provenance from an imaginary earlier tool. Software has to be replaced, the history
    // continued, and HostComputer dropped, as it would otherwise name a machine that did not make
    // the new file.
    const std::map<std::string, std::string> stale = {
        {"Software", "OtherTool 3.1"},
        {"Exif:ImageHistory", "othertool --crop 32x16"},
        {"HostComputer", "render-node-7"}};
    // The ramp made for rgb fits this plate too, as both are 32x16 with three channels. The half
    // type matters only when the file is written.
    WritePlate(In("plate.exr"), PlateSpec(32, 16, 3, TypeDesc::HALF), Ramp(rgb, 1), stale);
    WritePlate(In("photo.jpg"), rgb, Ramp(rgb, 1), stale);
    struct Case {
        const char* input;
        const char* file;
        bool history;  // the format keeps one
    };
    // The formats are mixed on purpose, so that the history is followed both within one format and
    // from JPEG into PNG. TIFF and DPX outputs are checked for the other attributes only.
    const Case cases[] = {
        {"plate.exr", "out.exr", true},  {"photo.jpg", "out.jpg", true},
        {"photo.jpg", "out.png", true},  {"photo.jpg", "out.tif", false},
        {"plate.exr", "out.dpx", false},
    };
    for (const auto& c : cases) {
        // The arguments are spelled out with nothing added, because the recorded history has to
        // match this command word for word. "Cell Size=5" holds a blank and so tests the quoting.
        const std::vector<std::string> args = {
            "render", "--input",    In(c.input).string(), "-o", Out(c.file).string(),
            "--set",  "Cell Size=5"};
        const ProcessResult run = Tessel(args);
        ASSERT_EQ(run.code, 0) << c.file << ": " << run.err;
        const ImageSpec spec = ReadImage(Out(c.file)).spec;
        EXPECT_EQ(spec.get_string_attribute("Software"), "tessel 1.0.0") << c.file;
        // A missing attribute reads as empty text, so this asks that the input's host name is
        // gone.
        EXPECT_EQ(spec.get_string_attribute("HostComputer"), "") << c.file;
        if (!c.history) continue;
        // The input's history, then this command, as oiiotool records one:
        // named tessel, words with blanks in double quotes.
        EXPECT_EQ(spec.get_string_attribute("Exif:ImageHistory"),
                  "othertool --crop 32x16\ntessel render --input " + In(c.input).string() + " -o " +
                      Out(c.file).string() + " --set \"Cell Size=5\"")
            << c.file;
    }
}

// ---------------------------------------------------------------------------
// Frames as oiiotool and Nuke number them
// ---------------------------------------------------------------------------

TEST_F(Pipeline, FrameNumbersFollowOiiotoolAndNuke) {
    // The files oiiotool names for the same frames and pattern are the
    // files tessel names.
    struct Case {
        const char* frames;
        const char* pattern;
    };
    // A minus sign can be a sign or a range: "-2-2" is the five frames from -2 to 2, "-12--9" the
    // four from -12 to -9, and "-3-3x3" takes steps of three, giving -3, 0 and 3. The patterns
    // cover # and @ padding and the printf forms padded with zeros, padded with blanks and not
    // padded.
    const Case cases[] = {
        {"-2-2", "n.#.png"},     {"-12--9", "m.%04d.png"}, {"-1-1", "s.%4d.png"},
        {"-3-3x3", "a.@@@.png"}, {"7,9", "p.%d.png"},
    };
    for (const auto& c : cases) {
        ClearOutputs();
        // oiiotool writes into the folder tessel will use, with the same pattern, so the two lists
        // of names can be compared directly. The expected names are thus not written down anywhere
        // in the test.
        const ProcessResult oiiotool = test_support::RunProcess(
            TESSEL_OIIOTOOL, {"--frames", c.frames, "--pattern", "constant", "4x4", "3", "-d",
                              "uint8", "-o", Out(c.pattern).string()});
        ASSERT_EQ(oiiotool.code, 0) << c.pattern << ": " << oiiotool.err;
        const std::vector<std::string> named = Outputs();
        // Two empty lists would be equal, and the comparison below would then pass without testing
        // anything.
        ASSERT_FALSE(named.empty()) << c.pattern;
        // Without this, the files oiiotool left behind would be counted as tessel's.
        ClearOutputs();
        Render({"--size", "4x4", "--frames", c.frames, "-o", Out(c.pattern).string()});
        EXPECT_EQ(Outputs(), named) << c.pattern << " --frames " << c.frames;
    }

    // Negative frames are times before 0: keys there take effect.
    ClearOutputs();
    // Two keys, written value@frame: 0 degrees at frame -2 and 90 at frame 2. Frame 0 is halfway
    // between them, so it should stand at 45 degrees, which the still rendered next sets directly.
    const std::vector<std::string> spin = {"--size", "32x18", "--set", "Grid Rotation=0@-2,90@2"};
    Render(With(spin, {"--frames", "-2-2", "-o", Out("spin.#.png").string()}));
    Render(With({"--size", "32x18", "--set", "Grid Rotation=45"},
                {"-o", Out("still45.png").string()}));
    // Frame 0 is also the third of five, so this would fail if the keys were counted from the
    // first frame instead of from frame 0.
    ExpectSamePixels(ReadImage(Out("spin.0000.png")), ReadImage(Out("still45.png")),
                     "frame 0 of -2-2");
    // One frame to a still's own name: the frame as the sequence has it.
    Render(With(spin, {"--frames", "-1", "-o", Out("poster.png").string()}));
    // Uses spin.-001.png from the sequence above, so the outputs must not be cleared in between.
    // The # stands for four characters with the sign included, hence -001.
    ExpectSamePixels(ReadImage(Out("poster.png")), ReadImage(Out("spin.-001.png")),
                     "frame -1 as a still");

    // oiiotool's range in a name names the frames.
    for (int frame = 1001; frame <= 1003; ++frame) {
        const ImageSpec spec = PlateSpec(16, 8, 3, TypeDesc::HALF);
        // The frame number is passed on to Ramp as well as into the file name.
        WriteImage(In("plate." + std::to_string(frame) + ".exr"), spec, Ramp(spec, frame));
    }
    ClearOutputs();
    // No --frames is given, so the range in the input's name is the only thing that says which
    // frames to render.
    Render(With({"--input", In("plate.1001-1003#.exr").string(), "-o", Out("comp.#.exr").string()},
                kPassThrough));
    EXPECT_EQ(Outputs(),
              (std::vector<std::string>{"comp.1001.exr", "comp.1002.exr", "comp.1003.exr"}));
    // The middle frame is compared, as names alone would not show that each output was made from
    // the plate of the same number.
    ExpectSamePixels(ReadImage(Out("comp.1002.exr")), ReadImage(In("plate.1002.exr")),
                     "range in a name");
    ClearOutputs();
    // Now the range stands in the output's name. Plates exist for 1001 to 1003, so getting two
    // files shows that the range limits the frames and not just their names.
    Render({"--input", In("plate.#.exr").string(), "-o", Out("o.1002-1003#.exr").string()});
    EXPECT_EQ(Outputs(), (std::vector<std::string>{"o.1002.exr", "o.1003.exr"}));

    struct Refusal {
        const char* label;
        std::vector<std::string> args;
        const char* message;
    };
    // Clears the o.*.exr files, so that the refusals start from an empty folder.
    ClearOutputs();
    // The last case is about time, not names: at 24000/1001 frames a second, frame -9999999 lies
    // about 417,083 seconds before 0. It names a single frame, so the rule about many frames to
    // one name cannot be what refuses it.
    const Refusal refusals[] = {
        {"two ranges that differ",
         {"--input", In("plate.1001-1003#.exr").string(), "-o", Out("c.1001-1002#.exr").string()},
         "name the same frames in both"},
        {"many frames to one name",
         {"--size", "4x4", "--frames", "1-3", "-o", Out("one.png").string()},
         "names one file for 3 frames"},
        {"past the host's time",
         {"--size", "4x4", "--frames", "-9999999", "--fps", "24000/1001", "-o",
          Out("far.png").string()},
         "either side of 0"},
    };
    for (const auto& r : refusals) ExpectRefused(r.label, With({"render"}, r.args), 2, r.message);
}

// ---------------------------------------------------------------------------
// Messages and the documents a new user meets
// ---------------------------------------------------------------------------

TEST_F(Pipeline, MessagesSayWhatWasTyped) {
    ImageSpec overscan = PlateSpec(48, 30, 4, TypeDesc::HALF);
    // The data window starts at -6,-4 and is 48x30, so it ends at 42,26, the numbers the message
    // has to show. The display window is 36x22, which leaves 6 pixels of overscan left and right
    // and 4 above and below.
    overscan.x = -6;
    overscan.y = -4;
    overscan.full_width = 36;
    overscan.full_height = 22;
    WriteImage(In("overscan.exr"), overscan, Ramp(overscan, 1));
    struct Case {
        const char* label;
        std::vector<std::string> args;
        int code;
        // Usage asked for by running tessel bare is normal output and goes to standard output with
        // code 0, while the errors go to standard error.
        bool onStdout;
        const char* expected;
    };
    // Both regions begin beyond the right edge, 100 against 42 and 70 against 64. The overscan
    // case has to be told about the data window with its negative corner, and the plain one just
    // about the layer's size.
    const Case cases[] = {
        {"an empty size",
         {"render", "--size", "0x10", "-o", Out("x.png").string()},
         2,
         false,
         "bad value \"0x10\" for --size: width and height must be at least 1"},
        {"a region off an overscan plate",
         {"render", "--input", In("overscan.exr").string(), "-o", Out("x.exr").string(), "--region",
          "100,100,200,200"},
         2,
         false,
         "--region 100,100,200,200 lies outside the output's data window -6,-4,42,26"},
        {"a region off a layer",
         {"render", "--size", "64x64", "-o", Out("x.png").string(), "--region", "70,0,80,10"},
         2,
         false,
         "--region 70,0,80,10 lies outside the 64x64 output layer"},
        {"nothing at all", {}, 0, true, "Usage: tessel [OPTIONS] SUBCOMMAND"},
    };
    for (const auto& c : cases) {
        // The subcommand is part of each case's arguments, so that the last case can pass none at
        // all.
        const ProcessResult run = Tessel(c.args);
        EXPECT_EQ(run.code, c.code) << c.label << ": " << run.err;
        // On failure both streams are printed, which shows a message that went to the wrong one.
        EXPECT_NE((c.onStdout ? run.out : run.err).find(c.expected), std::string::npos)
            << c.label << ": " << run.out << run.err;
        // None of these commands may leave a file behind, not even an empty or partial one.
        EXPECT_TRUE(Outputs().empty()) << c.label;
    }
}

// A command line of the README or of the help, split as a shell splits
// this simple form: words, and words in double quotes.
std::vector<std::string> Words(const std::string& line) {
    // Splits at blanks outside quotes and drops the quotes: -o "a b.exr" gives -o and a b.exr.
    // Backslashes, single quotes and variables are not understood, so the examples have to do
    // without them.
    std::vector<std::string> words;
    std::string word;
    bool quoted = false;
    // True once a word has begun, even if it has no characters yet. It lets "" count as an empty
    // word while several blanks in a row add none.
    bool any = false;
    for (const char c : line) {
        // A quote only switches the state and does not end the word, so --set="a b" stays one
        // word, as in a shell.
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (c == ' ' && !quoted) {
            if (any) words.push_back(word);
            word.clear();
            any = false;
        } else {
            word += c;
            any = true;
        }
    }
    // The last word has no blank after it to end it. A quote left open ends here too, with the
    // rest of the line as one word.
    if (any) words.push_back(word);
    return words;
}

// The examples that render an OpenEXR file from a photo run without a
// note: the first command a user copies says nothing of colour gone wrong.
TEST_F(Pipeline, ExamplesWriteOpenExrWithoutAColourNote) {
    const ImageSpec rgb = PlateSpec(64, 36, 3, TypeDesc::UINT8);
    WriteImage(In("photo.jpg"), rgb, Ramp(rgb, 1));
    std::vector<std::string> examples;
    // Read from the source tree, so the test follows the README as it is edited. If the file
    // cannot be opened the loop finds no lines, and the count below reports it.
    std::ifstream readme(fs::path(TESSEL_SOURCE_DIR) / "README.md");
    for (std::string line; std::getline(readme, line);) {
        // rfind with position 0 can match only at the start of the line, so a mention of the
        // command within a sentence is not taken for an example.
        if (line.rfind("build/tessel render --input photo.jpg", 0) == 0 &&
            line.find(".exr") != std::string::npos) {
            // Cuts off "build/", so that examples from both places begin with the word tessel.
            examples.push_back(line.substr(std::string("build/").size()));
        }
    }
    std::istringstream help(Tessel({"help", "render"}).out);
    for (std::string line; std::getline(help, line);) {
        // Searched for anywhere in the line, since help text is usually indented. Whatever stands
        // before the command is cut off below.
        const std::size_t at = line.find("tessel render --input photo.jpg");
        if (at != std::string::npos && line.find(".exr") != std::string::npos)
            examples.push_back(line.substr(at));
    }
    // The count is exact. Adding, removing or rewording such an example, or wrapping it so that
    // .exr falls on another line, means looking at this test again. It also keeps the loop below
    // from passing with nothing to run.
    ASSERT_EQ(examples.size(), 2u) << "the README's and the help's";
    for (const auto& example : examples) {
        std::vector<std::string> words = Words(example);
        // The program's own name is dropped, because Tessel supplies the program and takes only
        // its arguments.
        words.erase(words.begin());  // tessel
        // Only the file names are replaced, by paths in the scratch folders, so the options run
        // exactly as a reader would copy them. The length test keeps substr in range for short
        // words.
        for (auto& word : words) {
            if (word == "photo.jpg") word = In("photo.jpg").string();
            if (word.size() > 4 && word.substr(word.size() - 4) == ".exr")
                word = Out(word).string();
        }
        const ProcessResult run = Tessel(words);
        EXPECT_EQ(run.code, 0) << example << ": " << run.err;
        // Any message fails this, not just the one about colour, and the printed example tells
        // which document needs attention.
        EXPECT_EQ(run.err, "") << example;
    }
}

}  // namespace
