/*
 * Checks the gallery at three stages: the plan of entries made from the blend mode choices, the
 * shell commands made from one entry, and the HTML page made from a list of entries. The plan
 * tests look settings up by name and collect them in sets, so they state what the gallery as a
 * whole must show and leave captions and most values free to change. The command tests compare
 * text, and one also runs a line through a real /bin/sh to see the words a user's shell would pass
 * on. The page test uses two entries of its own, so it does not depend on the plan.
 */
#include "gallery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "child_process.h"

namespace vexa::cli {
namespace {

// The numbers skip from 2 to 6 and from 6 to 25, so a plan that treats a choice's position in the
// list as its number gets no help from this data.
std::vector<std::pair<int, std::string>> Choices() {
    return {{1, "None"}, {2, "Normal"}, {6, "Add"}, {25, "Dither"}, {26, "Dither Only"}};
}

// The first setting of that name wins, and "" stands for a name that is not set. A setting whose
// value is empty therefore looks the same as an absent one.
std::string Setting(const GalleryEntry& e, const std::string& name) {
    for (const auto& [n, v] : e.settings) {
        if (n == name) return v;
    }
    return "";
}

// One pass over the plan fills the sets and checks each entry by itself; the expectations after
// the loop then judge the collected sets.
TEST(GalleryPlan, CoversWhatThePageSectionsPromise) {
    const auto entries = GalleryPlan(Choices());
    std::set<std::string> sectionIds;
    for (const auto& s : GallerySections()) sectionIds.insert(s.id);
    std::set<std::string> files, geometryAnchor, rotations, gaps, blends, none, spaces;
    std::set<int> depths;
    int animations = 0;
    for (const auto& e : entries) {
        EXPECT_TRUE(files.insert(e.file).second) << "file name used twice: " << e.file;
        EXPECT_EQ(e.file.find('/'), std::string::npos) << e.file;
        EXPECT_EQ(sectionIds.count(e.section), 1u) << e.file << " in " << e.section;
        depths.insert(e.depth);
        // "Color 3" shows for Hex only; set elsewhere it would draw a note.
        if (!Setting(e, "Color 3").empty()) {
            EXPECT_EQ(Setting(e, "Grid Geometry"), "Hex") << e.file;
        }
        if (e.section == "geometry") {
            // Geometry and anchor are joined into one text so that the set counts distinct
            // combinations. Counting them apart would accept a plan that shows only some of the
            // pairs.
            geometryAnchor.insert(Setting(e, "Grid Geometry") + "/" + Setting(e, "Grid Anchor"));
            rotations.insert(Setting(e, "Grid Rotation"));
            gaps.insert(Setting(e, "Gap Width"));
            EXPECT_EQ(Setting(e, "Blend Mode"), "Normal") << e.file;
        }
        // Comparing this set with {"None"} later proves two things: the section has at least one
        // entry, and no entry in it has another blend mode or lacks the setting.
        if (e.section == "transparency") none.insert(Setting(e, "Blend Mode"));
        if (e.section == "working-space") {
            spaces.insert(e.workingSpace);
            const std::string line = GalleryCommands(e).at(0);
            // Both sides are bools, so the option must appear exactly when a space is named and be
            // absent when the entry's space is empty.
            EXPECT_EQ(line.find("--working-space") != std::string::npos, !e.workingSpace.empty())
                << line;
        }
        if (e.section == "blend-modes") blends.insert(Setting(e, "Blend Mode"));
        if (e.frames > 0) {
            ++animations;
            EXPECT_EQ(e.file.substr(e.file.size() - 4), ".gif") << e.file;
            // The two values are joined only to ask whether either is set: an animation has to
            // give a rotation or a cell size.
            EXPECT_NE(Setting(e, "Grid Rotation") + Setting(e, "Cell Size"), "") << e.file;
        }
    }
    EXPECT_EQ(entries.front().section, "layer");
    EXPECT_EQ(geometryAnchor.size(), 8u);  // 4 geometries × 2 anchors
    EXPECT_GE(rotations.size(), 3u);
    EXPECT_GE(gaps.size(), 2u);
    EXPECT_EQ(none, (std::set<std::string>{"None"}));
    EXPECT_EQ(spaces, (std::set<std::string>{"", "linear"}));
    EXPECT_EQ(blends.size(), Choices().size());
    EXPECT_EQ(depths, (std::set<int>{8, 16, 32}));
    EXPECT_EQ(animations, 2);
}

// 0..255 of a "#rrggbb" colour's channel.
int Channel(const std::string& hex, int c) {
    // For "#f2c14e" and channel 1 the substring starts at 1 + 2 × 1 = 3, which gives "c1", read in
    // base 16 as 193.
    return std::stoi(hex.substr(1 + 2 * std::size_t(c), 2), nullptr, 16);
}

// The pair shows one difference: the space the effect works in. Fill
// colours are values in the working space, so the linear one gets the same
// colours in linear light, which shown in sRGB are the sRGB one's to within
// the colour control's 8 bits.
TEST(GalleryPlan, TheWorkingSpacePairDiffersOnlyInTheSpace) {
    std::vector<GalleryEntry> pair;
    for (const auto& e : GalleryPlan(Choices())) {
        if (e.section == "working-space") pair.push_back(e);
    }
    ASSERT_EQ(pair.size(), 2u);
    // The two entries may come in either order; the one with an empty working space is taken as
    // the sRGB one.
    const GalleryEntry& srgb = pair[0].workingSpace.empty() ? pair[0] : pair[1];
    const GalleryEntry& linear = pair[0].workingSpace.empty() ? pair[1] : pair[0];
    EXPECT_EQ(linear.workingSpace, "linear");
    EXPECT_EQ(srgb.depth, linear.depth);
    EXPECT_EQ(srgb.downsample, linear.downsample);
    ASSERT_EQ(srgb.settings.size(), linear.settings.size());
    // Settings are compared index by index, so both entries must list the same names in the same
    // order. The size check above keeps the second list's index in range.
    for (std::size_t i = 0; i < srgb.settings.size(); ++i) {
        const auto& [name, value] = srgb.settings[i];
        ASSERT_EQ(linear.settings[i].first, name);
        if (name.rfind("Color ", 0) != 0) {
            EXPECT_EQ(linear.settings[i].second, value) << name;
            continue;
        }
        const std::string& light = linear.settings[i].second;
        // Black and white are the same in both spaces, so a colour made only of 00 and ff channels
        // does not suit this pair.
        EXPECT_NE(light, value) << name << " is given in linear light";
        for (int c = 0; c < 3; ++c) {
            const double l = Channel(light, c) / 255.0;
            // The sRGB transfer curve, from linear light to the shown value. A linear 128 is
            // 0.502, which becomes about 0.737, or 188 of 255.
            const double shown =
                l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1.0 / 2.4) - 0.055;
            // The stored light value is rounded to a whole step, and the curve's slope magnifies
            // that rounding. Near black, half a step grows to 0.5 × 12.92, about 6.5, so the limit
            // of 2 suits only colours whose channels are not very dark.
            EXPECT_NEAR(shown * 255.0, Channel(value, c), 2.0)
                << name << " channel " << c << ": " << light << " against " << value;
        }
    }
}

// The commands are pasted into a shell: each word must reach tessel as it
// was meant, whatever it holds.
TEST(GalleryPlan, CommandsSurviveTheShellWordForWord) {
    // The values hold what a shell would otherwise act on: blanks, a variable, backquotes, both
    // kinds of quote, a backslash and an exclamation mark.
    GalleryEntry e;
    e.file = "odd name.png";
    e.settings = {{"Color 1", "#f2c14e"},
                  {"Grid Rotation", "0@0:ease,90@10"},
                  {"Cell Size", "$HOME `x` \"q\""},
                  {"It's", "a\\b!"}};
    // Each setting makes two words, --set and then name=value as a single word even where it holds
    // blanks.
    const std::vector<std::string> expected = {"render",
                                               "--input",
                                               "layer.png",
                                               "-o",
                                               "odd name.png",
                                               "--set",
                                               "Color 1=#f2c14e",
                                               "--set",
                                               "Grid Rotation=0@0:ease,90@10",
                                               "--set",
                                               "Cell Size=$HOME `x` \"q\"",
                                               "--set",
                                               "It's=a\\b!"};
    const std::string line = GalleryCommands(e).at(0);
    ASSERT_EQ(line.rfind("tessel ", 0), 0u) << line;
    // The shell's words, one a line, with printf standing in for tessel.
    const auto run = test_support::RunProcess(
        "/bin/sh", {"-c", "printf '%s\\n' " + line.substr(std::string("tessel ").size())});
    ASSERT_EQ(run.code, 0) << run.err;
    std::string words;
    for (const auto& w : expected) words += w + "\n";
    EXPECT_EQ(run.out, words) << line;
}

TEST(GalleryPlan, AnimationsJoinTheirFramesWithOiiotool) {
    const auto entries = GalleryPlan(Choices());
    const auto loop = std::find_if(entries.begin(), entries.end(),
                                   [](const GalleryEntry& e) { return e.frames > 0; });
    ASSERT_NE(loop, entries.end());
    const auto lines = GalleryCommands(*loop);
    ASSERT_EQ(lines.size(), 2u);
    const std::string stem = loop->file.substr(0, loop->file.size() - 4);
    EXPECT_NE(lines[0].find("-o \"" + stem + "-##.png\""), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("--frames 0-" + std::to_string(loop->frames - 1)), std::string::npos);
    EXPECT_EQ(lines[1], "oiiotool " + stem +
                            "-??.png --siappendall --attrib:type=rational "
                            "FramesPerSecond " +
                            std::to_string(loop->fps) + "/1 -o " + loop->file);
}

TEST(GalleryPage, EscapesTextAndLinksEverySection) {
    std::vector<GalleryEntry> entries(2);
    entries[0].section = "layer";
    entries[0].file = "a.png";
    entries[0].caption = "Plain";
    entries[0].settings = {{"Cell Size", "40"}};
    entries[1].section = "blend-modes";
    entries[1].file = "b&c.png";
    entries[1].caption = "<b>bold</b>";
    entries[1].settings = {{"Blend Mode", "Soft \"Light\""}};
    const std::string html = GalleryHtml(entries, 480, 270);
    EXPECT_NE(html.find("src=\"a.png\""), std::string::npos);
    EXPECT_NE(html.find("src=\"b&amp;c.png\""), std::string::npos);
    EXPECT_NE(html.find("&lt;b&gt;bold&lt;/b&gt;"), std::string::npos);
    EXPECT_EQ(html.find("<b>bold</b>"), std::string::npos);
    // This is the command --set 'Blend Mode=Soft "Light"' after HTML escaping: the shell's own
    // quotes are escaped along with those in the value.
    EXPECT_NE(html.find("--set &#39;Blend Mode=Soft &quot;Light&quot;&#39;"), std::string::npos)
        << html;
    // The contents list the sections with pictures, and each has its anchor.
    for (const char* id : {"layer", "blend-modes"}) {
        EXPECT_NE(html.find("<a href=\"#" + std::string(id) + "\">"), std::string::npos) << id;
        EXPECT_NE(html.find("<section id=\"" + std::string(id) + "\">"), std::string::npos) << id;
    }
    // No entry belongs to the geometry section, so the contents must not link to it.
    EXPECT_EQ(html.find("href=\"#geometry\""), std::string::npos);
}

}  // namespace
}  // namespace vexa::cli
