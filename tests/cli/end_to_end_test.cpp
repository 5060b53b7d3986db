// The built tessel binary run as a user runs it, against the real module.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "cli_error.h"
#include "control_values.h"
#include "effect_session.h"
#include "frame_render.h"
#include "frame_sequence.h"
#include "gallery.h"
#include "image_files.h"
#include "option_syntax.h"
#include "scratch_folder.h"
#include "test_layer.h"

namespace vexa::cli {
namespace {

namespace fs = std::filesystem;

using test_support::ProcessResult;
using test_support::ReadWholeFile;

// Gives each test a scratch folder with an "out" folder inside for results. GoogleTest builds a
// new fixture object per test, so scratch_ is made anew each time; within a test files stay, so
// two results need two names.
class EndToEnd : public ::testing::Test {
protected:
    // tessel is not expected to create a missing output folder: one of the error rows wants
    // "cannot write" for exactly that.
    void SetUp() override { fs::create_directories(root_ / "out"); }

    std::string Out(const std::string& name) const { return (root_ / "out" / name).string(); }

    std::vector<std::string> OutListing() const { return test_support::Listing(root_ / "out"); }

    // Returns the result unchecked, so that tests can expect a failure as well as a success.
    ProcessResult Tessel(const std::vector<std::string>& args) const {
        return test_support::RunProcess(TESSEL_EXE, args);
    }

    // Renders to a file in "out" and reads it back, so comparisons cover the written image too.
    // args is taken by value because the command and output path are put in front of it. The exit
    // code gets an EXPECT, as GoogleTest's fatal ASSERT cannot be used in a function that returns
    // a value; the read is therefore tried even after a failed run.
    World Render(std::vector<std::string> args, const std::string& name) const {
        args.insert(args.begin(), {"render", "-o", Out(name)});
        const ProcessResult run = Tessel(args);
        EXPECT_EQ(run.code, 0) << run.err;
        return ReadImageFile(Out(name)).picture;
    }

    test_support::ScratchFolder scratch_{"e2e"};
    // Must stay below scratch_: members are initialised in order of declaration, and this one asks
    // scratch_ for its path.
    const fs::path& root_ = scratch_.path();
};

// A scene with every geometry feature that could break tiling: rotation,
// gaps, antialiased edges, partial fills and dither fixed to the layer.
const std::vector<std::string> kScene = {
    "--size", "160x90",           "--layer-color", "0.2,0.6,0.4,0.75", "--set", "Grid Geometry=Hex",
    "--set",  "Grid Rotation=17", "--set",         "Cell Size=23",     "--set", "Gap Width=3",
    "--set",  "Opacity 2=60",     "--set",         "Blend Mode=Dither"};

// Works on a copy, so kScene and other shared lists stay as they are. The additions go last, which
// matters because --set and --press are applied in the order given.
std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// The rectangle at (left, top) of size width × height.
World Crop(const World& image, A_long left, A_long top, A_long width, A_long height) {
    // PF_LRect holds edges, not sizes: left 30 with width 100 gives right 130.
    return image.Copy(PF_LRect{left, top, left + width, top + height});
}

// Compares exactly, without tolerance. ASSERT returns from this helper only, so the first
// differing channel is reported and the calling test goes on to its next comparison.
void ExpectSamePixels(const World& a, const World& b, const std::string& label) {
    // Sizes come first because the loop below uses a's bounds to read b.
    ASSERT_EQ(a.width(), b.width()) << label;
    ASSERT_EQ(a.height(), b.height()) << label;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            for (int c = 0; c < 4; ++c) {
                ASSERT_EQ(a.Channel(x, y, c), b.Channel(x, y, c))
                    << label << ": at pixel " << x << "," << y << " channel " << c;
            }
        }
    }
}

TEST_F(EndToEnd, InfoShowsRegistrationVersionAndAbout) {
    // No --module here, so tessel has to find the module by itself; the JSON run below names it.
    const ProcessResult text = Tessel({"info"});
    ASSERT_EQ(text.code, 0) << text.err;
    for (const char* piece :
         {"Vexa Tessel", "Vexa_Tessel", "EffectMain", "1.0.0", "eFKT",
          "PF_OutFlag2_SUPPORTS_SMART_RENDER",
          "Fills Square / Diamond / Triangle / Hex tiles, no two neighbours alike."}) {
        EXPECT_NE(text.out.find(piece), std::string::npos) << piece << " in\n" << text.out;
    }
    const ProcessResult json = Tessel({"info", "--json", "--module", TESSEL_MODULE});
    ASSERT_EQ(json.code, 0) << json.err;
    // The About text exactly as written: one carriage return between lines.
    EXPECT_NE(json.out.find("\"about\": \"Vexa Tessel v1.0.0 - "), std::string::npos) << json.out;
    // The doubled backslash looks for the two characters \r, which is how JSON writes a carriage
    // return. "Fills" has to follow directly, so a line feed in between would fail.
    EXPECT_NE(json.out.find("\\rFills Square"), std::string::npos) << json.out;
    EXPECT_TRUE(text.err.empty() && json.err.empty()) << text.err << json.err;
}

// The JSON line of one control in `tessel params --json` output.
std::string ControlLine(const std::string& listing, const std::string& name) {
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line)) {
        // The closing quote is part of the search, so "Opacity" cannot match the line of "Opacity
        // 2". This relies on the listing keeping a control's fields on one line.
        if (line.find("\"name\": \"" + name + "\"") != std::string::npos) return line;
    }
    // An empty line contains none of the expected pieces, so a missing control fails the caller's
    // check.
    return "";
}

// Each row runs params with its own settings and looks for a piece of one control's JSON line.
// Options build up from left to right: Dither followed by Normal ends as Normal, so Dither Seed is
// disabled again, and a press swaps whatever the colours are at that moment.
TEST_F(EndToEnd, ParamsShowStateAfterSetsAndPresses) {
    struct Case {
        std::vector<std::string> args;
        const char* control;
        const char* expected;
    };
    const Case cases[] = {
        {{}, "Dither Seed", "\"enabled\": false, \"hidden\": false"},
        {{}, "Color 3", "\"enabled\": false, \"hidden\": true"},
        {{}, "Gap Width", "\"id\": 28"},
        {{}, "Grid Center", "\"value\": \"960,540\""},
        {{"--set", "Grid Geometry=Hex"}, "Color 3", "\"enabled\": true, \"hidden\": false"},
        {{"--set", "Grid Geometry=Hex"}, "Opacity 3", "\"enabled\": true, \"hidden\": false"},
        {{"--set", "Blend Mode=Dither Only"}, "Dither Seed", "\"enabled\": true"},
        {{"--set", "Blend Mode=Dither", "--set", "Blend Mode=Normal"},
         "Dither Seed",
         "\"enabled\": false"},
        {{"--set", "Cell Size=12.5"}, "Cell Size", "\"value\": \"12.5\""},
        {{"--set", "Color 1=#ff0000", "--press", "Swap Colors"},
         "Color 2",
         "\"value\": \"255,0,0\""},
        // Order matters: the press comes before the set here.
        {{"--press", "Swap Colors", "--set", "Color 1=#ff0000"},
         "Color 2",
         "\"value\": \"255,255,255\""},
    };
    for (const auto& c : cases) {
        const ProcessResult run = Tessel(With({"params", "--json"}, c.args));
        ASSERT_EQ(run.code, 0) << run.err;
        const std::string line = ControlLine(run.out, c.control);
        EXPECT_NE(line.find(c.expected), std::string::npos)
            << c.control << " with " << ::testing::PrintToString(c.args) << ": " << line;
    }
    const ProcessResult listing = Tessel({"params", "--json"});
    std::size_t controls = 0;
    // Counts the controls by their "position" key. The ++at moves off the match just found;
    // without it find would return the same place forever.
    for (std::size_t at = 0; (at = listing.out.find("\"position\": ", at)) != std::string::npos;
         ++at) {
        ++controls;
    }
    EXPECT_EQ(controls, 25u);
    const ProcessResult text = Tessel({"params"});
    ASSERT_EQ(text.code, 0);
    EXPECT_NE(text.out.find("Dither Seed"), std::string::npos);
}

// Each row is a command that must be refused. Beyond the code and the message, the checks hold the
// form of an error: one line, starting with "tessel: ", and an empty output folder, even where the
// output path itself was fine.
TEST_F(EndToEnd, ErrorsSayWhatWentWrongAndWriteNothing) {
    // These inputs lie beside "out", not in it, so the listing stays empty until tessel writes
    // something. Each temporary stream closes at the end of its statement, so the content is
    // written out before the program starts.
    std::ofstream(root_ / "junk.png") << "not an image";
    std::ofstream(root_ / "junk.so") << "not a module";
    // A header that claims a layer wider than any host takes; no pixels.
    std::ofstream(root_ / "huge.ppm") << "P6\n30001 2\n255\n";
    struct Case {
        const char* label;
        std::vector<std::string> args;
        ExitCode code;
        const char* message;
    };
    // Shared by most rows: a file left by one would also fail the rows after it, so the first
    // label reported is the one to look at.
    const std::string out = Out("result.png");
    // The size limit is tested through --size and through a file header. For the header kTooLarge
    // is expected rather than kInput, although huge.ppm has no pixels to read, so the size must be
    // judged before the missing data is noticed.
    const Case cases[] = {
        {"unknown control",
         {"render", "-o", out, "--set", "Cell Sise=40"},
         ExitCode::kUsage,
         "unknown control \"Cell Sise\""},
        {"bad value",
         {"render", "-o", out, "--set", "Cell Size=9000"},
         ExitCode::kUsage,
         "valid range 2 to 8000"},
        {"bad popup",
         {"render", "-o", out, "--set", "Blend Mode=Glow"},
         ExitCode::kUsage,
         "not a choice"},
        {"press a slider",
         {"render", "-o", out, "--press", "Cell Size"},
         ExitCode::kUsage,
         "not a button"},
        {"set without =",
         {"render", "-o", out, "--set", "Cell Size"},
         ExitCode::kUsage,
         "NAME=VALUE"},
        {"unreadable input",
         {"render", "-o", out, "--input", (root_ / "junk.png").string()},
         ExitCode::kInput,
         "cannot read input"},
        {"missing input",
         {"render", "-o", out, "--input", (root_ / "none.png").string()},
         ExitCode::kInput,
         "cannot read input"},
        {"unwritable output",
         {"render", "-o", Out("no/such/folder/x.png")},
         ExitCode::kOutput,
         "cannot write"},
        {"unknown format",
         {"render", "-o", Out("result.unknownformat")},
         ExitCode::kOutput,
         "no image format"},
        {"module not there",
         {"render", "-o", out, "--module", (root_ / "none.so").string()},
         ExitCode::kModule,
         "does not exist"},
        {"module not a module",
         {"info", "--module", (root_ / "junk.so").string()},
         ExitCode::kModule,
         "failed to load"},
        {"empty layer", {"render", "-o", out, "--size", "0x0"}, ExitCode::kUsage, "at least 1"},
        {"absurd layer",
         {"render", "-o", out, "--size", "100000x100000"},
         ExitCode::kTooLarge,
         "largest layer"},
        {"absurd input",
         {"render", "-o", out, "--input", (root_ / "huge.ppm").string()},
         ExitCode::kTooLarge,
         "largest layer"},
        {"frames without a pattern",
         {"render", "-o", out, "--frames", "0-2"},
         ExitCode::kUsage,
         "place for the frame number"},
        {"region on classic",
         {"render", "-o", out, "--path", "classic", "--region", "0,0,10,10"},
         ExitCode::kUsage,
         "--path classic"},
        {"region off the layer",
         {"render", "-o", out, "--size", "64x64", "--region", "100,100,200,200"},
         ExitCode::kUsage,
         "outside"},
        {"bad path", {"render", "-o", out, "--path", "fast"}, ExitCode::kUsage, "--path"},
        {"tiles zero", {"render", "-o", out, "--tiles", "0"}, ExitCode::kUsage, "--tiles"},
        {"input and size",
         {"render", "-o", out, "--input", "a.png", "--size", "8x8"},
         ExitCode::kUsage,
         "excludes"},
        {"no output", {"render"}, ExitCode::kUsage, "--output"},
        {"bad key list",
         {"render", "-o", out, "--set", "Cell Size=10@0,20@x"},
         ExitCode::kUsage,
         "not a whole number"},
        {"animated popup",
         {"render", "-o", out, "--set", "Grid Geometry=Square@0,Hex@5"},
         ExitCode::kUsage,
         "cannot be animated"},
    };
    for (const auto& c : cases) {
        const ProcessResult run = Tessel(c.args);
        EXPECT_EQ(run.code, int(c.code)) << c.label << ": " << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.label << ": " << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1)
            << c.label << ": " << run.err;
        // rfind with position 0 tries only the start of the text, which makes it a prefix test.
        EXPECT_EQ(run.err.rfind("tessel: ", 0), 0u) << c.label << ": " << run.err;
        // The streamed part, with its call to front(), runs only when the check fails, so it never
        // reads an empty listing.
        EXPECT_TRUE(OutListing().empty()) << c.label << " left " << OutListing().front();
    }
}

// What a user of the tools around tessel expects of its command line: a
// version, help as a command, suggestions for slips, readable bounds, and
// notes (not errors) for values that are accepted but unused.
TEST_F(EndToEnd, CommandLineHabits) {
    const std::string out = Out("habit.png");
    struct Case {
        const char* label;
        std::vector<std::string> args;
        // Written as a number, so renumbering ExitCode would break these rows.
        int code;
        bool onStdout;  // else stderr
        const char* expected;
    };
    // Suggestions are tested with near and far misses: "rendr" is close enough to offer "render",
    // while "paint" gets the list of commands and "--colour" a pointer to the help. Notes go to
    // stderr with exit code 0, because the value is accepted.
    const Case cases[] = {
        {"version", {"--version"}, 0, true, "tessel 1.0.0\nVexa Tessel 1.0.0 (module "},
        {"version, short", {"-V"}, 0, true, "tessel 1.0.0\nVexa Tessel 1.0.0 (module "},
        {"help", {"help"}, 0, true, "Usage: tessel [OPTIONS] SUBCOMMAND"},
        {"no arguments: the usage", {}, 0, true, "Usage: tessel [OPTIONS] SUBCOMMAND"},
        {"help of a command", {"help", "render"}, 0, true, "Usage: tessel render [OPTIONS]"},
        {"render help points to params", {"render", "--help"}, 0, true, "`tessel params` lists"},
        {"render help has the exit codes", {"help", "render"}, 0, true, "  7    too large"},
        {"render help has colour syntax", {"help", "render"}, 0, true, "#rgb or #rrggbb"},
        {"help says where the reference is",
         {"help", "render"},
         0,
         true,
         "More: docs/cli.md in the source tree (share/doc/vexa-tessel/docs/cli.md where tessel is "
         "installed)"},
        {"mistyped command",
         {"rendr"},
         2,
         false,
         "unknown command \"rendr\"; did you mean \"render\"?"},
        {"mistyped help topic", {"help", "parms"}, 2, false, "did you mean \"params\"?"},
        {"unknown command, far off", {"paint"}, 2, false, "commands are info, params, render"},
        {"mistyped option",
         {"render", "-o", out, "--fraems", "0-3"},
         2,
         false,
         "unknown option \"--fraems\" for tessel render; did you mean \"--frames\"?"},
        {"mistyped option with =",
         {"render", "-o", out, "--dpeth=16"},
         2,
         false,
         "did you mean \"--depth\"?"},
        {"unknown option, far off",
         {"params", "--colour"},
         2,
         false,
         "unknown option \"--colour\" for tessel params (see tessel params --help)"},
        {"stray argument",
         {"render", "-o", out, "stray"},
         2,
         false,
         "unexpected argument \"stray\""},
        {"mistyped control",
         {"render", "-o", out, "--set", "Cell Sise=50"},
         2,
         false,
         "unknown control \"Cell Sise\"; did you mean \"Cell Size\"?"},
        {"mistyped choice",
         {"render", "-o", out, "--set", "Blend Mode=Mulitply"},
         2,
         false,
         "did you mean \"Multiply\"?"},
        {"fps zero",
         {"render", "-o", out, "--fps", "0"},
         2,
         false,
         "bad value \"0\" for --fps: must be above 0"},
        {"threads zero",
         {"render", "-o", out, "--threads", "0"},
         2,
         false,
         "--threads: \"0\" is not a whole number from 1 to 256 (see tessel render --help)"},
        {"tiles not whole",
         {"render", "-o", out, "--tiles", "2.5"},
         2,
         false,
         "whole number from 1 to 64"},
        {"hidden control noted",
         {"params", "--set", "Color 3=#fff"},
         0,
         false,
         "tessel: note: \"Color 3\" is hidden with the other settings given"},
        {"disabled control noted",
         {"params", "--set", "Dither Seed=7"},
         0,
         false,
         "tessel: note: \"Dither Seed\" is disabled"},
        {"alpha of a colour control noted",
         {"params", "--set", "Color 1=255,0,0,128"},
         0,
         false,
         "tessel: note: the alpha in \"255,0,0,128\" is ignored"},
        {"popup choices listed by number",
         {"params"},
         0,
         true,
         "Popup choices:\n  Grid Geometry: 1 Square, 2 Diamond, 3 Triangle, 4 Hex\n"},
        {"separators keep their numbers", {"params"}, 0, true, "4 Silhouette Alpha, 6 Add,"},
    };
    for (const Case& c : cases) {
        const ProcessResult run = Tessel(c.args);
        EXPECT_EQ(run.code, c.code) << c.label << ": " << run.err;
        const std::string& stream = c.onStdout ? run.out : run.err;
        EXPECT_NE(stream.find(c.expected), std::string::npos) << c.label << ": " << stream;
        // Usage lines name the program, not the path it was started by.
        EXPECT_EQ(run.out.find(TESSEL_EXE), std::string::npos) << c.label << ": " << run.out;
        // Only refusals are held to one line; a successful run may print notes on stderr.
        if (c.code != 0) {
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1)
                << c.label << ": " << run.err;
        }
    }
    // A value that shows is not noted.
    const ProcessResult shown =
        Tessel({"params", "--set", "Grid Geometry=Hex", "--set", "Color 3=#fff"});
    EXPECT_EQ(shown.code, 0);
    // In the table the same Color 3 value drew a note; Hex geometry makes the control visible, so
    // here stderr must be empty.
    EXPECT_EQ(shown.err, "");
    // Every row that gives render an output path is refused, so nothing may have been written.
    EXPECT_TRUE(OutListing().empty());
}

// --layer-color and --downsample read their new spellings into the render.
TEST_F(EndToEnd, ColourAndDecimalSpellingsRenderAsTheirOlderForms) {
    // Opacity 0 in Normal shows the layer untouched.
    const std::vector<std::string> layerOnly = {"--size", "32x16",    "--set", "Blend Mode=Normal",
                                                "--set",  "Opacity=0"};
    const World white = Render(With(layerOnly, {"--layer-color", "1,1,1,1"}), "white.png");
    const World orange = Render(With(layerOnly, {"--layer-color", "#ff8000"}), "orange.png");
    // 0.50196 × 255 = 127.9998 rounds to 128, the same as hex 80. Neither orange spelling gives an
    // alpha, so full alpha is expected.
    const World orangeFloat =
        Render(With(layerOnly, {"--layer-color", "1.0,0.50196,0"}), "orange2.png");
    for (int c = 0; c < 4; ++c) EXPECT_EQ(white.Channel(3, 3, c), 255.0) << "channel " << c;
    const double expected[4] = {255, 255, 128, 0};  // alpha, red, green, blue
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(orange.Channel(3, 3, c), expected[c]) << "channel " << c;
        EXPECT_EQ(orangeFloat.Channel(3, 3, c), expected[c]) << "channel " << c;
    }
    ExpectSamePixels(Render(With(kScene, {"--downsample", "0.5,0.25"}), "decimal.png"),
                     Render(With(kScene, {"--downsample", "1/2,1/4"}), "fraction.png"),
                     "--downsample 0.5,0.25 against 1/2,1/4");
}

// One full render per depth is the reference; tiles, regions, a single thread and the classic path
// must all put the same pixel at the same layer position. The scene's rotation and dither would
// show up a tile that counted from its own corner.
TEST_F(EndToEnd, TilesAndRegionsEqualCropsOfTheFullRender) {
    struct Depthwise {
        const char* depth;
        const char* extension;
    };
    // 8-bit goes to PNG, the deeper ones to TIFF, and the depth is part of each file name so the
    // rounds do not overwrite each other.
    for (const auto& d :
         {Depthwise{"8", ".png"}, Depthwise{"16", ".tif"}, Depthwise{"32", ".tif"}}) {
        const auto scene = With(kScene, {"--depth", d.depth});
        const std::string tag = std::string(d.depth) + "-bit";
        const World full = Render(scene, "full" + tag + d.extension);
        ASSERT_EQ(full.width(), 160);
        ExpectSamePixels(Render(With(scene, {"--tiles", "3"}), "tiles" + tag + d.extension), full,
                         tag + " --tiles 3");
        // The region reaches past the layer on the left and at the bottom and is cut to it: x from
        // -7 to 101 leaves 0 to 101, y from 11 to 200 leaves 11 to 90, so 101 × 79 pixels remain.
        ExpectSamePixels(
            Render(With(scene, {"--region", "-7,11,101,200"}), "region" + tag + d.extension),
            Crop(full, 0, 11, 101, 79), tag + " --region");
        ExpectSamePixels(Render(With(scene, {"--region", "30,20,130,80", "--tiles", "4"}),
                                "both" + tag + d.extension),
                         Crop(full, 30, 20, 100, 60), tag + " --region with --tiles");
        ExpectSamePixels(Render(With(scene, {"--threads", "1"}), "one-thread" + tag + d.extension),
                         full, tag + " --threads 1");
        // The classic path takes no region, as the error rows show, so only the full frame is
        // compared.
        ExpectSamePixels(Render(With(scene, {"--path", "classic"}), "classic" + tag + d.extension),
                         full, tag + " --path classic");
    }
    // At half resolution too: the region is in downsampled pixels.
    const auto half = With(kScene, {"--downsample", "1/2"});
    // Half of 160x90 is 80x45; the region below then measures 60 - 10 = 50 by 40 - 5 = 35.
    const World full = Render(half, "half.png");
    EXPECT_EQ(full.width(), 80);
    EXPECT_EQ(full.height(), 45);
    ExpectSamePixels(Render(With(half, {"--region", "10,5,60,40"}), "half-region.png"),
                     Crop(full, 10, 5, 50, 35), "--downsample 1/2 --region");
    // The second factor sets the height: 90 / 3 = 30.
    EXPECT_EQ(Render(With(kScene, {"--downsample", "1/2,1/3"}), "uneven.png").height(), 30);
}

TEST_F(EndToEnd, KeyframedSequenceMatchesStaticRendersOfEachFrame) {
    // Keys are written as a value, @ and a frame, with straight lines between them. Rotation gains
    // 90 / 4 = 22.5 degrees a frame. The colour is halfway at frame 1, where 255 / 2 = 127.5
    // rounds to 128 and 128 / 2 is 64; from frame 2 on the last key holds.
    const auto base = std::vector<std::string>{"--size", "64x36",
                                               "--set",  "Grid Rotation=0@0,90@4",
                                               "--set",  "Color 1=#000000@0,#ff8000@2"};
    const ProcessResult run =
        Tessel(With({"render", "-o", Out("seq_###.png"), "--frames", "1-3"}, base));
    ASSERT_EQ(run.code, 0) << run.err;
    // Has to come before the loop, whose still renders go into the same folder.
    EXPECT_EQ(OutListing(),
              (std::vector<std::string>{"seq_001.png", "seq_002.png", "seq_003.png"}));
    struct Frame {
        const char* file;
        const char* rotation;
        const char* color;
    };
    for (const auto& f :
         {Frame{"seq_001.png", "22.5", "128,64,0"}, Frame{"seq_002.png", "45", "255,128,0"},
          Frame{"seq_003.png", "67.5", "255,128,0"}}) {
        // A static render of the interpolated values; the "still-" prefix keeps it from
        // overwriting the frame it is compared with.
        const World still =
            Render({"--size", "64x36", "--set", std::string("Grid Rotation=") + f.rotation, "--set",
                    std::string("Color 1=") + f.color},
                   std::string("still-") + f.file);
        ExpectSamePixels(ReadImageFile(Out(f.file)).picture, still, f.file);
    }
}

TEST_F(EndToEnd, SwapPressRendersTheColoursSwapped) {
    const std::vector<std::string> size = {"--size", "64x36"};
    // The press stands after both --set options, so it swaps the red and blue just given; the
    // second render sets them the other way round directly.
    const World pressed = Render(With(size, {"--set", "Color 1=#ff0000", "--set", "Color 2=#0000ff",
                                             "--press", "Swap Colors"}),
                                 "pressed.png");
    const World swapped =
        Render(With(size, {"--set", "Color 1=#0000ff", "--set", "Color 2=#ff0000"}), "swapped.png");
    ExpectSamePixels(pressed, swapped, "--press \"Swap Colors\"");
}

TEST_F(EndToEnd, InputFilesKeepTheirDepthAndPixels) {
    // Normal at zero opacity hands the layer through untouched, so the
    // output shows exactly what tessel read.
    for (const auto& [file, depth] :
         {std::pair{"layer.png", PixelDepth::k8}, std::pair{"layer.tif", PixelDepth::k16}}) {
        const World layer = MakeSwatchLayer(96, 54, depth);
        WriteImageFile(Out(file), layer);
        const std::string result = std::string("through-") + file;
        // No --depth is given, so the output depth has to follow from the input file.
        const ProcessResult run = Tessel({"render", "--input", Out(file), "-o", Out(result),
                                          "--set", "Blend Mode=Normal", "--set", "Opacity=0"});
        ASSERT_EQ(run.code, 0) << run.err;
        const LoadedImage loaded = ReadImageFile(Out(result));
        EXPECT_EQ(loaded.fileDepth, depth) << file;
        for (int y = 0; y < layer.height(); ++y) {
            for (int x = 0; x < layer.width(); ++x) {
                // Colour under zero alpha is not expected to survive the trip: such pixels must
                // read as 0 in all four channels.
                const bool clear = layer.Channel(x, y, 0) == 0;
                for (int c = 0; c < 4; ++c) {
                    ASSERT_EQ(loaded.picture.Channel(x, y, c), clear ? 0.0 : layer.Channel(x, y, c))
                        << file << " at pixel " << x << "," << y << " channel " << c;
                }
            }
        }
    }
}

// Runs in this process instead of through the binary, because the session's host lets the test
// withhold a suite and so force a render to fail. Both the smart and the classic path must pass
// the failure on as a CliError.
TEST_F(EndToEnd, RenderErrorCodesAreReportedWithTheirMeaning) {
    host::HostOptions options;
    options.layerWidth = 16;
    options.layerHeight = 16;
    EffectSession session(TESSEL_MODULE, options);
    // The layer below is 8-bit to match: this is the suite for iterating over 8-bit pixels.
    session.host().suites().Withhold("PF Iterate8 Suite");
    const World layer(16, 16, PixelDepth::k8);
    for (const bool smart : {true, false}) {
        FrameSpec spec;
        spec.smart = smart;
        try {
            RenderFrame(session.host(), layer, spec, [] {});
            ADD_FAILURE() << "rendered without an iterate suite";
        } catch (const CliError& e) {
            EXPECT_EQ(e.code(), ExitCode::kRender);
            // The message must give both the number and the name of the error.
            EXPECT_NE(std::string(e.what()).find("516 (PF_Err_BAD_CALLBACK_PARAM"),
                      std::string::npos)
                << e.what();
        }
    }
}

// The "Blend Mode" choices the built module registers, separators left out.
std::vector<std::pair<int, std::string>> BlendChoicesOfTheModule() {
    // Read from the module itself, so the gallery checks follow its choices with no second list to
    // maintain.
    EffectSession session(TESSEL_MODULE, host::HostOptions{});
    const auto choices =
        host::PopupChoices(session.host().params().At(session.FindControl("Blend Mode")).def);
    std::vector<std::pair<int, std::string>> list;
    for (std::size_t i = 0; i < choices.size(); ++i) {
        // Separators are dropped but still counted: with one in fifth place, "Silhouette Alpha" is
        // 4 and "Add" is 6, the number that --set takes.
        if (!host::IsSeparatorChoice(choices[i])) list.emplace_back(int(i) + 1, choices[i]);
    }
    return list;
}

// A picture on the gallery page and the command under it, as a reader sees
// them: the markup taken away, the entities read.
struct PageFigure {
    // Serves both as a path under the gallery folder and as the name of the file the command
    // makes.
    std::string src;
    std::string command;
};

// One pass turns markup into plain text: tags vanish, known entities become their character, and
// the rest is copied. Decoded text is not read again, so an escaped ampersand followed by "lt;"
// comes out as an ampersand and "lt;", not as a less-than sign.
std::string Unescaped(std::string_view html) {
    std::string text;
    for (std::size_t i = 0; i < html.size(); ++i) {
        if (html[i] == '<') {
            // Leaves i on the closing bracket; the loop's ++i then steps past the tag.
            i = html.find('>', i);
            continue;
        }
        if (html[i] == '&') {
            const std::size_t end = html.find(';', i);
            const std::string_view entity = html.substr(i, end - i + 1);
            const std::pair<const char*, char> known[] = {
                {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}};
            const auto* found = std::find_if(std::begin(known), std::end(known),
                                             [&](const auto& k) { return entity == k.first; });
            // An entity that is not in the table fails the test and is left out of the text; the
            // function still returns, as EXPECT is not fatal.
            EXPECT_NE(found, std::end(known)) << "unknown entity " << entity;
            if (found != std::end(known)) text += found->second;
            i = end;
            continue;
        }
        text += html[i];
    }
    return text;
}

// Cuts the page into figures by plain text search and takes the first image source and the first
// code element of each. It is tied to how the page is written: src must be the first attribute of
// the image, and the code tag must carry no attributes.
std::vector<PageFigure> FiguresOf(const std::string& html) {
    std::vector<PageFigure> figures;
    for (std::size_t at = html.find("<figure"); at != std::string::npos;
         at = html.find("<figure", at + 1)) {
        const std::size_t end = html.find("</figure>", at);
        const std::string figure = html.substr(at, end - at);
        // 10 is the length of the search text, which puts src on the first character of the path;
        // the 6 below does the same for the code tag.
        const std::size_t src = figure.find("<img src=\"") + 10;
        const std::size_t code = figure.find("<code>") + 6;
        figures.push_back({Unescaped(figure.substr(src, figure.find('"', src) - src)),
                           Unescaped(figure.substr(code, figure.find("</code>") - code))});
    }
    return figures;
}

// The page holds every picture the gallery wrote, and each picture's
// command, pasted into a shell in a folder holding only the layer, makes a
// file with the same bytes.
TEST_F(EndToEnd, GalleryCommandsMakeTheirPicturesByteForByte) {
    GalleryOptions options;
    options.module = TESSEL_MODULE;
    options.folder = (root_ / "gallery").string();
    options.width = 128;
    options.height = 72;
    std::ostringstream printed;
    // The gallery is made by a direct call, while its commands are later run by the built program,
    // so the two must agree.
    RunGallery(options, printed);
    const fs::path gallery = root_ / "gallery";
    EXPECT_EQ(printed.str(),
              fs::absolute(gallery / "index.html").lexically_normal().string() + "\n");
    const std::vector<PageFigure> figures = FiguresOf(ReadWholeFile(gallery / "index.html"));
    // One figure per planned entry. A wrong count ends the test, since the loop below would
    // otherwise pass with figures missing, or even with none.
    ASSERT_EQ(figures.size(), GalleryPlan(BlendChoicesOfTheModule()).size());

    // What the folder holds: the page, the layer, the pictures, and the
    // frames the animations were joined from; nothing else.
    std::set<std::string> expected = {"index.html", kGalleryLayerFile};
    for (const auto& e : GalleryPlan(BlendChoicesOfTheModule())) {
        expected.insert(e.file);
        // Adds the frame files beside the joined animation; an entry with 0 frames adds only its
        // own file.
        for (int frame = 0; frame < e.frames; ++frame) {
            expected.insert(FramePattern::Find(FramePatternOf(e), "-o", true)->NameOf(frame));
        }
    }
    const std::vector<std::string> listed = test_support::Listing(gallery);
    // As sets, the order of the listing does not matter, and an extra file fails just as a missing
    // one does.
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), expected);

    const fs::path again = root_ / "again";
    // The program's folder goes first, so the bare name "tessel" in the commands finds the built
    // one before any installed copy, while the shell's other tools are still found.
    const std::string path =
        fs::path(TESSEL_EXE).parent_path().string() + ":" + std::getenv("PATH");
    for (const PageFigure& figure : figures) {
        ASSERT_TRUE(fs::is_regular_file(gallery / figure.src)) << figure.src;
        EXPECT_EQ(figure.command.rfind("tessel render ", 0), 0u) << figure.command;
        // Emptied for each figure, so a command cannot lean on files an earlier one made.
        fs::remove_all(again);
        fs::create_directories(again);
        fs::copy_file(gallery / kGalleryLayerFile, again / kGalleryLayerFile);
        // After -c and the script, the next argument becomes $0, so the folder reaches cd without
        // being quoted into the script. A failed cd ends with 99, and set -e stops a command of
        // several lines at its first failure.
        const ProcessResult run = test_support::RunProcess(
            "/bin/sh", {"-c", "cd \"$0\" || exit 99\nset -e\n" + figure.command, again.string()},
            {{"PATH", path}});
        ASSERT_EQ(run.code, 0) << figure.command << "\n" << run.err;
        EXPECT_EQ(run.err, "") << figure.command;
        // Comparing inside EXPECT_TRUE keeps the raw image bytes out of a failure message.
        EXPECT_TRUE(ReadWholeFile(again / figure.src) == ReadWholeFile(gallery / figure.src))
            << figure.src << " differs when made by\n"
            << figure.command;
    }
}

// The folder's name may hold what a file name would take as a frame place.
TEST_F(EndToEnd, GalleryCommandPrintsWhereItsContactSheetIs) {
    // No size is given, so the run also fixes the default width of 640 that is checked below.
    const ProcessResult run = Tessel({"gallery", "-o", (root_ / "gal@2x#1").string()});
    ASSERT_EQ(run.code, 0) << run.err;
    const fs::path index = root_ / "gal@2x#1" / "index.html";
    EXPECT_EQ(run.out, fs::absolute(index).lexically_normal().string() + "\n");
    EXPECT_TRUE(fs::exists(index));
    EXPECT_EQ(
        ReadImageFile((root_ / "gal@2x#1" / "blend-26-dither-only.png").string()).picture.width(),
        640);
    EXPECT_TRUE(fs::exists(root_ / "gal@2x#1" / "loop-rotation.gif"));
    // The commands call tessel by name: the page says how to find it.
    const std::string folder = fs::path(TESSEL_EXE).parent_path().string();
    // Searches the page as raw HTML, so the quotes are still entities here; $PATH must stand
    // unexpanded for the reader's shell to fill in.
    EXPECT_NE(ReadWholeFile(index).find("export PATH=&quot;" + folder + ":$PATH&quot;"),
              std::string::npos)
        << "the page names " << folder;
}

}  // namespace
}  // namespace vexa::cli
