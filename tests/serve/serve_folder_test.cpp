// Names the page sends for layers and saves: which stay inside the folder.
#include "serve_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "cli_error.h"
#include "scratch_folder.h"

namespace vexa::cli::serve {
namespace {

namespace fs = std::filesystem;
using Kind = FolderError::Kind;

class ServeFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Only work is ever served. Its sibling elsewhere stands for the rest of the disk, and the
        // links below lead from one to the other or stay inside.
        fs::create_directories(base_ / "work" / "sub");
        fs::create_directories(base_ / "elsewhere");
        Touch(base_ / "work" / "plate.png");
        Touch(base_ / "work" / "sub" / "deep.png");
        Touch(base_ / "work" / ".hidden.png");
        Touch(base_ / "work" / "notes.txt");
        Touch(base_ / "elsewhere" / "secret.png");
        fs::create_symlink(base_ / "elsewhere" / "secret.png", base_ / "work" / "out-link.png");
        fs::create_symlink(base_ / "elsewhere", base_ / "work" / "out-dir");
        // A relative target is looked up from the link's own folder, so this one stays within
        // work.
        fs::create_symlink("plate.png", base_ / "work" / "in-link.png");
        // The target is never created, but its folder exists: a write through this link would make
        // a new file outside work.
        fs::create_symlink(base_ / "elsewhere" / "gone.png", base_ / "work" / "dangling-out.png");
    }

    // One byte is no real image, so the listing test below holds only while files are picked by
    // name and not by decoding them. The temporary stream closes the file at the end of the
    // statement.
    static void Touch(const fs::path& path) { std::ofstream(path) << "x"; }

    test_support::ScratchFolder scratch_{"serve-folder"};
    // Initialized from scratch_, so it must stay declared after it.
    const fs::path base_ = scratch_.path();
};

// What a name resolves to: a path, or the kind of refusal.
struct NameCase {
    const char* name;
    std::optional<Kind> existing;  // ExistingFile: nullopt = accepted
    std::optional<Kind> created;   // NewFile: nullopt = accepted
};

TEST_F(ServeFolderTest, NamesResolveInsideTheFolderOrAreRefused) {
    // A name with .. in it is refused even where it would land inside again, as sub/../plate.png
    // does. The dangling link differs by use: for reading it is merely missing, for writing it is
    // outside.
    const NameCase cases[] = {
        {"plate.png", std::nullopt, std::nullopt},
        {"./plate.png", std::nullopt, std::nullopt},
        {"sub/deep.png", std::nullopt, std::nullopt},
        {"in-link.png", std::nullopt, std::nullopt},
        {"new.png", Kind::kMissing, std::nullopt},
        {"sub/new.png", Kind::kMissing, std::nullopt},
        {"no-such-folder/new.png", Kind::kMissing, Kind::kMissing},
        {"../elsewhere/secret.png", Kind::kOutside, Kind::kOutside},
        {"sub/../../elsewhere/secret.png", Kind::kOutside, Kind::kOutside},
        {"sub/../plate.png", Kind::kOutside, Kind::kOutside},
        {"..", Kind::kOutside, Kind::kOutside},
        {"/etc/passwd", Kind::kOutside, Kind::kOutside},
        {"out-link.png", Kind::kOutside, Kind::kOutside},
        {"dangling-out.png", Kind::kMissing, Kind::kOutside},
        {"out-dir/secret.png", Kind::kOutside, Kind::kOutside},
        {"out-dir/new.png", Kind::kOutside, Kind::kOutside},
        {"", Kind::kBadName, Kind::kBadName},
        {"sub", Kind::kBadName, Kind::kBadName},
        {"sub/", Kind::kBadName, Kind::kBadName},
        {"tab\there.png", Kind::kBadName, Kind::kBadName},
        {"line\nbreak.png", Kind::kBadName, Kind::kBadName},
    };
    const ServeFolder folder((base_ / "work").string());
    for (const auto& c : cases) {
        for (const bool creating : {false, true}) {
            const std::optional<Kind> expected = creating ? c.created : c.existing;
            try {
                const fs::path path =
                    creating ? folder.NewFile(c.name) : folder.ExistingFile(c.name);
                EXPECT_FALSE(expected) << (creating ? "NewFile(" : "ExistingFile(") << c.name
                                       << ") gave " << path << " instead of a refusal";
                // Links are resolved before the check, and the last part need not exist yet, which
                // a name from NewFile may not.
                const fs::path real = fs::weakly_canonical(path);
                // The slash added to the root matters: without it a sibling such as work2 would
                // pass as lying inside work.
                EXPECT_EQ(real.string().rfind(folder.root().string() + "/", 0), 0u)
                    << c.name << " resolved to " << real << ", outside " << folder.root();
            } catch (const FolderError& e) {
                ASSERT_TRUE(expected) << (creating ? "NewFile(" : "ExistingFile(") << c.name
                                      << ") refused: " << e.what();
                EXPECT_EQ(int(e.kind()), int(*expected))
                    << (creating ? "NewFile(" : "ExistingFile(") << c.name << "): " << e.what();
                // The refused names include one with a line break, which must not split the
                // message in two.
                EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos) << e.what();
            }
        }
    }
    // At 2004 bytes the name is longer than common file systems take; the refusal must still come
    // as a FolderError.
    EXPECT_THROW(folder.NewFile(std::string(2000, 'a') + ".png"), FolderError);
}

TEST_F(ServeFolderTest, ListsReadableImagesWithoutHiddenFilesOrLinksLeadingOut) {
    const ServeFolder folder((base_ / "work").string());
    // Left out are the hidden file, the text file, both links leading out and sub/deep.png, since
    // subfolders are not searched. The link to plate.png stays and sorts before it.
    EXPECT_EQ(folder.ImageFiles(100), (std::vector<std::string>{"in-link.png", "plate.png"}));
    // The limit cuts the sorted list, so the first name in order is the one kept.
    EXPECT_EQ(folder.ImageFiles(1), (std::vector<std::string>{"in-link.png"}));
}

TEST_F(ServeFolderTest, UserPathsStartWhereTheFolderWasGiven) {
    const ServeFolder folder((base_ / "work").string());
    EXPECT_EQ(folder.UserPath("a.png"), (base_ / "work" / "a.png").string());
    // A file and a missing path are both refused on construction, with CliError rather than the
    // FolderError that names get.
    EXPECT_THROW(ServeFolder((base_ / "work" / "plate.png").string()), CliError);
    EXPECT_THROW(ServeFolder((base_ / "missing").string()), CliError);
}

TEST(ListedNames, EveryNameIsListedAsTextThatMapsBackToItsBytes) {
    struct Case {
        std::string name;
        std::string listed;
    };
    const Case cases[] = {
        {"plate.png", "plate.png"},
        {"take #2.png", "take #2.png"},
        {"caf\xc3\xa9.png", "caf\xc3\xa9.png"},  // UTF-8 stays as it is
        {"caf\xe9.png", "caf\\xE9.png"},         // Latin-1, not UTF-8
        {"\xff\xfe", "\\xFF\\xFE"},
        {"back\\slash.png", "back\\\\slash.png"},     // or it could not be told apart
        {"caf\\xE9.png", "caf\\\\xE9.png"},           // from the listing of a real byte
        {"\xed\xa0\x80.png", "\\xED\\xA0\\x80.png"},  // a surrogate is not UTF-8
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ListedName(c.name), c.listed) << c.listed;
        // The way back must give the exact bytes, because the page returns the listed text when it
        // asks for a file.
        EXPECT_EQ(RealName(ListedName(c.name)), c.name) << c.listed;
    }
    // In turn: a backslash with nothing after it, an unknown escape, one hex digit where two are
    // needed, and two characters that are not hex digits.
    for (const std::string broken : {"a\\", "a\\q.png", "a\\x4", "a\\xZZ.png"}) {
        try {
            RealName(broken);
            ADD_FAILURE() << broken << " was taken";
        } catch (const FolderError& e) {
            EXPECT_EQ(e.kind(), Kind::kBadName) << broken;
        }
    }
}

}  // namespace
}  // namespace vexa::cli::serve
