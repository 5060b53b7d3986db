#include "atomic_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>

#include "cli_error.h"
#include "interrupt_cleanup.h"
#include "text.h"

namespace vexa::cli {
namespace {

// Short and fixed in length, so that any final name the folder accepts
// leaves room for it, and hidden, so a listing of the folder does not show
// it: ".tessel-" and ten random letters and digits.
constexpr char kTempPrefix[] = ".tessel-";
constexpr int kTempRandomChars = 10;
constexpr int kTempAttempts = 100;

std::string TempName() {
    static constexpr char kChars[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::mutex mutex;
    static std::mt19937_64 random{std::random_device{}()};
    std::lock_guard<std::mutex> lock(mutex);
    std::string name = kTempPrefix;
    for (int i = 0; i < kTempRandomChars; ++i) name += kChars[random() % (sizeof kChars - 1)];
    return name;
}

mode_t NewFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

AtomicOutput::AtomicOutput(std::string finalPath) : finalPath_(std::move(finalPath)) {
    namespace fs = std::filesystem;
    const fs::path target(finalPath_);
    const std::string name = target.filename().string();
    if (name.empty() || name == "." || name == "..") Fail("no file name");
    // Whatever stands at the name now: a folder cannot be replaced, and a
    // name too long for the folder is reported before any work.
    struct stat existing {};
    if (lstat(finalPath_.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode)) Fail("it is a folder");
    } else if (errno != ENOENT) {
        Fail(std::strerror(errno));
    }
    folder_ = target.has_parent_path() ? target.parent_path().string() : std::string(".");

    // The name is marked for removal before the file exists: a signal that
    // comes the moment the file appears must find it marked. O_EXCL makes
    // the descriptor a new file of ours, never something another user placed
    // under that name, and no symbolic link is followed.
    for (int attempt = 0; fd_ < 0; ++attempt) {
        tempPath_ = (fs::path(folder_) / TempName()).string();
        cleanupSlot_ = RemoveOnInterrupt(tempPath_.c_str());
        fd_ = open(tempPath_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd_ >= 0) break;
        const int error = errno;
        ForgetOnInterrupt(cleanupSlot_);
        cleanupSlot_ = -1;
        if (error != EEXIST || attempt == kTempAttempts) {
            done_ = true;
            throw CliError(ExitCode::kOutput,
                           "cannot write " + Quoted(finalPath_) + ": " + std::strerror(error));
        }
    }
    writer_ = std::make_unique<DescriptorWriter>(fd_, finalPath_);
}

AtomicOutput::~AtomicOutput() { Abandon(); }

void AtomicOutput::Abandon() {
    if (done_) return;
    done_ = true;
    if (fd_ >= 0) {
        // Only while the name is still our file: it may have been swapped.
        struct stat mine {};
        struct stat named {};
        if (fstat(fd_, &mine) == 0 && lstat(tempPath_.c_str(), &named) == 0 &&
            SameFile(mine, named)) {
            unlink(tempPath_.c_str());
        }
        close(fd_);
        fd_ = -1;
    }
    ForgetOnInterrupt(cleanupSlot_);
}

void AtomicOutput::Fail(const std::string& why) {
    Abandon();
    throw CliError(ExitCode::kOutput, "cannot write " + Quoted(finalPath_) + ": " + why);
}

void AtomicOutput::Commit() {
    if (done_) return;
    if (const int error = writer_->Finish()) Fail(std::strerror(error));

    // Replacing a file keeps who may read it: a private file stays private.
    struct stat old {};
    if (lstat(finalPath_.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        // Owner and group where this user may set them, else the group
        // alone; failing both, the file is this user's.
        if (fchown(fd_, old.st_uid, old.st_gid) != 0) (void)!fchown(fd_, uid_t(-1), old.st_gid);
        if (fchmod(fd_, old.st_mode & 0777) != 0) Fail(std::strerror(errno));
    } else if (fchmod(fd_, NewFileMode()) != 0) {
        Fail(std::strerror(errno));
    }
    if (fsync(fd_) != 0) Fail(std::strerror(errno));

    // The name must still be the file written: someone who can write to the
    // folder could have put something else there.
    struct stat mine {};
    struct stat named {};
    if (fstat(fd_, &mine) != 0 || lstat(tempPath_.c_str(), &named) != 0 || !SameFile(mine, named)) {
        Fail("its temporary file " + Quoted(tempPath_) + " was replaced while it was written");
    }
    if (close(fd_) != 0) {
        fd_ = -1;
        unlink(tempPath_.c_str());
        Fail(std::strerror(errno));
    }
    fd_ = -1;
    if (std::rename(tempPath_.c_str(), finalPath_.c_str()) != 0) {
        const int error = errno;
        unlink(tempPath_.c_str());
        Fail(std::strerror(error));
    }
    done_ = true;
    ForgetOnInterrupt(cleanupSlot_);

    // The rename itself reaches the disk only with the folder. A folder this
    // user may not read cannot be opened to sync; its file system keeps the
    // order it keeps.
    const int folder = open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        const bool synced = fsync(folder) == 0 || errno == EINVAL;
        const int error = errno;
        close(folder);
        if (!synced) {
            throw CliError(ExitCode::kOutput, "cannot write " + Quoted(finalPath_) +
                                                  ": the file is in place but its folder could "
                                                  "not be brought to disk: " +
                                                  std::strerror(error));
        }
    }
}

}  // namespace vexa::cli
