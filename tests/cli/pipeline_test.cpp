// tessel in a pipeline, run as users run it: sequences named the ways
// compositing tools name them, EXR windows and metadata, colour spaces,
// exact depth conversions, damaged files, output encodings, pipes, saved
// looks and farm logs. Files are made and checked with OpenImageIO
// directly, so that a fault in tessel's own reading or writing cannot hide
// itself.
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
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "pipeline_files.h"
#include "scratch_folder.h"

namespace {

using namespace pipeline_files;

// ---------------------------------------------------------------------------
// Sequences
// ---------------------------------------------------------------------------

TEST_F(Pipeline, EveryFramePatternReadsAndWritesEachFrame) {
    // Half floats go in and half floats come out, so the comparison below can demand equal samples
    // instead of a tolerance.
    const ImageSpec spec = PlateSpec(24, 12, 4, TypeDesc::HALF);
    // Five frames exist but 2-4 are asked for, so a run that ignores --frames shows up as extra
    // files for frames 1 and 5.
    for (int frame = 1; frame <= 5; ++frame) {
        WriteImage(
            In("plate." + std::string(frame < 10 ? "000" : "00") + std::to_string(frame) + ".exr"),
            spec, Ramp(spec, frame));
    }
    // The input and the output of a case use the same notation, so each notation is tested for
    // finding files as well as for naming them.
    struct Case {
        const char* input;
        const char* output;
    };
    const Case cases[] = {
        {"plate.####.exr", "a.####.exr"}, {"plate.%04d.exr", "b.%04d.exr"},
        {"plate.$F4.exr", "c.$F4.exr"},   {"plate.@@@@.exr", "d.@@@@.exr"},
        {"plate.#.exr", "e.#.exr"},
    };
    for (const auto& c : cases) {
        // The listing below must hold this case's files alone, so whatever the case before wrote
        // has to go first.
        ClearOutputs();
        Render(With({"--input", In(c.input).string(), "-o", Out(c.output).string(), "--frames",
                     "2-4", "--data-format", "half"},
                    kPassThrough));
        // The output names differ in their first letter, which is all that is needed to build the
        // expected file names.
        const std::string prefix(1, c.output[0]);
        // The whole list is compared, so a surplus file fails as surely as a missing one. The
        // comparison depends on order and counts on Listing returning the names in ascending
        // order.
        EXPECT_EQ(Outputs(), (std::vector<std::string>{prefix + ".0002.exr", prefix + ".0003.exr",
                                                       prefix + ".0004.exr"}))
            << c.input;
        for (int frame = 2; frame <= 4; ++frame) {
            const std::string number = "000" + std::to_string(frame);
            // Red and green of the ramp are the same in each frame, but blue is frame % 7 ÷ 7. A
            // run that read frame 3 in place of frame 2 would give 3/7 where 2/7 is expected, and
            // fail here.
            ExpectSamePixels(ReadImage(Out(prefix + "." + number + ".exr")),
                             ReadImage(In("plate." + number + ".exr")),
                             std::string(c.input) + " frame " + number);
        }
    }
}

TEST_F(Pipeline, FrameListsAndPaddingNameTheFiles) {
    struct Case {
        const char* output;
        const char* frames;
        std::vector<std::string> files;
    };
    // The frame lists cover a range that gains a digit (8-10), a mix of ranges and single frames,
    // and a step: 20-30x5 gives 20, 25 and 30. A %02d pads 1 to 01, while $F without a digit pads
    // nothing, so 7 stays 7.
    const Case cases[] = {
        // A lone '#' is four digits, as oiiotool reads it.
        {"c.#.png", "8-10", {"c.0008.png", "c.0009.png", "c.0010.png"}},
        {"l.%02d.png",
         "1-5,9,20-30x5",
         {"l.01.png", "l.02.png", "l.03.png", "l.04.png", "l.05.png", "l.09.png", "l.20.png",
          "l.25.png", "l.30.png"}},
        {"s.$F.png", "7", {"s.7.png"}},
    };
    for (const auto& c : cases) {
        ClearOutputs();
        // Without --input the layer comes from --size, so no file has to exist for these frame
        // numbers and the names alone are under test.
        Render({"--size", "4x4", "-o", Out(c.output).string(), "--frames", c.frames});
        EXPECT_EQ(Outputs(), c.files) << c.output << " --frames " << c.frames;
    }
}

TEST_F(Pipeline, SequenceFailuresStopTheRunAndKeepFinishedFrames) {
    // Three input sequences with the same pixels: one whole, one with a damaged frame and one
    // whose frame size changes. Each failing run can then be traced to the one thing that differs.
    const ImageSpec spec = PlateSpec(16, 8, 4, TypeDesc::HALF);
    for (int frame = 1; frame <= 5; ++frame) {
        WriteImage(In("plate.000" + std::to_string(frame) + ".exr"), spec, Ramp(spec, frame));
        WriteImage(In("damaged.000" + std::to_string(frame) + ".exr"), spec, Ramp(spec, frame));
        ImageSpec other = spec;
        // This changes the display window alone. The data window stays 16x8, so the ramp made for
        // the first spec still has the right number of samples for this one.
        if (frame >= 3) other.full_width = 20;  // the frame grows from frame 3 on
        WriteImage(In("grows.000" + std::to_string(frame) + ".exr"), other, Ramp(spec, frame));
    }
    // This replaces the good third frame with a stub of 300 bytes. The file still exists, so the
    // check for missing frames passes and the failure comes when frame 3 is read.
    Truncate(In("plate.0003.exr"), In("damaged.0003.exr"), 300);
    struct Case {
        const char* label;
        std::vector<std::string> args;
        // The exit code tells the two kinds of failure apart: 3 where an input file is at fault, 2
        // where the command line is.
        int code;
        const char* message;
        std::vector<std::string> kept;  // what out/ holds after
    };
    const std::string out = Out("o.####.exr").string();
    // In both cases that fail at frame 3, frames 4 and 5 are readable or would be the same size as
    // frame 3, yet neither is written: the run ends at the first failure. The two finished frames
    // stay in place.
    const Case cases[] = {
        // Checked before any frame is rendered: nothing is written.
        {"a missing input frame",
         {"--input", In("plate.####.exr").string(), "-o", out, "--frames", "1-6"},
         3,
         "plate.0006.exr\" (frame 6)",
         {}},
        {"a damaged input frame",
         {"--input", In("damaged.####.exr").string(), "-o", out, "--frames", "1-5"},
         3,
         "damaged.0003.exr",
         {"o.0001.exr", "o.0002.exr"}},
        {"a frame of another size",
         {"--input", In("grows.####.exr").string(), "-o", out, "--frames", "1-5"},
         3,
         "display window",
         {"o.0001.exr", "o.0002.exr"}},
        {"a pattern in -o without --frames",
         {"--size", "4x4", "-o", Out("g.####.png").string()},
         2,
         "--frames",
         {}},
        {"a pattern in --input without --frames",
         {"--input", In("plate.####.exr").string(), "-o", Out("g.png").string()},
         2,
         "--frames",
         {}},
        {"two places for the number",
         {"--size", "4x4", "-o", Out("g.##.%04d.png").string(), "--frames", "1"},
         2,
         "more than one",
         {}},
    };
    for (const auto& c : cases) {
        ClearOutputs();
        // Calls Tessel and not Render, because Render would count the expected exit codes as test
        // failures.
        const ProcessResult run = Tessel(With({"render"}, c.args));
        EXPECT_EQ(run.code, c.code) << c.label << ": " << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.label << ": " << run.err;
        // One newline means one line of message. A second report of the same fault, or a note
        // mixed in with it, would break this.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1)
            << c.label << ": " << run.err;
        EXPECT_EQ(Outputs(), c.kept) << c.label;
        for (const auto& kept : c.kept) {
            // ReadImage itself adds a failure when the file cannot be opened or its pixels cannot
            // be read, so this proves more than the width: a half-written frame would be caught
            // here too.
            EXPECT_EQ(ReadImage(Out(kept)).spec.width, 16)
                << c.label << ": " << kept << " is whole";
        }
    }
}

// ---------------------------------------------------------------------------
// OpenEXR windows, extra channels and metadata
// ---------------------------------------------------------------------------

// A 5-frame plate with overscan: a 48x30 data window at -6,-4 around a
// 36x22 frame, colour and alpha in half floats, a float depth channel and a
// half mask, a comment, a camera and a timecode per frame.
ImageSpec OverscanPlate(int frame) {
    // The data window reaches past the frame by the same margin on opposite sides: -6 + 48 = 42 is
    // 6 beyond the width of 36, and -4 + 30 = 26 is 4 beyond the height of 22.
    ImageSpec spec(48, 30, 6, TypeDesc::HALF);
    spec.x = -6;
    spec.y = -4;
    spec.full_x = 0;
    spec.full_y = 0;
    spec.full_width = 36;
    spec.full_height = 22;
    spec.channelnames = {"R", "G", "B", "A", "Z", "mask"};
    spec.alpha_channel = 3;
    spec.z_channel = 4;
    // These per-channel types take the place of the single HALF given to the constructor. They
    // follow the order of channelnames, one entry for each name, so a channel added above needs a
    // type added here.
    spec.channelformats = {TypeDesc::HALF, TypeDesc::HALF,  TypeDesc::HALF,
                           TypeDesc::HALF, TypeDesc::FLOAT, TypeDesc::HALF};
    spec.attribute("ImageDescription", "plate " + std::to_string(frame));
    spec.attribute("Make", "Vexa Camera");
    // Timecodes hold decimal digits in groups of bits, with the frame in the lowest ones. Putting
    // the plain number there is right for a single digit; frame 10 would need 0x10 and not 0x0A.
    const unsigned int timecode[2] = {0x01000000u | unsigned(frame), 0};  // 01:00:00:0N
    spec.attribute("smpte:TimeCode", OIIO::TypeTimeCode, timecode);
    return spec;
}

std::vector<float> OverscanPixels(const ImageSpec& spec, int frame) {
    // The 6 is the channel count that OverscanPlate sets. The two functions belong together, and
    // another count there would make the offsets here wrong.
    std::vector<float> pixels(spec.image_pixels() * 6);
    for (int y = 0; y < spec.height; ++y) {
        for (int x = 0; x < spec.width; ++x) {
            float* p = &pixels[(std::size_t(y) * std::size_t(spec.width) + std::size_t(x)) * 6];
            p[0] = float(x) / float(spec.width);
            p[1] = float(y) / float(spec.height);
            p[2] = 0.1f * float(frame);
            // With alpha at 1, colour is the same whether multiplied by alpha or not, so the
            // colour comparisons in the test do not depend on that conversion.
            p[3] = 1.0f;
            // Neighbouring pixels differ by 0.001 or 0.037, while half floats between 64 and 128
            // are 1/16 apart. If depth passed through a half on its way, most of these differences
            // would vanish and the equality check on Z would fail.
            p[4] = 100.0f + 0.001f * float(x * 37 + y) + float(frame);  // depth, beyond any half
            // The frame number shifts the stripes, so a mask taken from a neighbouring frame does
            // not match.
            p[5] = (x + y + frame) % 3 == 0 ? 1.0f : 0.0f;
        }
    }
    return pixels;
}

TEST_F(Pipeline, ExrPlateSequenceKeepsWindowsChannelsAndMetadata) {
    for (int frame = 1; frame <= 5; ++frame) {
        const ImageSpec spec = OverscanPlate(frame);
        WriteImage(In("plate.000" + std::to_string(frame) + ".exr"), spec,
                   OverscanPixels(spec, frame));
    }
    // A look that changes the colours visibly. Under a pass-through look the extra channels could
    // survive merely because nothing was rendered; here they must survive next to colours that did
    // change.
    const std::vector<std::string> look = {"--set", "Grid Rotation=17", "--set", "Cell Size=9",
                                           "--set", "Opacity=70"};
    Render(With({"--input", In("plate.####.exr").string(), "-o", Out("shot.####.exr").string(),
                 "--frames", "1-5", "--data-format", "half"},
                look));
    for (int frame = 1; frame <= 5; ++frame) {
        const std::string label = "frame " + std::to_string(frame);
        const Image plate = ReadImage(In("plate.000" + std::to_string(frame) + ".exr"));
        const Image shot = ReadImage(Out("shot.000" + std::to_string(frame) + ".exr"));
        const ImageSpec& s = shot.spec;
        // The order counts as well as the names: Z and mask are read by index 4 and 5 below.
        EXPECT_EQ(s.channelnames, (std::vector<std::string>{"R", "G", "B", "A", "Z", "mask"}))
            << label;
        // The --data-format half of the run governs colour and alpha. Z is stored as float in the
        // plate and has to stay so in spite of that option.
        EXPECT_EQ(s.channelformat(0), TypeDesc::HALF) << label;
        EXPECT_EQ(s.channelformat(4), TypeDesc::FLOAT) << label << ": Z keeps its type";
        EXPECT_EQ(s.channelformat(5), TypeDesc::HALF) << label;
        // The data window keeps its negative origin and its full 48x30 size. An output trimmed to
        // the frame would read 0, 0, 36, 22 here, as the display window does below.
        EXPECT_EQ(std::vector<int>({s.x, s.y, s.width, s.height}),
                  std::vector<int>({-6, -4, 48, 30}))
            << label << ": data window";
        EXPECT_EQ(std::vector<int>({s.full_x, s.full_y, s.full_width, s.full_height}),
                  std::vector<int>({0, 0, 36, 22}))
            << label << ": display window";
        EXPECT_EQ(s.get_string_attribute("ImageDescription"), "plate " + std::to_string(frame))
            << label;
        EXPECT_EQ(s.get_string_attribute("Make"), "Vexa Camera") << label;
        // The timecode is stored as two integers, so it is compared by its text form. It differs
        // in each frame, which shows that metadata is taken from the matching plate and not from
        // the first one.
        EXPECT_EQ(AttributeText(s, "smpte:TimeCode"), "01:00:00:0" + std::to_string(frame))
            << label;
        for (int y = 0; y < s.height; ++y) {
            for (int x = 0; x < s.width; ++x) {
                // Equal and not merely near: the effect has no business with these channels, so
                // they are expected to come through unchanged, sample for sample.
                ASSERT_EQ(shot.At(x, y, 4), plate.At(x, y, 4))
                    << label << ": Z at " << x << "," << y;
                ASSERT_EQ(shot.At(x, y, 5), plate.At(x, y, 5))
                    << label << ": mask at " << x << "," << y;
            }
        }
    }

    // The frame, not the data window, is what "Grid Center" and the layer
    // size refer to: the display window of the overscan render equals the
    // render of the plate cut to its display window.
    const Image plate = ReadImage(In("plate.0001.exr"));
    // This plate has no overscan, so its data window and its display window are the same 36x22
    // rectangle at 0,0.
    ImageSpec cut(36, 22, 4, TypeDesc::HALF);
    cut.alpha_channel = 3;
    std::vector<float> cutPixels;
    // Samples are indexed from the corner of the data window at -6,-4. Display pixel 0,0 is
    // therefore stored at column 6, row 4, and the frame ends before column 42 and row 26.
    for (int y = 4; y < 4 + 22; ++y) {
        for (int x = 6; x < 6 + 36; ++x) {
            // Row, then column, then channel is the order in which WriteImage expects the samples.
            // Z and mask are left out.
            for (int c = 0; c < 4; ++c) cutPixels.push_back(plate.At(x, y, c));
        }
    }
    // The cut plate is written after the sequence was rendered and under another name, so it
    // cannot be taken for one of its frames.
    WriteImage(In("cut.exr"), cut, cutPixels);
    Render(With({"--input", In("cut.exr").string(), "-o", Out("cut.#.exr").string(),
                 "--data-format", "half", "--frames", "1"},
                look));
    // Rendered as frame 1, like the overscan frame it is compared with, so that the frame number
    // cannot be a cause of any difference.
    const Image inFrame = ReadImage(Out("cut.0001.exr"));
    const Image overscan = ReadImage(Out("shot.0001.exr"));
    for (int y = 0; y < 22; ++y) {
        for (int x = 0; x < 36; ++x) {
            for (int c = 0; c < 4; ++c) {
                // The same offset of 6 and 4 as in the cut. A grid centred on the data window, or
                // a size taken from it, would shift the pattern and break the equality.
                ASSERT_EQ(overscan.At(x + 6, y + 4, c), inFrame.At(x, y, c))
                    << "display pixel " << x << "," << y << " channel " << c;
            }
        }
    }
}

// A data window tens of thousands of pixels from its frame (a crop saved
// with its place in a huge plate) renders, "Grid Center" at its default:
// its pattern is the one a data window a whole number of cell pairs nearer
// gets, which the host's points still reach. Square cells of 10 pixels
// repeat every 20 (10 downsampled by half).
TEST_F(Pipeline, DataWindowsFarFromTheirFrameRenderWithTheDefaultCentre) {
    const auto plate = [&](int x, const std::string& name) {
        // Only the data window's x is a parameter; the frame stays at 0 with 36x22 pixels. Both
        // plates of a pair hold the same samples, so the render may differ only through the
        // distance from the frame.
        ImageSpec spec(36, 22, 4, TypeDesc::HALF);
        spec.x = x;
        spec.full_x = 0;
        spec.full_width = 36;
        spec.full_height = 22;
        spec.alpha_channel = 3;
        std::vector<float> pixels(std::size_t(36 * 22 * 4));
        // Eighths from 0 to 6/8 are exact in half floats, so storing them changes nothing. The
        // cycle of 7 does not divide evenly by 4 channels, so neighbouring pixels get different
        // colours and alphas.
        for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = float(i % 7) / 8.0f;
        WriteImage(In(name), spec, pixels);
    };
    // Far and near must differ by a multiple of 20, the repeat of the pattern. 40000 - 20000 is
    // 1000 repeats and 1000000 - 20000 is 49000; a pair 10 pixels off would compare light cells
    // with dark ones.
    const struct {
        int far;
        int near;
    } offsets[] = {{40000, 20000}, {-40000, -20000}, {1000000, 20000}};
    // The offset has to be handled in each way of rendering. Halved resolution also halves the
    // distance: 20000 pixels become 10000, still a whole number of the 10-pixel repeats.
    const struct {
        const char* label;
        std::vector<std::string> args;
    } paths[] = {
        {"smart", {}},
        {"classic", {"--path", "classic"}},
        {"downsampled", {"--downsample", "1/2"}},
    };
    for (const auto& o : offsets) {
        plate(o.far, "far.exr");
        plate(o.near, "near.exr");
        for (const auto& p : paths) {
            const std::string label = std::string(p.label) + " at " + std::to_string(o.far);
            // Both renders of a pair go to fixed names, so files from the previous pair are
            // removed before they could be read as this one's.
            ClearOutputs();
            const ProcessResult far =
                Tessel(With({"render", "--input", In("far.exr").string(), "-o",
                             Out("far.exr").string(), "--set", "Cell Size=10"},
                            p.args));
            ASSERT_EQ(far.code, 0) << label << ": " << far.err;
            Render(With({"--input", In("near.exr").string(), "-o", Out("near.exr").string(),
                         "--set", "Cell Size=10"},
                        p.args));
            // Pixels alone are compared, without the headers, since the two plates lie at
            // different places by design. The equality has no tolerance, so precision lost at a
            // large offset would also show.
            EXPECT_EQ(ReadImage(Out("far.exr")).pixels, ReadImage(Out("near.exr")).pixels) << label;
        }
    }
}

TEST_F(Pipeline, RegionsKeepTheirPlaceInTheFrame) {
    // Opaque, so that a region laid over the frame it came from is the frame.
    const std::vector<std::string> scene = {"--size",  "96x54",
                                            "--depth", "32",
                                            "--set",   "Grid Geometry=Hex",
                                            "--set",   "Grid Rotation=17",
                                            "--set",   "Cell Size=13",
                                            "--set",   "Blend Mode=Normal",
                                            "--set",   "Opacity=80"};
    // The full frame is the reference for the regions. It stays in out/ throughout the test
    // because oiiotool reads it again at the end.
    Render(With(scene, {"-o", Out("full.exr").string()}));
    struct Case {
        const char* file;
        // A full size of -1 marks a format for which the display window is not checked.
        std::vector<int> window;  // x, y, width, height, full width, full height
    };
    // --region takes two corners and not a corner and a size: 20,10,70,40 is 70 - 20 = 50 pixels
    // wide and 40 - 10 = 30 high.
    const Case cases[] = {
        {"region.exr", {20, 10, 50, 30, 96, 54}},
        {"region.tif", {20, 10, 50, 30, -1, -1}},  // TIFF keeps its position
        {"region.png", {0, 0, 50, 30, -1, -1}},    // PNG keeps none
    };
    const Image full = ReadImage(Out("full.exr"));
    for (const auto& c : cases) {
        // The region is rendered with the same scene options as the full frame, so --region and
        // the file name are all that differ.
        Render(With(scene, {"-o", Out(c.file).string(), "--region", "20,10,70,40"}));
        const Image region = ReadImage(Out(c.file));
        EXPECT_EQ(
            std::vector<int>({region.spec.x, region.spec.y, region.spec.width, region.spec.height}),
            std::vector<int>(c.window.begin(), c.window.begin() + 4))
            << c.file;
        if (c.window[4] > 0) {
            EXPECT_EQ(region.spec.full_width, c.window[4]) << c.file;
            EXPECT_EQ(region.spec.full_height, c.window[5]) << c.file;
        }
    }
    // An independent program puts the region back by the position stored in its file. Had the
    // position been lost, or the grid been centred on the region, the result would differ from the
    // full frame.
    const ProcessResult over = test_support::RunProcess(
        TESSEL_OIIOTOOL, {Out("region.exr").string(), Out("full.exr").string(), "--over", "-o",
                          Out("comp.exr").string()});
    ASSERT_EQ(over.code, 0) << over.err;
    // With alpha 1, over gives the region's colour plus 0 times what is below, so equality can be
    // exact.
    ExpectSamePixels(ReadImage(Out("comp.exr")), full,
                     "oiiotool --over of the region onto the frame");
}

// ---------------------------------------------------------------------------
// Colour spaces
// ---------------------------------------------------------------------------

TEST_F(Pipeline, ColourSpacesAreConvertedAndLabelledHonestly) {
    // Three channels, so there is no alpha by which colours would be multiplied or divided, and
    // the colour conversion is the one thing that changes values.
    const ImageSpec rgb = PlateSpec(32, 16, 3, TypeDesc::UINT8);
    WriteImage(In("photo.jpg"), rgb, Ramp(rgb, 3));
    WriteImage(In("photo.tga"), rgb, Ramp(rgb, 3));  // Targa says nothing of its colour
    // What OpenImageIO itself makes of each in linear light.
    const auto inLinear = [](const fs::path& path) {
        // The samples are converted to float on reading, before the colour conversion. Otherwise
        // the linear values could be rounded to the file's eight bits, which is far too coarse in
        // the dark tones.
        OIIO::ImageBuf source(path.string());
        source.read(0, 0, true, TypeDesc::FLOAT);
        // The source space is named outright and not left to the file, since the Targa file does
        // not state one. This makes the helper usable for both inputs.
        const OIIO::ImageBuf converted = OIIO::ImageBufAlgo::colorconvert(source, "sRGB", "linear");
        Image image;
        image.spec = converted.spec();
        image.pixels.resize(image.spec.image_pixels() * std::size_t(image.spec.nchannels));
        converted.get_pixels(converted.roi(), TypeDesc::FLOAT, image.pixels.data());
        return image;
    };
    // JPEG loses detail, so the expected values are read back from the written file. The ramp that
    // went into it would not match them.
    const Image photo = ReadImage(In("photo.jpg"));
    const Image linear = inLinear(In("photo.jpg"));
    const Image linearTga = inLinear(In("photo.tga"));

    struct Case {
        const char* label;
        std::vector<std::string> args;
        const char* file;
        // Points to one of the images read above, which outlive the table.
        const Image* expected;  // the pixels; none: not checked
        // ExpectSamePixels scales this by the expected value or by 1, whichever is larger. For
        // values in 0..1 it is thus an absolute limit.
        float tolerance;
        const char* space;  // oiio:ColorSpace as read back
        const char* note;   // on stderr; "" for none
    };
    // The cases run from values left alone, over one conversion, to one there and back. The last
    // of these must return to the same 8-bit levels with no tolerance, and it works at 32 bits
    // because linear light at fewer bits would merge dark levels.
    const Case cases[] = {
        {"values kept, labelled sRGB",
         {"--input", In("photo.jpg").string()},
         "kept.png",
         &photo,
         0.0f,
         "sRGB",
         ""},
        // tessel reads v as v ÷ 255 rounded once; OpenImageIO's own float
        // reading can differ from that in the last bit.
        {"values kept in EXR, which is read as linear: a note says so",
         {"--input", In("photo.jpg").string()},
         "kept.exr",
         &photo,
         1.0f / (1 << 23),
         "Linear",
         "read as Linear"},
        {"a linear working space",
         {"--input", In("photo.jpg").string(), "--working-space", "linear"},
         "work.exr",
         &linear,
         1e-6f,
         "Linear",
         ""},
        {"a linear output",
         {"--input", In("photo.jpg").string(), "--output-space", "Linear"},
         "output.exr",
         &linear,
         1e-6f,
         "Linear",
         ""},
        {"there and back",
         {"--input", In("photo.jpg").string(), "--working-space", "linear", "--output-space",
          "sRGB", "--depth", "32", "--data-format", "uint8"},
         "back.png",
         &photo,
         0.0f,
         "sRGB",
         ""},
        {"a file that does not say, named",
         {"--input", In("photo.tga").string(), "--input-space", "sRGB", "--working-space",
          "linear"},
         "named.exr",
         &linearTga,
         1e-6f,
         "Linear",
         ""},
    };
    for (const auto& c : cases) {
        // The pass-through look leaves the colour handling as the one thing that can alter the
        // pixels. Tessel is called directly because its messages on stderr are needed below.
        const ProcessResult run =
            Tessel(With(With({"render", "-o", Out(c.file).string()}, c.args), kPassThrough));
        ASSERT_EQ(run.code, 0) << c.label << ": " << run.err;
        const Image image = ReadImage(Out(c.file));
        EXPECT_EQ(image.spec.get_string_attribute("oiio:ColorSpace"), c.space) << c.label;
        if (c.expected) ExpectSamePixels(image, *c.expected, c.label, c.tolerance);
        // An empty note starts with the terminating zero and so counts as false. Those cases
        // demand a silent stderr, which means a note where none is due fails the test as well.
        if (*c.note) {
            EXPECT_NE(run.err.find(c.note), std::string::npos) << c.label << ": " << run.err;
        } else {
            EXPECT_EQ(run.err, "") << c.label;
        }
    }

    // The fill colours are values in the working space, as they stand.
    Render({"--size", "8x8", "--depth", "32", "--working-space", "linear", "-o",
            Out("fill.exr").string(), "--set", "Color 1=64,128,192", "--set",
            "Color 2=64,128,192"});
    // Both colours are set alike, so pixel 1,1 has the same colour whichever cell it falls into.
    const Image fill = ReadImage(Out("fill.exr"));
    // 64 ÷ 255 is about 0.251. Had the number been taken as sRGB and converted to linear light,
    // about 0.051 would be read here.
    EXPECT_EQ(fill.At(1, 1, 0), float(64.0 / 255.0));
    EXPECT_EQ(fill.At(1, 1, 2), float(192.0 / 255.0));

    const std::string out = Out("refused.exr").string();
    struct Refusal {
        const char* label;
        std::vector<std::string> args;
        const char* message;
    };
    // These are faults of the request and not of a file, hence exit code 2 for each. Where an
    // option is missing, the message must name the option that would settle the matter.
    const Refusal refusals[] = {
        {"an unknown space", {"--size", "8x8", "--working-space", "cinema"}, "not a colour space"},
        {"an input that does not say",
         {"--input", In("photo.tga").string(), "--working-space", "linear"},
         "--input-space"},
        {"a solid layer's output space without a working space",
         {"--size", "8x8", "--output-space", "sRGB"},
         "--working-space"},
    };
    for (const auto& r : refusals) {
        const ProcessResult run = Tessel(With({"render", "-o", out}, r.args));
        EXPECT_EQ(run.code, 2) << r.label << ": " << run.err;
        EXPECT_NE(run.err.find(r.message), std::string::npos) << r.label << ": " << run.err;
        // The refused runs share one output name, and no accepted run uses it, so a file there can
        // only come from a refusal that wrote something.
        EXPECT_FALSE(fs::exists(out)) << r.label;
    }
}

// ---------------------------------------------------------------------------
// Exact conversions and damaged files
// ---------------------------------------------------------------------------

// Every value of the type in the first channel at least once, and others
// shifted in the rest; alpha, where there is one, never 0 but where the
// colour is 0 too.
std::vector<float> EveryValue(const ImageSpec& spec, unsigned seed) {
    // Used for the two integer types alone; the float types take the other branch below and have
    // no levels.
    const int levels = spec.format == TypeDesc::UINT8 ? 256 : 65536;
    std::vector<float> pixels(spec.image_pixels() * std::size_t(spec.nchannels));
    // A fixed start gives the same numbers on each run, so a failure can be repeated. The seed
    // affects float and half images but not the integer ones.
    std::uint32_t state = seed;
    for (std::size_t p = 0; p < spec.image_pixels(); ++p) {
        for (int c = 0; c < spec.nchannels; ++c) {
            float& v = pixels[p * std::size_t(spec.nchannels) + std::size_t(c)];
            if (spec.format == TypeDesc::UINT8 || spec.format == TypeDesc::UINT16) {
                // The level is divided by the highest one, so the last level gives exactly 1. An
                // 8-bit image with p = 0 holds 0 in the first channel and 7919 % 256 = 239, or
                // 239/255, in the second.
                v = float(double((p + std::size_t(c) * 7919) % std::size_t(levels)) / (levels - 1));
            } else {
                // The 32-bit state is meant to overflow: unsigned arithmetic wraps round in a
                // defined way, and the sequence depends on it.
                state = state * 1664525u + 1013904223u;
                // The upper 24 bits give a number from 0 to just under 1, which a float holds
                // exactly. Stretched by 2.5 and shifted by 0.5, the range runs from -0.5 to about
                // 2; a middle value of 0.5 becomes 0.75.
                v = float(state >> 8) / float(1 << 24) * 2.5f - 0.5f;  // beyond 0..1 both ways
            }
        }
        if (spec.alpha_channel == 3) {
            // The step of 4 relies on alpha being the fourth and last channel, which is how
            // PlateSpec sets it.
            float* a = &pixels[p * 4];
            // Colour may be divided by alpha and multiplied back on the way through. Keeping alpha
            // at 0.05 or more keeps that division from magnifying the rounding too far.
            a[3] = std::clamp(std::fabs(a[3]), 0.05f, 1.0f);
            // Some pixels are wholly clear, to cover alpha 0 as well. Their colour is set to 0
            // because colour under zero alpha cannot be recovered by dividing.
            if (p % 97 == 0) a[0] = a[1] = a[2] = a[3] = 0.0f;
        }
    }
    return pixels;
}

TEST_F(Pipeline, PassThroughIsLosslessWhereTheDepthHoldsTheFile) {
    struct Input {
        const char* name;
        ImageSpec spec;
        bool opaque;
    };
    const auto spec = [](int width, int height, int channels, TypeDesc type) {
        return PlateSpec(width, height, channels, type);
    };
    // The integer images at 256x256 have 65536 pixels, as many as a 16-bit sample has values. The
    // 8-bit one has 1024 pixels and so goes through its 256 values four times in the first
    // channel.
    const Input inputs[] = {
        {"eight.png", spec(256, 4, 4, TypeDesc::UINT8), false},
        {"sixteen.png", spec(256, 256, 3, TypeDesc::UINT16), true},
        {"sixteen.tif", spec(256, 256, 4, TypeDesc::UINT16), false},
        {"float.tif", spec(64, 64, 4, TypeDesc::FLOAT), false},
        {"half.exr", spec(64, 64, 4, TypeDesc::HALF), false},
        {"opaque.exr", spec(64, 64, 3, TypeDesc::FLOAT), true},
        {"alpha.exr", spec(64, 64, 4, TypeDesc::FLOAT), false},
    };
    unsigned seed = 1;
    for (const auto& input : inputs) {
        ImageSpec s = input.spec;
        // Marks the alpha in TIFF files as straight, so the colours are stored independently of
        // alpha. The spec is copied first because the table is constant.
        if (std::string(input.name).find(".tif") != std::string::npos)
            s.attribute("oiio:UnassociatedAlpha", 1);
        // The seed goes up with each file, so no two float images hold the same numbers and a
        // mix-up of inputs would be noticed.
        WriteImage(In(input.name), s, EveryValue(s, seed++));
    }
    struct Case {
        const char* input;
        const char* depth;
        const char* dataFormat;
        float tolerance;  // relative; 0: every sample equal
    };
    // The 16-bit files run at --depth 32 here, since a float holds each of the 65536 levels apart.
    // The host's 16-bit depth cannot do that and is checked on its own below.
    const Case cases[] = {
        {"eight.png", "8", "uint8", 0.0f},
        {"eight.png", "32", "uint8", 0.0f},
        {"sixteen.png", "32", "uint16", 0.0f},
        {"sixteen.tif", "32", "uint16", 0.0f},
        {"float.tif", "32", "float", 0.0f},
        {"half.exr", "32", "half", 0.0f},
        {"opaque.exr", "32", "float", 0.0f},
        // Divided by alpha for the effect and multiplied back: one float step.
        {"alpha.exr", "32", "float", 1.0f / (1 << 23)},
    };
    for (const auto& c : cases) {
        const std::string label = std::string(c.input) + " at --depth " + c.depth;
        // The depth is part of the name because eight.png is used at two depths, and the second
        // result would otherwise replace the first.
        const fs::path out = Out(std::string("through-") + c.depth + "-" + c.input);
        Render(With({"--input", In(c.input).string(), "-o", out.string(), "--depth", c.depth,
                     "--data-format", c.dataFormat},
                    kPassThrough));
        // The comparison is with the input file as read back, not with the generated floats, so
        // rounding done while the input was written does not count against tessel.
        ExpectSamePixels(ReadImage(out), ReadImage(In(c.input)), label, c.tolerance);
    }

    // The host's 16-bit format has 32769 levels: a 16-bit file's value v
    // comes back as round(round(v × 32768 ÷ 65535) × 65535 ÷ 32768).
    const fs::path out = Out("through-16-sixteen.png");
    Render(With({"--input", In("sixteen.png").string(), "-o", out.string(), "--depth", "16"},
                kPassThrough));
    // No data format was given for this run. The check below against 65535 levels also shows that
    // 16 bits were written, as 8-bit output could not hold the expected values.
    const Image original = ReadImage(In("sixteen.png"));
    const Image back = ReadImage(out);
    ASSERT_EQ(back.pixels.size(), original.pixels.size());
    // Whole-number rounding with halves going up. File value 1 gives (65536 + 65535) ÷ 131070 = 1
    // on the host's scale, and that gives (131070 + 32768) ÷ 65536 = 2 on the way back. File value
    // 2 also passes through 1 and returns as 2, unchanged.
    const auto round = [](std::uint64_t n, std::uint64_t d) { return (2 * n + d) / (2 * d); };
    std::size_t changed = 0;
    for (std::size_t i = 0; i < original.pixels.size(); ++i) {
        // Reading turned the level into a fraction of 65535. Multiplying and rounding recovers the
        // whole number, so the comparison is between integers.
        const auto v = std::uint64_t(std::lround(original.pixels[i] * 65535.0));
        const std::uint64_t expected = round(round(v * 32768, 65535) * 65535, 32768);
        ASSERT_EQ(std::lround(back.pixels[i] * 65535.0), long(expected)) << "file value " << v;
        changed += expected != v;
    }
    // The image holds each of the 65536 values once in a channel. They pass through 32769 levels,
    // and each level returns as one value, so 32769 come back unchanged and the other half moves.
    // A share near 0 would mean the 16-bit depth was not used.
    EXPECT_NEAR(double(changed) / double(original.pixels.size()), 0.5, 0.01);
}

TEST_F(Pipeline, DamagedInputsAreRefusedEvenWhenTheReaderOnlyWarns) {
    const ImageSpec rgb = PlateSpec(128, 128, 3, TypeDesc::UINT8);
    WriteImage(In("whole.jpg"), rgb, EveryValue(rgb, 5));
    WriteImage(In("whole.png"), rgb, EveryValue(rgb, 6));
    // Half the bytes are kept, so the start of the file with its header is intact and it is still
    // recognised as an image. The damage lies in the pixel data.
    Truncate(In("whole.jpg"), In("cut.jpg"), ReadWholeFile(In("whole.jpg")).size() / 2);
    Truncate(In("whole.png"), In("cut.png"), ReadWholeFile(In("whole.png")).size() / 2);
    struct Case {
        const char* label;
        std::string command;
        const char* message;
    };
    const std::string out = Out("out.png").string();
    // OpenImageIO's PNG reader leaks its error message when libpng jumps out
    // of a cut-short file; in a sanitizer build the suppression of that leak
    // (tests/reliability/lsan.supp) needs whole stacks to see the library.
    const std::string wholeStacks = "ASAN_OPTIONS=\"${ASAN_OPTIONS}:fast_unwind_on_malloc=0\" ";
    // Command quotes its arguments, while the redirection and the variable assignment are added
    // outside it so that the shell acts on them. The same JPEG is cut short once as a file and
    // once as a stream, since the two reach the reader by different ways.
    const Case cases[] = {
        // libjpeg warns and makes up grey for the rest.
        {"a JPEG cut short", Command({"render", "--input", In("cut.jpg").string(), "-o", out}),
         "Premature end of JPEG file"},
        {"a PNG cut short",
         wholeStacks + Command({"render", "--input", In("cut.png").string(), "-o", out}),
         "cannot read input"},
        {"a JPEG cut short, from standard input",
         Command({"render", "--input", "-", "-o", out}) + " < " +
             ShellQuoted(In("cut.jpg").string()),
         "Premature end of JPEG file"},
    };
    for (const auto& c : cases) {
        const ProcessResult run = Shell(c.command);
        EXPECT_EQ(run.code, 3) << c.label << ": " << run.err;
        // Looks for the last message that tessel itself printed. A library may write warnings of
        // its own to stderr, and searching from here on keeps those from passing as tessel's
        // report.
        const std::size_t line = run.err.rfind("tessel: ");
        ASSERT_NE(line, std::string::npos) << c.label << ": " << run.err;
        EXPECT_NE(run.err.find(c.message, line), std::string::npos) << c.label << ": " << run.err;
        // The reader may have delivered a complete buffer with made-up pixels in it, so it matters
        // that no picture was written from it.
        EXPECT_TRUE(Outputs().empty()) << c.label;
    }
}

// ---------------------------------------------------------------------------
// Output encoding
// ---------------------------------------------------------------------------

TEST_F(Pipeline, ChannelsFollowTheLayerAndAlphaIsNeverLostAsColour) {
    const ImageSpec rgb = PlateSpec(32, 16, 3, TypeDesc::UINT8);
    const ImageSpec rgba = PlateSpec(32, 16, 4, TypeDesc::UINT8);
    WriteImage(In("rgb.png"), rgb, Ramp(rgb, 1));
    // The last argument makes the leftmost column wholly clear. The test for black pixels at x = 0
    // further down depends on it.
    WriteImage(In("rgba.png"), rgba, Ramp(rgba, 1, true));
    struct Case {
        const char* label;
        std::vector<std::string> args;
        const char* file;
        int channels;
    };
    // The channel count comes from the rendered layer unless --channels or the file format decides
    // otherwise. In the second case the input has no alpha, but the gaps make some, so four
    // channels have to be written. Several of these files are read again below.
    const Case cases[] = {
        {"an opaque RGB layer", With({"--input", In("rgb.png").string()}, kPassThrough), "rgb.png",
         3},
        {"an RGB layer the render makes transparent",
         {"--input", In("rgb.png").string(), "--set", "Blend Mode=None", "--set", "Gap Width=4"},
         "gaps.png",
         4},
        {"RGBA asked for",
         With({"--input", In("rgb.png").string(), "--channels", "rgba"}, kPassThrough),
         "forced.png", 4},
        {"an RGBA layer", With({"--input", In("rgba.png").string()}, kPassThrough), "rgba.tif", 4},
        {"RGB asked for",
         With({"--input", In("rgba.png").string(), "--channels", "rgb"}, kPassThrough),
         "over-black.tif", 3},
        {"a format without alpha", With({"--input", In("rgba.png").string()}, kPassThrough),
         "over-black.ppm", 3},
    };
    for (const auto& c : cases) {
        Render(With({"-o", Out(c.file).string()}, c.args));
        EXPECT_EQ(ReadImage(Out(c.file)).spec.nchannels, c.channels) << c.label;
    }
    const Image gaps = ReadImage(Out("gaps.png"));
    // Starts at the highest possible alpha, so the loop can only lower it. Four channels alone
    // would not show that the alpha has any meaning; a pixel with alpha 0 does.
    float leastAlpha = 1.0f;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 32; ++x) leastAlpha = std::min(leastAlpha, gaps.At(x, y, 3));
    }
    EXPECT_EQ(leastAlpha, 0.0f) << "the gaps are clear";
    // Without alpha the file shows the colour over black: a clear pixel is
    // black, a half-covered one half as bright.
    const Image straight = ReadImage(Out("rgba.tif"));
    // Alpha can be dropped in two ways, by request in a TIFF and by necessity in a PPM, and both
    // must give the same picture.
    for (const char* file : {"over-black.tif", "over-black.ppm"}) {
        const Image flat = ReadImage(Out(file));
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 32; ++x) {
                for (int c = 0; c < 3; ++c) {
                    // The colour a straight pixel shows over black is colour times alpha. For
                    // levels 200 and 128 that is 200 × 128 ÷ 255 = 100.4, rounded to 100.
                    const float expected =
                        std::round(straight.At(x, y, c) * straight.At(x, y, 3) * 255.0f) / 255.0f;
                    // One level either way is allowed, because colour, alpha and their product may
                    // each have been rounded. In the example 99, 100 and 101 pass.
                    ASSERT_NEAR(flat.At(x, y, c), expected, 1.01f / 255.0f)
                        << file << " at " << x << "," << y << " channel " << c;
                }
                if (x == 0) {
                    // This is held to exactly 0 and not to one level: zero times anything leaves
                    // no room for rounding.
                    ASSERT_EQ(flat.At(x, y, 0), 0.0f) << file << ": a clear pixel is black";
                }
            }
        }
    }
}

TEST_F(Pipeline, EncodingOptionsReachTheFileOrAreRefused) {
    struct Case {
        const char* file;
        std::vector<std::string> args;
        TypeDesc type;
        // For dwaa:45 the number after the colon is a setting for the encoder, and the name alone
        // is expected back.
        const char* compression;  // as read back; "" not checked
    };
    // The last case gives no data format, so it also shows that Targa is written as uint8 by
    // default.
    const Case cases[] = {
        {"half.exr", {"--data-format", "half", "--compression", "piz"}, TypeDesc::HALF, "piz"},
        {"dwaa.exr", {"--data-format", "half", "--compression", "dwaa:45"}, TypeDesc::HALF, "dwaa"},
        {"lzw.tif", {"--data-format", "uint16", "--compression", "lzw"}, TypeDesc::UINT16, "lzw"},
        {"float.tif", {"--data-format", "float"}, TypeDesc::FLOAT, ""},
        {"rle.tga", {"--compression", "rle"}, TypeDesc::UINT8, "rle"},
    };
    for (const auto& c : cases) {
        Render(With({"--size", "32x32", "-o", Out(c.file).string()}, c.args));
        const Image image = ReadImage(Out(c.file));
        EXPECT_EQ(image.spec.format, c.type) << c.file;
        if (*c.compression) {
            EXPECT_EQ(image.spec.get_string_attribute("compression"), c.compression) << c.file;
        }
    }
    Render({"--size", "64x64", "-o", Out("low.jpg").string(), "--quality", "5"});
    Render({"--size", "64x64", "-o", Out("high.jpg").string(), "--quality", "100"});
    // The size stands in for the quality, which is not read back: a lower quality drops more
    // detail and gives a smaller file. If the option went nowhere, both files would have the same
    // size and this would fail.
    EXPECT_LT(fs::file_size(Out("low.jpg")), fs::file_size(Out("high.jpg")));

    // ExpectRefused demands an empty out folder, so the files of the accepted runs must be removed
    // before the first refusal.
    ClearOutputs();
    struct Refusal {
        const char* file;
        std::vector<std::string> args;
        const char* message;
    };
    // Most of these pair a value that is valid elsewhere with a format that cannot store it, and
    // the message must say what the format does take. The last two are wrong for any format, so
    // there the message has to name the option.
    const Refusal refusals[] = {
        {"a.png", {"--data-format", "half"}, "stores uint8 or uint16"},
        {"a.exr", {"--data-format", "uint8"}, "stores half or float"},
        {"a.exr", {"--compression", "lzw"}, "takes none, rle, zip"},
        {"a.png", {"--compression", "zip"}, "takes no compression"},
        {"a.png", {"--quality", "50"}, "takes no quality"},
        {"a.jpg", {"--channels", "rgba"}, "has no alpha"},
        {"a.tif", {"--data-format", "double"}, "--data-format"},
        {"a.jpg", {"--quality", "0"}, "--quality"},
    };
    for (const auto& r : refusals) {
        // Several cases share a file name as their label; ExpectRefused adds the arguments to the
        // message, which tells them apart.
        ExpectRefused(r.file, With({"render", "--size", "8x8", "-o", Out(r.file).string()}, r.args),
                      2, r.message);
    }
}

// ---------------------------------------------------------------------------
// Pipes
// ---------------------------------------------------------------------------

TEST_F(Pipeline, ImagesGoThroughPipesInEveryFormat) {
    // The list already begins with the command, so it goes to Tessel or Command and not to Render,
    // which would put a second render in front.
    const std::vector<std::string> scene = {
        "render", "--size",      "40x24", "--set",           "Grid Geometry=Hex",
        "--set",  "Cell Size=9", "--set", "Grid Rotation=10"};
    // TIFF and OpenEXR writers go back to patch their headers; a pipe
    // cannot, so the file is made whole first.
    for (const char* format : {"png", "tif", "exr", "ppm"}) {
        const fs::path direct = Out(std::string("direct.") + format);
        const fs::path piped = Out(std::string("piped.") + format);
        // The same scene written straight to a file is the reference. Stopping here on failure
        // avoids a misleading report about the pipe.
        ASSERT_EQ(Tessel(With(scene, {"-o", direct.string()})).code, 0) << format;
        // Into a reader process: a second tessel reads the pipe and hands
        // the picture through to a file.
        const ProcessResult run =
            Shell(Command(With(scene, {"-o", "-", "--format", format})) + " | " +
                  Command(With({"render", "--input", "-", "-o", piped.string(), "--data-format",
                                format == std::string("exr") ? "float" : "uint8"},
                               kPassThrough)));
        // The shell reports the exit code of the last command in a pipe. If the first tessel
        // fails, that shows through the second one, which then gets no usable image.
        ASSERT_EQ(run.code, 0) << format << ": " << run.err;
        // The second tessel passes the layer through and stores EXR as float, which also holds
        // half values exactly, so the pipe must not change a single sample.
        ExpectSamePixels(ReadImage(piped), ReadImage(direct),
                         std::string("through a pipe as ") + format);
    }

    // A sequence goes out frame after frame, and standard output carries
    // nothing but the images, also with -v.
    const ProcessResult frames =
        Tessel(With(scene, {"-o", "-", "--format", "png", "--frames", "1-3", "-v"}));
    ASSERT_EQ(frames.code, 0) << frames.err;
    std::size_t images = 0;
    // A PNG file ends with an IEND chunk, so counting them counts the images. Moving one byte past
    // each hit keeps the search from finding the same one again.
    for (std::size_t at = 0; (at = frames.out.find("IEND", at)) != std::string::npos; ++at)
        ++images;
    EXPECT_EQ(images, 3u);
    // Searching backwards from position 0 can match there and nowhere else, which makes this a
    // test for the beginning of the text.
    EXPECT_EQ(frames.out.rfind("\x89PNG", 0), 0u) << "standard output starts with the image";
    // After the start of the last IEND come its four letters and a four-byte checksum, 8 bytes in
    // all. Anything printed after the last image would make this number larger.
    EXPECT_EQ(frames.out.size() - frames.out.rfind("IEND"), 8u) << "and ends with it";
    // The log of -v goes to stderr and names standard output where it would otherwise give a path.
    EXPECT_NE(frames.err.find("frame 3: standard output"), std::string::npos) << frames.err;
    // Appended to a file that holds something already.
    std::ofstream(Out("appended.bin"), std::ios::binary) << "HEAD";
    // EXR suits this test because its header points to the pixel data by offsets from the start of
    // the image. Offsets counted from the start of the target file would be 4 too large here.
    const ProcessResult appended = Shell(Command(With(scene, {"-o", "-", "--format", "exr"})) +
                                         " >> " + ShellQuoted(Out("appended.bin").string()));
    ASSERT_EQ(appended.code, 0) << appended.err;
    // Without the four bytes of HEAD the rest must be a complete EXR file by itself, equal to the
    // one written directly. That file comes from the loop above, so the out folder may not be
    // cleared before this point.
    const std::string bytes = ReadWholeFile(Out("appended.bin"));
    EXPECT_EQ(bytes.substr(0, 4), "HEAD");
    std::ofstream(Out("bare.exr"), std::ios::binary) << bytes.substr(4);
    ExpectSamePixels(ReadImage(Out("bare.exr")), ReadImage(Out("direct.exr")),
                     "appended to a file");

    // The refusals below check for an empty folder.
    ClearOutputs();
    std::ofstream(In("garbage.bin"), std::ios::binary) << "not an image at all";
    struct Refusal {
        const char* label;
        std::string command;
        int code;
        const char* message;
    };
    const std::string out = Out("out.png").string();
    // Contradictory or missing options end with code 2, and input that holds no image ends with
    // code 3. An empty stream gets a message of its own, apart from one that holds something else.
    const Refusal refusals[] = {
        {"-o - without --format", Command({"render", "--size", "8x8", "-o", "-"}), 2, "--format"},
        {"--format for a file", Command({"render", "--size", "8x8", "-o", out, "--format", "png"}),
         2, "extension"},
        {"-o - with --skip-existing",
         Command({"render", "--size", "8x8", "-o", "-", "--format", "png", "--skip-existing"}), 2,
         "--skip-existing"},
        {"empty standard input", Command({"render", "--input", "-", "-o", out}) + " < /dev/null", 3,
         "empty"},
        {"no image on standard input",
         Command({"render", "--input", "-", "-o", out}) + " < " +
             ShellQuoted(In("garbage.bin").string()),
         3, "no image"},
    };
    for (const auto& r : refusals) {
        const ProcessResult run = Shell(r.command);
        EXPECT_EQ(run.code, r.code) << r.label << ": " << run.err;
        EXPECT_NE(run.err.find(r.message), std::string::npos) << r.label << ": " << run.err;
        // A program further down the pipe would take any byte on standard output for the start of
        // an image, so a refused run must leave it empty.
        EXPECT_TRUE(run.out.empty()) << r.label;
        EXPECT_TRUE(Outputs().empty()) << r.label;
    }
}

// ---------------------------------------------------------------------------
// Saved looks
// ---------------------------------------------------------------------------

TEST_F(Pipeline, SavedLooksRenderAsTheOptionsThatMadeThem) {
    // Three frames, so that key frames at 0 and 2 have a frame 1 between them whose value must be
    // worked out.
    const std::vector<std::string> layer = {"--size", "48x27", "--frames", "0-2"};
    struct Case {
        const char* label;
        std::vector<std::string> changes;
    };
    // The three cases cover fixed values, values that change over time, and a press placed between
    // two sets. The last needs a look that keeps the order across both kinds of change.
    const Case cases[] = {
        {"values",
         {"--set", "Grid Geometry=Hex", "--set", "Cell Size=7", "--set", "Blend Mode=12"}},
        {"key frames", {"--set", "Grid Rotation=0@0,90@2", "--set", "Color 1=#000000@0,#ff8000@2"}},
        {"presses in order",
         {"--set", "Color 1=#ff0000", "--press", "Swap Colors", "--set", "Gap Width=3"}},
    };
    int index = 0;
    for (const auto& c : cases) {
        // The number in the file names follows the order of the table. The first case thus becomes
        // look0.json, which the rest of the test uses.
        const std::string tag = std::to_string(index++);
        const fs::path look = In("look" + tag + ".json");
        // The JSON listing of params, made with the changes given, is itself the look. It is saved
        // just as it was printed.
        const ProcessResult listed = Tessel(With({"params", "--json"}, c.changes));
        ASSERT_EQ(listed.code, 0) << c.label << ": " << listed.err;
        std::ofstream(look) << listed.out;
        // One render gets the changes as options and the other gets the saved file. Equal pixels
        // show that the file carries the whole meaning of the options.
        Render(With(With(layer, c.changes), {"-o", Out("given" + tag + ".#.png").string()}));
        Render(With(layer,
                    {"--settings", look.string(), "-o", Out("saved" + tag + ".#.png").string()}));
        // These names follow from the lone # in the output pattern, which gives four digits.
        for (const char* frame : {"0000", "0001", "0002"}) {
            ExpectSamePixels(ReadImage(Out("saved" + tag + "." + frame + ".png")),
                             ReadImage(Out("given" + tag + "." + frame + ".png")),
                             std::string(c.label) + ", frame " + frame);
        }
    }
    // Options given with the file come after it, and a listing of the file
    // with more changes is a look of them all.
    const std::vector<std::string> more = {"--set", "Opacity=40"};
    // The first case's changes stand here because look0.json was made from them. The two command
    // lines differ only in where those changes come from.
    Render(
        With(With(layer, cases[0].changes), With(more, {"-o", Out("both-given.#.png").string()})));
    Render(With(layer, With({"--settings", In("look0.json").string()},
                            With(more, {"-o", Out("both-saved.#.png").string()}))));
    // One frame is enough: neither the first case nor the added option has key frames.
    ExpectSamePixels(ReadImage(Out("both-saved.0001.png")), ReadImage(Out("both-given.0001.png")),
                     "a look and a --set after it");
    const ProcessResult combined =
        Tessel(With({"params", "--json", "--settings", In("look0.json").string()}, more));
    ASSERT_EQ(combined.code, 0) << combined.err;
    // A listing made from a look must be usable as a look again, so it has to contain the change
    // from the file as well as the one added on the command line. Values are written as text in
    // quotes, numbers included.
    EXPECT_NE(combined.out.find("{\"set\": \"Cell Size\", \"value\": \"7\"}"), std::string::npos)
        << combined.out;
    EXPECT_NE(combined.out.find("{\"set\": \"Opacity\", \"value\": \"40\"}"), std::string::npos)
        << combined.out;

    std::string edited = ReadWholeFile(In("look0.json"));
    const std::string cellSize = "\"name\": \"Cell Size\"";
    // The look holds the cell size twice, once as a control with a name and once in the list of
    // changes. Starting at the name finds the control's value. If the name were absent, the search
    // would start past the end, find nothing and be stopped by the next line.
    const std::size_t at = edited.find("\"value\": \"7\"", edited.find(cellSize));
    ASSERT_NE(at, std::string::npos);
    // The 12 is the length of the text being replaced. Afterwards the control says 8 while the
    // changes still say 7, a contradiction that must be refused and not settled silently.
    edited.replace(at, 12, "\"value\": \"8\"");
    std::ofstream(In("edited.json")) << edited;
    std::ofstream(In("broken.json")) << "{\"changes\": [";
    // Well-formed in each respect except the name of the control, which is misspelt on purpose.
    std::ofstream(In("unknown.json"))
        << "{\"changes\": [{\"set\": \"Cell Sise\", \"value\": \"7\"}]}";
    // A change with a key it should not have. Ignoring the key would render something other than
    // what the file seems to ask for.
    std::ofstream(In("extra.json"))
        << "{\"changes\": [{\"set\": \"Cell Size\", \"value\": \"7\", \"at\": 3}]}";
    // This is valid JSON, but a list at the top where an object with changes is expected.
    std::ofstream(In("list.json")) << "[]";
    ClearOutputs();
    struct Refusal {
        const char* file;
        int code;
        const char* message;
    };
    // A file that cannot be read as a look ends with code 3. An unknown control is reported with
    // code 2, the code that wrong options get elsewhere in these tests. The last file is
    // deliberately never written.
    const Refusal refusals[] = {
        {"edited.json", 3, "edit the \"changes\""},
        {"broken.json", 3, "not JSON"},
        {"unknown.json", 2, "unknown control \"Cell Sise\""},
        {"extra.json", 3, "nothing else"},
        {"list.json", 3, "\"changes\" list"},
        {"missing.json", 3, "No such file"},
    };
    for (const auto& r : refusals) {
        ExpectRefused(r.file,
                      {"render", "--size", "8x8", "-o", Out("out.png").string(), "--settings",
                       In(r.file).string()},
                      r.code, r.message);
    }
}

// ---------------------------------------------------------------------------
// Farm logs and resuming
// ---------------------------------------------------------------------------

TEST_F(Pipeline, QuietVerboseAndSkipExisting) {
    // Eight-bit PNG plates rendered to EXR are chosen because that combination brings up the
    // colour space note, which the quiet run has to suppress.
    const ImageSpec spec = PlateSpec(16, 8, 3, TypeDesc::UINT8);
    for (int frame = 1; frame <= 4; ++frame) {
        WriteImage(In("plate.000" + std::to_string(frame) + ".png"), spec, Ramp(spec, frame));
    }
    const std::vector<std::string> sequence = {
        "render",   "--input", In("plate.####.png").string(), "-o", Out("o.####.exr").string(),
        "--frames", "1-4"};
    // Rendered once with -v: one line a frame, with what it took.
    const ProcessResult verbose = Tessel(With(sequence, {"-v"}));
    ASSERT_EQ(verbose.code, 0) << verbose.err;
    std::size_t lines = 0;
    std::istringstream err(verbose.err);
    for (std::string text; std::getline(err, text);) {
        // Notes are not frame lines and would spoil the count. That one was printed is checked
        // further down.
        if (text.find("note:") != std::string::npos) continue;
        // "tessel: frame N: .../o.000N.exr (read R ms, render R ms, write W ms)"
        int frame = 0;
        long read = 0, render = 0, write = 0;
        char path[4096] = {};
        // The count at the end of the pattern is stored only if everything before it matched. A
        // line that departs from the form leaves -1 here.
        int consumed = -1;
        // The path is read up to the next white space, at most 4095 characters plus the
        // terminating zero, so the test counts on a scratch folder without spaces in its name.
        std::sscanf(text.c_str(),
                    "tessel: frame %d: %4095s (read %ld ms, render %ld ms, write %ld ms)%n", &frame,
                    path, &read, &render, &write, &consumed);
        // Equality with the length of the line shows two things at once: the whole pattern
        // matched, and nothing follows it.
        EXPECT_EQ(consumed, int(text.size())) << text;
        // Built from the number just read out of the line, so the frame that is named and the file
        // that is named must belong together.
        const std::string file = "o.000" + std::to_string(frame) + ".exr";
        const std::string written = path;
        // The length is compared first because the subtraction would wrap round to a huge number
        // for a path shorter than the file name.
        EXPECT_TRUE(written.size() >= file.size() &&
                    written.compare(written.size() - file.size(), file.size(), file) == 0)
            << text;
        ++lines;
    }
    EXPECT_EQ(lines, 4u);

    // The same with -q: sRGB values in EXR files would be noted; not now.
    ClearOutputs();
    const ProcessResult quiet = Tessel(With(sequence, {"-q"}));
    EXPECT_EQ(quiet.code, 0) << quiet.err;
    // Quiet means that nothing at all is printed on success.
    EXPECT_EQ(quiet.err, "");
    // The note did appear in the verbose run with the same frames. Without this check the silence
    // above could simply mean that there was nothing to say.
    EXPECT_NE(verbose.err.find("tessel: note: "), std::string::npos) << verbose.err;
    // The two options contradict each other, and neither wins.
    EXPECT_EQ(Tessel(With(sequence, {"-q", "-v"})).code, 2);

    // Resuming: frames that exist are left as they are, unread and unrendered.
    fs::remove(Out("o.0002.exr"));
    fs::remove(Out("o.0004.exr"));
    // The text is not an image, so any rewrite of this frame, or any attempt to make use of it,
    // would be noticed.
    std::ofstream(Out("o.0003.exr"), std::ios::binary) << "kept as it is";
    fs::remove(In("plate.0003.png"));  // not needed, so not missed
    // Frames 1 and 3 now exist and 2 and 4 do not, so the run has to skip and render in turn.
    // Frame 3's plate is gone too, which would end the run if the check for missing inputs
    // included skipped frames.
    const ProcessResult resumed = Tessel(With(sequence, {"--skip-existing", "-v"}));
    ASSERT_EQ(resumed.code, 0) << resumed.err;
    EXPECT_EQ(ReadWholeFile(Out("o.0003.exr")), "kept as it is");
    EXPECT_NE(resumed.err.find("frame 3: " + Out("o.0003.exr").string() + " exists, skipped"),
              std::string::npos)
        << resumed.err;
    // The opening bracket begins the timings, so this line belongs to a frame that was rendered. A
    // skipped one says so after its path instead.
    EXPECT_NE(resumed.err.find("frame 4: " + Out("o.0004.exr").string() + " ("), std::string::npos)
        << resumed.err;
    EXPECT_EQ(ReadImage(Out("o.0002.exr")).spec.width, 16);
    // Nothing left to do is success, and leaves everything as it is.
    const ProcessResult nothing = Tessel(With(sequence, {"--skip-existing"}));
    // The plate of frame 3 is still missing at this point, and that is still no reason to fail.
    EXPECT_EQ(nothing.code, 0) << nothing.err;
    EXPECT_EQ(Outputs(),
              (std::vector<std::string>{"o.0001.exr", "o.0002.exr", "o.0003.exr", "o.0004.exr"}));
    EXPECT_EQ(ReadWholeFile(Out("o.0003.exr")), "kept as it is");
}

// The bar is drawn only on a terminal: the test gives tessel one through
// script(1).
TEST_F(Pipeline, TheProgressBarSaysItCountsTiles) {
    // Without script the test cannot provide a terminal, so it is skipped and not failed.
    if (!fs::exists("/usr/bin/script")) GTEST_SKIP() << "script(1) is not installed";
    // Slow enough that the bar is drawn: about a second a frame.
    const std::string command =
        Command({"render", "--size", "1600x900", "--depth", "32", "--threads", "1", "--tiles", "2",
                 "--frames", "0-1", "-o", Out("t.#.exr").string()});
    // The -e option makes script return the exit code of tessel, without which a failed render
    // would pass the next check. The recording itself goes to /dev/null.
    const ProcessResult run =
        test_support::RunProcess("/usr/bin/script", {"-qec", command, "/dev/null"});
    ASSERT_EQ(run.code, 0) << run.out << run.err;
    // On a terminal both output streams of tessel arrive together, and script passes them on
    // through its own standard output. The bar is therefore searched for in out and not in err.
    EXPECT_NE(run.out.find("frame 0, tiles ["), std::string::npos) << run.out;
    // The total of 8 is four tiles for each of the two frames. A count that started again with
    // each frame would show 4.
    EXPECT_NE(run.out.find("/8 "), std::string::npos) << "counted over both frames: " << run.out;
    EXPECT_EQ(run.out.find("frames ["), std::string::npos) << run.out;
}

}  // namespace
