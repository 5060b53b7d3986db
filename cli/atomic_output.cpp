#include "atomic_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "cli_error.h"
#include "text.h"

namespace vexa::cli {
namespace {

// The one temporary file in flight, readable from a signal handler: a fixed
// buffer and an atomic flag, because a handler may not allocate or lock.
char gPendingPath[4096];
std::atomic<bool> gPending{false};

void RemovePendingOnSignal(int signal) {
    if (gPending.load()) unlink(gPendingPath);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void SetPending(const std::string& path) {
    if (path.size() < sizeof gPendingPath) {
        std::memcpy(gPendingPath, path.c_str(), path.size() + 1);
        gPending.store(true);
    }
}

void ClearPending() { gPending.store(false); }

[[noreturn]] void FailWrite(const std::string& path, const std::string& why) {
    throw CliError(ExitCode::kOutput, "cannot write " + Quoted(path) + ": " + why);
}

mode_t CurrentUmask() {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

}  // namespace

void InstallInterruptCleanup() {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal, RemovePendingOnSignal);
}

AtomicOutput::AtomicOutput(std::string finalPath) : finalPath_(std::move(finalPath)) {
    namespace fs = std::filesystem;
    const fs::path target(finalPath_);
    if (target.filename().empty()) FailWrite(finalPath_, "no file name");
    std::error_code error;
    if (fs::is_directory(target, error)) FailWrite(finalPath_, "it is a folder");

    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const std::string extension = target.extension().string();
    // A hidden name in the same folder, so the final rename never crosses
    // file systems.
    std::string pattern =
        (folder / ("." + target.stem().string() + ".tessel-XXXXXX")).string() + extension;
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const int fd = mkstemps(buffer.data(), int(extension.size()));
    if (fd < 0) FailWrite(finalPath_, std::strerror(errno));
    // mkstemps makes the file private; give it the mode any new file would get.
    fchmod(fd, 0666 & ~CurrentUmask());
    close(fd);
    tempPath_ = buffer.data();
    SetPending(tempPath_);
}

AtomicOutput::~AtomicOutput() {
    if (!committed_) {
        ClearPending();
        unlink(tempPath_.c_str());
    }
}

void AtomicOutput::Commit() {
    if (std::rename(tempPath_.c_str(), finalPath_.c_str()) != 0) {
        const std::string why = std::strerror(errno);
        ClearPending();
        unlink(tempPath_.c_str());
        committed_ = true;
        FailWrite(finalPath_, why);
    }
    ClearPending();
    committed_ = true;
}

}  // namespace vexa::cli
