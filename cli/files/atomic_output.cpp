#include "atomic_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>
#include <vector>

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

// Why whatever stands at `path` may not be replaced; empty when nothing
// stands there, or a file or link that may. A rename would swap a pipe or
// a device for a regular file, leaving its reader waiting for bytes that
// never come; and a file this user could not open for writing is not
// theirs to replace, though the folder lets them rename over it.
std::string WhyNotReplaceable(const std::string& path) {
    struct stat existing {};
    if (lstat(path.c_str(), &existing) != 0) {
        return errno == ENOENT ? std::string() : std::string(std::strerror(errno));
    }
    if (S_ISDIR(existing.st_mode)) return "it is a folder";
    if (S_ISFIFO(existing.st_mode)) return "it is a named pipe, which tessel does not replace";
    if (S_ISCHR(existing.st_mode) || S_ISBLK(existing.st_mode)) {
        return "it is a device, which tessel does not replace";
    }
    if (S_ISSOCK(existing.st_mode)) return "it is a socket, which tessel does not replace";
    if (S_ISREG(existing.st_mode) && faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 &&
        (errno == EACCES || errno == EPERM)) {
        return "it is write-protected for this user, who could not write it in place";
    }
    return std::string();
}

}  // namespace

AtomicOutput::AtomicOutput(std::string finalPath) : finalPath_(std::move(finalPath)) {
    namespace fs = std::filesystem;
    const fs::path target(finalPath_);
    const std::string name = target.filename().string();
    if (name.empty() || name == "." || name == "..") Fail("no file name");
    // Whatever stands at the name now, before any work: a name too long for
    // the folder is reported here too.
    if (const std::string why = WhyNotReplaceable(finalPath_); !why.empty()) Fail(why);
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
    // Something may have been put at the name while the file was written.
    if (const std::string why = WhyNotReplaceable(finalPath_); !why.empty()) Fail(why);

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
    // The descriptor stays open past the rename: it is how the file in
    // place is known to be the one written.
    if (std::rename(tempPath_.c_str(), finalPath_.c_str()) != 0) {
        const int error = errno;
        Abandon();
        throw CliError(ExitCode::kOutput,
                       "cannot write " + Quoted(finalPath_) + ": " + std::strerror(error));
    }
    done_ = true;
    ForgetOnInterrupt(cleanupSlot_);
    const int fd = fd_;
    fd_ = -1;
    const auto fail = [&](const std::string& why) {
        close(fd);
        throw CliError(ExitCode::kOutput, "cannot write " + Quoted(finalPath_) + ": " + why);
    };

    // The rename itself reaches the disk only with the folder. A folder this
    // user may not read cannot be opened to sync; its file system keeps the
    // order it keeps.
    const int folder = open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        const bool synced = fsync(folder) == 0 || errno == EINVAL;
        const int error = errno;
        close(folder);
        if (!synced) {
            fail(std::string("the file is in place but its folder could not be brought to disk: ") +
                 std::strerror(error));
        }
    }

    // Between the rename and now, a neighbour who can write to the folder
    // could have renamed something else over the name: success is reported
    // only while the name holds the very file written, not a link to it.
    if (fstat(fd, &mine) != 0 || lstat(finalPath_.c_str(), &named) != 0 ||
        !S_ISREG(named.st_mode) || !SameFile(mine, named)) {
        fail("another file was put in its place right after it was written; what is there now is "
             "not tessel's output");
    }
    if (close(fd) != 0) {
        throw CliError(ExitCode::kOutput, "cannot write " + Quoted(finalPath_) +
                                              ": the file is in place but closing it failed: " +
                                              std::strerror(errno));
    }
}

namespace {

// An unnamed file in `folder`: O_TMPFILE where the file system has it, else
// a new file removed at once. No name is left for a signal to clean up.
int UnnamedFile(const std::string& folder) {
    const int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
    for (int attempt = 0; attempt <= kTempAttempts; ++attempt) {
        const std::string path = folder + "/" + TempName();
        const int named = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (named >= 0) {
            unlink(path.c_str());
            return named;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
}

}  // namespace

SpooledOutput::SpooledOutput(int fd, std::string shown) : fd_(fd), shown_(std::move(shown)) {
    const char* tmpdir = std::getenv("TMPDIR");
    const std::string folder = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
    spool_ = UnnamedFile(folder);
    if (spool_ < 0) {
        throw CliError(ExitCode::kOutput, "cannot write " + shown_ +
                                              ": no temporary file can be made in " +
                                              Quoted(folder) + ": " + std::strerror(errno));
    }
    writer_ = std::make_unique<DescriptorWriter>(spool_, shown_);
}

SpooledOutput::~SpooledOutput() {
    if (spool_ >= 0) close(spool_);
}

void SpooledOutput::Commit() {
    const auto fail = [&](int error) {
        throw CliError(ExitCode::kOutput, "cannot write " + shown_ + ": " + std::strerror(error));
    };
    if (const int error = writer_->Finish()) fail(error);
    // In blocks the size a pipe takes at once, whatever the file's size.
    std::vector<char> block(std::size_t(1) << 16);
    for (off_t at = 0;;) {
        const ssize_t got = pread(spool_, block.data(), block.size(), at);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) fail(errno);
        if (got == 0) break;
        at += got;
        for (ssize_t sent = 0; sent < got;) {
            const ssize_t done = write(fd_, block.data() + sent, std::size_t(got - sent));
            if (done < 0 && errno == EINTR) continue;
            if (done <= 0) fail(done < 0 ? errno : EIO);
            sent += done;
        }
    }
}

}  // namespace vexa::cli
