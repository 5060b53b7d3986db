#include "frame_sequence.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_error.h"

namespace vexa::cli {
namespace {

TEST(FrameSequence, FrameListsComeOutSortedAndOnce) {
    struct Case {
        const char* text;
        std::vector<long> frames;
    };
    const Case cases[] = {
        {"7", {7}},
        {"3-6", {3, 4, 5, 6}},
        {"0-10x5", {0, 5, 10}},
        {"1-10x4", {1, 5, 9}},  // the step counts from A; B need not be hit
        {"1-10,20,30-40x5", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 20, 30, 35, 40}},
        {"5,1-3,2", {1, 2, 3, 5}},  // sorted, each once
        {" 4 , 2 ", {2, 4}},
        {"9999999", {9999999}},
        // Negative frames, as oiiotool and Nuke take them.
        {"-2-2", {-2, -1, 0, 1, 2}},
        {"-3", {-3}},
        {"-10--7", {-10, -9, -8, -7}},
        {"-9--1x4,0", {-9, -5, -1, 0}},
        {"3,-9999999", {-9999999, 3}},
        // Steps past the range, up to the largest a number can hold, end it.
        {"1-2x9223372036854775807", {1}},
        {"-9999999-9999999x9223372036854775807", {-9999999}},
        {"9999990-9999999x7", {9999990, 9999997}},
        {"-9999999-9999999x19999998", {-9999999, 9999999}},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseFrameList(c.text), c.frames) << c.text;
}

TEST(FrameSequence, PatternsPadTheFrameNumber) {
    struct Case {
        const char* name;
        long frame;
        const char* expected;
    };
    const Case cases[] = {
        {"plate.#.exr", 8, "plate.0008.exr"},  // a lone '#' is four digits
        {"plate.####.exr", 8, "plate.0008.exr"},
        {"plate.##.exr", 8, "plate.08.exr"},
        {"plate.@@@@.exr", 8, "plate.0008.exr"},
        {"plate.@.exr", 8, "plate.8.exr"},
        {"plate.%04d.exr", 8, "plate.0008.exr"},
        {"plate.%d.exr", 8, "plate.8.exr"},
        {"plate.$F4.exr", 8, "plate.0008.exr"},
        {"plate.$F.exr", 8, "plate.8.exr"},
        {"shot##.exr", 123, "shot123.exr"},  // wider numbers are never cut
        // printf's padding for a width without the zero: blanks.
        {"i.%4d.png", 8, "i.   8.png"},
        // The sign counts in the width, as printf's %04d, oiiotool and Nuke
        // write it.
        {"plate.####.exr", -8, "plate.-008.exr"},
        {"plate.#.exr", -1234, "plate.-1234.exr"},
        {"plate.%04d.exr", -8, "plate.-008.exr"},
        {"i.%4d.png", -8, "i.  -8.png"},
        {"plate.%d.exr", -8, "plate.-8.exr"},
        {"out/frame_%06d.png", 42, "out/frame_000042.png"},
        // Any width pads: no fixed-size buffer in between.
        {"f_########################################.png", 3,
         "f_0000000000000000000000000000000000000003.png"},
    };
    for (const auto& c : cases) {
        const auto pattern = FramePattern::Find(c.name, "-o", true);
        ASSERT_TRUE(pattern) << c.name;
        EXPECT_EQ(pattern->NameOf(c.frame), c.expected) << c.name;
    }
}

TEST(FrameSequence, NamesWithoutAPatternStayAsTheyAre) {
    for (const char* name : {"plain.png", "100%.png", "a%x.png", "$HOME.png", "icon@2x.png"}) {
        EXPECT_FALSE(FramePattern::Find(name, "-o", false)) << name;
    }
    // '@' is a frame number only where a sequence is asked for.
    EXPECT_TRUE(FramePattern::Find("icon@2x.png", "-o", true));
}

// A frame place is read in the file name only; a backslash or "%%" makes a
// place's character literal there, and EscapedName gives a name back as it is.
TEST(FrameSequence, PlacesAndEscapesAreReadInTheFileNameOnly) {
    struct Case {
        const char* name;
        const char* frame3;  // NameOf(3), or the literal name when there is no place
    };
    const Case cases[] = {
        {"take#2/out.png", "take#2/out.png"},
        {"sf#2/%d@$F/out.#.png", "sf#2/%d@$F/out.0003.png"},
        {"gal@2x/f.@@.png", "gal@2x/f.03.png"},
        {"take\\#2.png", "take#2.png"},
        {"v\\$F\\@\\%d%%_#.png", "v$F@%d%_0003.png"},
        {"100%%.png", "100%.png"},
        {"a\\b\\\\#.png", "a\\b\\#.png"},  // other backslashes stay
        {"dir\\#/x\\#.png", "dir\\#/x#.png"},  // folders are taken as they are
    };
    for (const auto& c : cases) {
        const auto pattern = FramePattern::Find(c.name, "-o", true);
        EXPECT_EQ(pattern ? pattern->NameOf(3) : LiteralName(c.name), c.frame3) << c.name;
    }
    for (const char* literal :
         {"take#2.png", "v$F@%d%_#.png", "a\\#b%%.png", "sf#2/we#ird@2x.png", "plain.png"}) {
        const std::string escaped = EscapedName(literal);
        EXPECT_FALSE(FramePattern::Find(escaped, "-o", true)) << literal << " as " << escaped;
        EXPECT_EQ(LiteralName(escaped), literal) << literal << " as " << escaped;
        const auto pattern = FramePattern::Find(escaped + ".#.png", "-o", true);
        ASSERT_TRUE(pattern) << literal;
        EXPECT_EQ(pattern->NameOf(1), std::string(literal) + ".0001.png") << literal;
    }
    // Names without places or escapes are as they were.
    for (const char* name : {"plain.png", "a%x.png", "$HOME.png", "icon@2x.png", "a\\b.png"}) {
        EXPECT_EQ(LiteralName(name), name);
    }
}

// oiiotool's frame range in a name: the frames, and the name without them.
TEST(FrameSequence, RangesInNamesNameTheFrames) {
    struct Case {
        const char* name;
        const char* frames;  // "" for none
        const char* rest;
    };
    const Case cases[] = {
        {"plate.1001-1008#.exr", "1001-1008", "plate.#.exr"},
        {"big.1-3%04d.tif", "1-3", "big.%04d.tif"},
        {"a.1-9x2@@@@.tif", "1-9x2", "a.@@@@.tif"},
        {"a.1,3,5#.tif", "1,3,5", "a.#.tif"},
        {"pre.-12--1#.png", "-12--1", "pre.#.png"},
        {"a.2#.tif", "2", "a.#.tif"},  // one frame, as oiiotool reads it
        // The list starts a number: not the "-" after a version.
        {"shot_v2-1001-1008#.exr", "1001-1008", "shot_v2-#.exr"},
        {"plate.####.exr", "", ""},
        {"plate.exr", "", ""},
        // Escapes stay in the name given back.
        {"t\\#2.1-3#.exr", "1-3", "t\\#2.#.exr"},
    };
    for (const auto& c : cases) {
        const auto range = FramePattern::FindRange(c.name, "--input");
        ASSERT_EQ(range.has_value(), *c.frames != '\0') << c.name;
        if (!range) continue;
        EXPECT_EQ(range->frames, c.frames) << c.name;
        EXPECT_EQ(range->name, c.rest) << c.name;
    }
}

TEST(FrameSequence, RefusesWhatCannotBeRead) {
    struct Case {
        const char* label;
        void (*parse)();
        const char* message;
    };
    const Case cases[] = {
        {"reversed", [] { ParseFrameList("9-3"); }, "A <= B"},
        {"reversed negatives", [] { ParseFrameList("-3--4"); }, "A <= B"},
        {"past the last frame", [] { ParseFrameList("1-10000000"); }, "-9999999 to 9999999"},
        {"before the first frame", [] { ParseFrameList("-10000000-0"); }, "-9999999 to 9999999"},
        {"empty item", [] { ParseFrameList("1,,2"); }, "comma list"},
        {"step zero", [] { ParseFrameList("1-9x0"); }, "step"},
        {"step without a range", [] { ParseFrameList("5x2"); }, "A-BxS"},
        {"words", [] { ParseFrameList("all"); }, "A-BxS"},
        {"two patterns", [] { FramePattern::Find("a.##.b.%04d.png", "-o", true); },
         "more than one"},
        {"two runs", [] { FramePattern::Find("##_##.png", "-o", true); }, "more than one"},
        {"absurd padding", [] { FramePattern::Find("a.%0999d.png", "-o", true); }, "255 digits"},
    };
    for (const auto& c : cases) {
        try {
            c.parse();
            ADD_FAILURE() << c.label << " was accepted";
        } catch (const CliError& e) {
            EXPECT_EQ(e.code(), ExitCode::kUsage) << c.label;
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
                << c.label << ": " << e.what();
        }
    }
}

}  // namespace
}  // namespace vexa::cli
