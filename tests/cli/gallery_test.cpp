#include "gallery.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace vexa::cli {
namespace {

std::vector<std::pair<int, std::string>> Choices() {
    return {{1, "None"}, {2, "Normal"}, {6, "Add"}, {25, "Dither"}, {26, "Dither Only"}};
}

std::string Setting(const GalleryEntry& e, const std::string& name) {
    for (const auto& [n, v] : e.settings) {
        if (n == name) return v;
    }
    return "";
}

TEST(GalleryPlan, CoversEveryGeometryAnchorAndBlendChoiceAtAllDepths) {
    const auto entries = GalleryPlan(Choices());
    std::set<std::string> files, geometryAnchor, blends, rotations, gaps;
    std::set<int> depths;
    for (const auto& e : entries) {
        EXPECT_TRUE(files.insert(e.file).second) << "file name used twice: " << e.file;
        EXPECT_EQ(e.file.find('/'), std::string::npos) << e.file;
        depths.insert(e.depth);
        if (!Setting(e, "Grid Anchor").empty()) {
            geometryAnchor.insert(Setting(e, "Grid Geometry") + "/" + Setting(e, "Grid Anchor"));
            rotations.insert(Setting(e, "Grid Rotation"));
            gaps.insert(Setting(e, "Gap Width"));
        }
        if (!Setting(e, "Blend Mode").empty()) blends.insert(Setting(e, "Blend Mode"));
    }
    EXPECT_EQ(geometryAnchor.size(), 8u);  // 4 geometries × 2 anchors
    EXPECT_GE(rotations.size(), 3u);
    EXPECT_GE(gaps.size(), 2u);
    EXPECT_EQ(blends.size(), Choices().size());
    EXPECT_EQ(depths, (std::set<int>{8, 16, 32}));
}

TEST(GalleryPlan, ContactSheetLabelsEveryImageAndEscapesText) {
    std::vector<GalleryEntry> entries(2);
    entries[0] = {"a.png", "One", "Plain", 8, {{"Cell Size", "40"}}, ""};
    entries[1] = {"b&c.png", "Two", "<b>bold</b>", 32, {{"Blend Mode", "Soft \"Light\""}}, "linear"};
    const std::string html = ContactSheetHtml(entries, 480, 270);
    EXPECT_NE(html.find("src=\"a.png\""), std::string::npos);
    EXPECT_NE(html.find("src=\"b&amp;c.png\""), std::string::npos);
    EXPECT_NE(html.find("&lt;b&gt;bold&lt;/b&gt;"), std::string::npos);
    EXPECT_EQ(html.find("<b>bold</b>"), std::string::npos);
    EXPECT_NE(html.find("Soft &quot;Light&quot;"), std::string::npos);
    EXPECT_NE(html.find("Cell Size = 40"), std::string::npos);
    EXPECT_NE(html.find("32-bit"), std::string::npos);
    EXPECT_NE(html.find("<h2>Two</h2>"), std::string::npos);
}

}  // namespace
}  // namespace vexa::cli
