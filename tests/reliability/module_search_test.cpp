// Where tessel and tessel-raw find their module when none is named: beside
// the program, found without relying on /proc alone, and never in the
// working directory. Each case runs a program in a folder holding a planted
// library under the module's file name, whose constructor leaves a mark when
// it is loaded. /proc is hidden by mounting an empty file system over it in
// a mount namespace of the child's own.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"
#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;

enum class Start {
    kByPath,       // the program's own path
    kThroughLink,  // ./NAME, a symbolic link to it in the planted folder
    kFromFd,       // execveat of a descriptor: no path at all
};

struct Program {
    const char* name;
    const char* path;
};

constexpr Program kPrograms[] = {{"tessel", TESSEL_EXE}, {"tessel-raw", TESSEL_RAW_EXE}};

struct Case {
    const char* label;
    bool hideProc;
    Start start;
    bool nameModule;    // pass --module with the built module
    int exitCode;       // expected
    const char* error;  // a piece of stderr, or "" for success
};

constexpr Case kCases[] = {
    {"by path", false, Start::kByPath, false, 0, ""},
    {"by path without /proc", true, Start::kByPath, false, 0, ""},
    {"through a link in the planted folder", false, Start::kThroughLink, false, 0, ""},
    {"through a link in the planted folder, without /proc", true, Start::kThroughLink, false, 0,
     ""},
    {"from a descriptor without /proc", true, Start::kFromFd, false, 5, "--module"},
    {"from a descriptor without /proc, --module given", true, Start::kFromFd, true, 0, ""},
};

// Exit code of a child that could not hide /proc: the case is skipped.
constexpr int kCannotHideProc = 77;

bool WriteTo(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY);
    if (fd < 0) return false;
    const bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ::close(fd);
    return ok;
}

// In the child: a mount namespace of its own (inside a user namespace when
// not root), with an empty file system over /proc.
bool HideProc() {
    if (::unshare(CLONE_NEWNS) != 0) {
        const uid_t uid = ::getuid();
        const gid_t gid = ::getgid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
        if (!WriteTo("/proc/self/setgroups", "deny") ||
            !WriteTo("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !WriteTo("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
            return false;
        }
    }
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount("none", "/proc", "tmpfs", 0, "size=16k") == 0;
}

class ModuleSearch : public ::testing::Test {
protected:
    void SetUp() override { fs::copy_file(PLANTED_MODULE, folder_ / MODULE_FILE_NAME); }

    struct Result {
        int code = -1;
        std::string err;
    };

    Result Run(const Program& program, const Case& c) {
        const fs::path link = folder_ / program.name;
        fs::remove(link);
        if (c.start == Start::kThroughLink) fs::create_symlink(program.path, link);
        std::vector<std::string> args = {c.start == Start::kThroughLink
                                             ? "./" + std::string(program.name)
                                             : std::string(program.path),
                                         "info"};
        if (c.nameModule) args.insert(args.end(), {"--module", TESSEL_MODULE});
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        const std::string errFile = (folder_ / "stderr.txt").string();
        const int fd = ::open(program.path, O_RDONLY);

        const pid_t pid = ::fork();
        if (pid == 0) {
            if (c.hideProc && !HideProc()) ::_exit(kCannotHideProc);
            const int out = ::open("/dev/null", O_WRONLY);
            const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (::chdir(folder_.c_str()) != 0 || out < 0 || err < 0) ::_exit(126);
            ::dup2(out, 1);
            ::dup2(err, 2);
            if (c.start == Start::kFromFd) {
                ::syscall(SYS_execveat, fd, "", argv.data(), environ, AT_EMPTY_PATH);
            } else {
                ::execv(argv[0], argv.data());
            }
            ::_exit(127);
        }
        ::close(fd);
        int status = 0;
        ::waitpid(pid, &status, 0);
        Result result;
        result.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        result.err = test_support::ReadWholeFile(errFile);
        return result;
    }

    void RunCases(bool hidden);

    test_support::ScratchFolder scratch_{"tessel-module-search"};
    const fs::path& folder_ = scratch_.path();
};

// Runs every case with /proc shown or hidden as `hidden` says.
void ModuleSearch::RunCases(bool hidden) {
    for (const Program& program : kPrograms) {
        for (const Case& c : kCases) {
            if (c.hideProc != hidden) continue;
            const std::string label = std::string(program.name) + ", started " + c.label;
            const Result result = Run(program, c);
            if (result.code == kCannotHideProc) {
                GTEST_SKIP() << "cannot hide /proc here (no mount namespace): " << label;
            }
            EXPECT_EQ(result.code, c.exitCode) << label << "\n" << result.err;
            if (*c.error != '\0') {
                EXPECT_NE(result.err.find(c.error), std::string::npos) << label << "\n"
                                                                       << result.err;
            }
            EXPECT_FALSE(fs::exists(folder_ / "planted-module-ran"))
                << label << ": the library in the working directory was loaded";
            fs::remove(folder_ / "planted-module-ran");
        }
    }
}

TEST_F(ModuleSearch, NeverLoadsALibraryFromTheWorkingDirectory) { RunCases(false); }

TEST_F(ModuleSearch, NeverLoadsALibraryFromTheWorkingDirectoryWithoutProc) {
    if (TESSEL_SANITIZED) {
        // Their runtimes read their options and the memory map from /proc
        // before the program starts.
        GTEST_SKIP() << "sanitizer builds cannot run without /proc";
    }
    RunCases(true);
}

}  // namespace
