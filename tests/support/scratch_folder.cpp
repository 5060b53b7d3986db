#include "scratch_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <system_error>

#if defined(_WIN32)
#include <process.h>
#else
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace test_support {
namespace {

int ProcessId() {
#if defined(_WIN32)
    return _getpid();
#else
    return static_cast<int>(::getpid());
#endif
}

// The test's name as one path part: a parameterised test's name has a '/'.
std::string TestName() {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = test != nullptr ? test->name() : "outside-a-test";
    std::replace(name.begin(), name.end(), '/', '-');
    return name;
}

}  // namespace

ScratchFolder::ScratchFolder(const std::string& program) {
    path_ = fs::temp_directory_path() /
            ("tessel-" + program + "-" + std::to_string(ProcessId()) + "-" + TestName());
    fs::remove_all(path_);
    fs::create_directories(path_);
}

ScratchFolder::~ScratchFolder() {
    // A destructor must not throw; a folder that cannot go is left for the
    // system's temporary-file cleaning.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

std::vector<std::string> Listing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        names.push_back(fs::relative(entry.path(), folder).generic_string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace test_support
