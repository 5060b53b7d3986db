// The command line the page shows: a shell must read back every word as it
// was, and only changed controls are listed.
#include "render_line.h"

#include <gtest/gtest.h>

#include <string>

#include "child_process.h"
#include "effect_session.h"
#include "frame_sequence.h"

namespace vexa::cli::serve {
namespace {

// What bash makes of `words`: each word it reads, followed by a NUL.
std::string ShellRead(const std::string& words) {
    // The C++ escape leaves \0 for bash's printf, which reuses the format for each argument. A
    // word that fell apart therefore shows as an extra NUL: a b without quotes gives a, NUL, b,
    // NUL.
    return test_support::RunProcess("/bin/bash", {"-c", "printf '%s\\0' " + words}).out;
}

TEST(RenderLine, ShellReadsEveryWordBackUnchanged) {
    // Each word holds something a shell may act on when it stands bare: a space to split at, a
    // star or tilde to expand, a hash that starts a comment, a quote that opens a string.
    const std::string words[] = {
        "plain", "Cell Size=40", "it's", "$HOME", "a\"b",   "`id`",      "",         "*",
        "~",     "a b\tc",       "√ü",   "-o",    "back\\", "new\nline", "'quoted'", "x;rm -rf",
        "a|b&c", "#comment",
    };
    for (const auto& word : words) {
        EXPECT_EQ(ShellRead(ShellWord(word)), word + '\0')
            << "word " << word << " written as " << ShellWord(word);
    }
    // Bash would read a needlessly quoted word back the same, so the loop above cannot tell; these
    // two lines pin that quotes appear only where needed.
    EXPECT_EQ(ShellWord("Grid_Center=960,540"), "Grid_Center=960,540");
    EXPECT_EQ(ShellWord("Cell Size=40"), "'Cell Size=40'");
}

TEST(RenderLine, NamesTheOptionsThatDifferFromTheDefaults) {
    RenderLine line;
    line.output = "out/a.png";
    EXPECT_EQ(FormatRenderLine(line), "tessel render -o out/a.png");

    line.module = "/opt/my module.so";
    line.layer = LayerOptions{"", "640x360", "0.2,0.4,0.6,1"};
    line.depth = "16";
    line.sets = {{"Cell Size", "40"}, {"Grid Geometry", "Hex"}};
    // The quotes go round the whole name=value pair, not just the name, and the sets come last in
    // the order they were given.
    EXPECT_EQ(FormatRenderLine(line),
              "tessel render --module '/opt/my module.so' --size 640x360 --layer-color "
              "0.2,0.4,0.6,1 --depth 16 -o out/a.png --set 'Cell Size=40' --set "
              "'Grid Geometry=Hex'");
}

TEST(RenderLine, FramePlaceCharactersInTheFileNameAreWrittenLiteral) {
    struct Case {
        const char* path;
        const char* literal;
    };
    const Case cases[] = {
        {"out/a.png", "out/a.png"},
        {"take #2.png", "take \\#2.png"},
        {"we#ird.png", "we\\#ird.png"},
        {"a%04d@$F.exr", "a\\%04d\\@\\$F.exr"},
        // A frame place counts only in the file name, never in a folder's.
        {"sf#2/take#2.png", "sf#2/take\\#2.png"},
        {"sf@2/", "sf@2/"},
    };
    for (const auto& c : cases) EXPECT_EQ(EscapedName(c.path), c.literal) << c.path;

    RenderLine line;
    line.layer.input = "sf#2/take #2.png";
    line.output = "sf#2/we#ird.png";
    // Two layers apply here: the file name is escaped first, then the whole word is quoted for the
    // shell. Single quotes keep the backslash, so it reaches tessel.
    EXPECT_EQ(FormatRenderLine(line),
              "tessel render --input 'sf#2/take \\#2.png' -o 'sf#2/we\\#ird.png'");
}

TEST(RenderLine, ChangedValuesListControlsAwayFromTheirDefaultsInOrder) {
    EffectSession effect(TESSEL_MODULE, host::HostOptions{});
    EXPECT_TRUE(ChangedValues(effect.host().params().Entries()).empty());
    effect.Prepare({{false, "Opacity", "50"},
                    {false, "Grid Center", "10,20.5"},
                    {false, "Cell Size", "100"},
                    {true, "Swap Colors", ""}});
    effect.ApplyAt(0.0);
    using Sets = std::vector<std::pair<std::string, std::string>>;
    // The order is that of the parameter entries, not of the changes above. Cell Size was set to
    // 100, its default, so it is absent, while the swap shows up as two changed colors.
    EXPECT_EQ(ChangedValues(effect.host().params().Entries()), (Sets{{"Grid Center", "10,20.5"},
                                                                     {"Color 1", "0,0,0"},
                                                                     {"Color 2", "255,255,255"},
                                                                     {"Opacity", "50"}}));
}

}  // namespace
}  // namespace vexa::cli::serve
