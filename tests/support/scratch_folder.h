// A folder of the running test's own under the system's temporary folder,
// emptied when the test starts and removed when it ends. Its name carries
// the process and the test, so test programs running side by side never
// share one.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace test_support {

class ScratchFolder {
public:
    // `program`: a word for the test program, the first part of the name.
    explicit ScratchFolder(const std::string& program);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Every file and folder below `folder`, as paths relative to it with '/'
// between their parts, sorted: what a command left behind, temporary files
// in subfolders included.
std::vector<std::string> Listing(const std::filesystem::path& folder);

}  // namespace test_support
