// The output path: bytes reach the descriptor in the order and at the
// places the image writer put them, a failed write is never lost, and a
// file appears only whole.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "atomic_output.h"
#include "child_process.h"
#include "cli_error.h"
#include "descriptor_writer.h"
#include "image_files.h"
#include "scratch_folder.h"
#include "test_layer.h"

namespace vexa::cli {
namespace {

namespace fs = std::filesystem;

using test_support::ReadWholeFile;

class OutputFileTest : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const { return (folder_ / name).string(); }
    // Names in the folder, hidden ones included, so a temporary file shows.
    std::vector<std::string> Listing() const { return test_support::Listing(folder_); }

    test_support::ScratchFolder scratch_{"output-file"};
    const fs::path& folder_ = scratch_.path();
};

// Writes, positioned writes, seeks and reads back in a seeded random order,
// small and large, against a plain model of the file: the buffer must
// never reorder, drop or misplace a byte, and reads must see every write.
TEST_F(OutputFileTest, BytesLandWhereTheWriterPutThem) {
    for (const unsigned seed : {1u, 2u, 3u, 4u}) {
        const std::string path = Path("random-" + std::to_string(seed));
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        std::string model;
        {
            DescriptorWriter writer(fd, path);
            std::mt19937 random(seed);
            std::int64_t position = 0;
            for (int step = 0; step < 400; ++step) {
                // Mostly small appends, as encoders write; now and then a
                // block larger than the buffer, a patch of an earlier header
                // or a read-back.
                const int kind = int(random() % 40);
                const std::size_t size =
                    kind == 0 ? (std::size_t(1) << 20) + random() % 5000 : 1 + random() % 300;
                std::string bytes(size, '\0');
                for (char& b : bytes) b = char('a' + random() % 26);
                const auto place = [&](std::int64_t at) {
                    if (model.size() < std::size_t(at) + size)
                        model.resize(std::size_t(at) + size, '\0');
                    model.replace(std::size_t(at), size, bytes);
                };
                if (kind <= 3 && !model.empty()) {
                    const std::int64_t at = std::int64_t(random() % model.size());
                    ASSERT_EQ(writer.pwrite(bytes.data(), size, at), size);
                    place(at);
                } else if (kind == 4 && !model.empty()) {
                    position = std::int64_t(random() % model.size());
                    ASSERT_TRUE(writer.seek(position));
                } else if (kind <= 5 && !model.empty()) {
                    const std::int64_t at = std::int64_t(random() % model.size());
                    std::string back(std::min<std::size_t>(64, model.size() - std::size_t(at)),
                                     '\0');
                    ASSERT_EQ(writer.pread(back.data(), back.size(), at), back.size());
                    ASSERT_EQ(back, model.substr(std::size_t(at), back.size()))
                        << "seed " << seed << " step " << step;
                } else {
                    ASSERT_EQ(writer.write(bytes.data(), size), size);
                    place(position);
                    position += std::int64_t(size);
                }
            }
            EXPECT_EQ(writer.size(), model.size());
            EXPECT_EQ(writer.Finish(), 0);
        }
        ::close(fd);
        EXPECT_TRUE(ReadWholeFile(path) == model) << "seed " << seed;
    }
}

// A pipe takes bytes in order only: writing in order works, going back to
// patch fails with ESPIPE and is reported, not dropped.
TEST_F(OutputFileTest, APipeTakesBytesInOrderOnly) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    {
        DescriptorWriter writer(ends[1], "pipe");
        writer.write("head", 4);
        writer.write("tail", 4);
        EXPECT_EQ(writer.Finish(), 0);
        char got[8];
        ASSERT_EQ(::read(ends[0], got, 8), 8);
        EXPECT_EQ(std::string(got, 8), "headtail");
        writer.pwrite("H", 1, 0);
        EXPECT_EQ(writer.Finish(), ESPIPE);
    }
    ::close(ends[0]);
    ::close(ends[1]);
}

// Held whole until Finish: a writer may go back to patch a header, and the
// descriptor still gets the bytes once, in order, from where it stands: a
// pipe, or a file opened for appending (standard output after `>>`).
TEST_F(OutputFileTest, WholeFilesReachAStreamInOrder) {
    const auto patched = [](DescriptorWriter& writer) {
        writer.write("....body", 8);
        writer.pwrite("HEAD", 4, 0);  // back to the start
        char back[4];
        EXPECT_EQ(writer.pread(back, 4, 4), 4u);
        EXPECT_EQ(std::string(back, 4), "body");
        EXPECT_EQ(writer.size(), 8u);
    };
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    {
        DescriptorWriter writer(ends[1], "pipe", DescriptorWriter::Delivery::kWholeAtFinish);
        patched(writer);
        EXPECT_EQ(writer.Finish(), 0);
        EXPECT_EQ(writer.Finish(), 0);  // sent once
    }
    ::close(ends[1]);
    char got[32];
    EXPECT_EQ(::read(ends[0], got, sizeof got), 8);
    EXPECT_EQ(std::string(got, 8), "HEADbody");
    ::close(ends[0]);

    const std::string path = Path("appended");
    std::ofstream(path) << "earlier ";
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    {
        DescriptorWriter writer(fd, path, DescriptorWriter::Delivery::kWholeAtFinish);
        patched(writer);
        EXPECT_EQ(writer.Finish(), 0);
    }
    ::close(fd);
    EXPECT_EQ(ReadWholeFile(path), "earlier HEADbody");

    DescriptorWriter memory(-1, "memory", DescriptorWriter::Delivery::kWholeAtFinish);
    patched(memory);
    EXPECT_EQ(memory.Finish(), 0);
    EXPECT_EQ(std::string(memory.bytes().begin(), memory.bytes().end()), "HEADbody");
}

// The failing-writer case for every format: /dev/full refuses every byte
// with ENOSPC. The writer is told all went well (some writers end the
// process on a failed write); the failure must still come out.
TEST_F(OutputFileTest, EveryFormatReportsAFullDisk) {
    const World picture = MakeSwatchLayer(96, 64, PixelDepth::k16);
    for (const char* name : {"a.png", "a.jpg", "a.tif", "a.exr", "a.dpx", "a.bmp", "a.tga", "a.ppm",
                             "a.hdr", "a.webp", "a.gif", "a.jp2", "a.iff"}) {
        const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        DescriptorWriter writer(fd, name);
        try {
            WriteImage(picture, name, writer);
            ADD_FAILURE() << name << ": written to a full disk";
        } catch (const CliError& e) {
            EXPECT_EQ(e.code(), ExitCode::kOutput) << name;
            EXPECT_NE(std::string(e.what()).find(std::strerror(ENOSPC)), std::string::npos)
                << name << ": " << e.what();
        }
        ::close(fd);
    }
}

TEST_F(OutputFileTest, AFileAppearsOnlyWhenCommitted) {
    const std::string path = Path("result.txt");
    {
        AtomicOutput file(path);
        file.writer().write("half", 4);
        ASSERT_EQ(Listing().size(), 1u);  // the temporary file
        EXPECT_EQ(Listing()[0].rfind(".tessel-", 0), 0u) << Listing()[0];
    }
    EXPECT_TRUE(Listing().empty()) << "an abandoned file was left: " << Listing()[0];

    const mode_t mask = ::umask(022);
    {
        AtomicOutput file(path);
        file.writer().write("whole", 5);
        file.Commit();
    }
    ::umask(mask);
    EXPECT_EQ(ReadWholeFile(path), "whole");
    EXPECT_EQ(Listing(), std::vector<std::string>{"result.txt"});
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0644u) << "a new file gets the mode any new file gets";
}

// A link standing at the output name is replaced, not followed: tessel
// writes only the file it was asked to write.
TEST_F(OutputFileTest, ALinkAtTheNameIsReplacedNotFollowed) {
    const std::string target = Path("elsewhere.txt");
    std::ofstream(target) << "keep";
    fs::create_symlink(target, Path("result.txt"));
    AtomicOutput file(Path("result.txt"));
    file.writer().write("new", 3);
    file.Commit();
    EXPECT_EQ(ReadWholeFile(target), "keep");
    EXPECT_FALSE(fs::is_symlink(Path("result.txt")));
    EXPECT_EQ(ReadWholeFile(Path("result.txt")), "new");
}

}  // namespace
}  // namespace vexa::cli
