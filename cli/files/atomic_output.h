// Output files appear whole or not at all, and only where they were asked
// for. Each is written to a temporary file that tessel creates itself (it
// never opens an existing one) in the destination folder, through the
// descriptor it got at creation; it is brought to disk and only then
// renamed over the final name. A failure, an exception or a signal that
// ends tessel removes the temporary file and leaves an earlier file of the
// final name as it was. Only a regular file (or a link) that this user could
// write in place is replaced: never a folder, a pipe, a device or a socket.
#pragma once

#include <memory>
#include <string>

#include "descriptor_writer.h"

namespace vexa::cli {

class AtomicOutput {
public:
    // Checks the destination and creates the temporary file at once, so that
    // a folder that is missing or cannot be written is reported before any
    // work is done. Throws CliError with ExitCode::kOutput.
    explicit AtomicOutput(std::string finalPath);
    ~AtomicOutput();
    AtomicOutput(const AtomicOutput&) = delete;
    AtomicOutput& operator=(const AtomicOutput&) = delete;

    const std::string& finalPath() const { return finalPath_; }
    // Where the file's bytes go.
    DescriptorWriter& writer() { return *writer_; }

    // Checks that every byte was written, gives the file the permissions
    // (and, where allowed, the owner) of the file it replaces, or those of
    // any new file, brings it to disk and renames it into place, then checks
    // through the descriptor still open that the name holds the file
    // written. Throws CliError with ExitCode::kOutput; when that happens
    // before the rename, the earlier file is untouched.
    void Commit();

private:
    [[noreturn]] void Fail(const std::string& why);
    void Abandon();

    std::string finalPath_;
    std::string folder_;
    std::string tempPath_;
    int fd_ = -1;
    int cleanupSlot_ = -1;
    bool done_ = false;
    std::unique_ptr<DescriptorWriter> writer_;
};

// Standard output written as a file is: the writer puts its bytes, in any
// order, into an unnamed temporary file (in $TMPDIR, else /tmp), and a file
// written whole is then copied to standard output in order. No copy of the
// file is held in memory, writers that go back to patch a header work on a
// pipe, and a failed write sends nothing.
class SpooledOutput {
public:
    // `fd` stays the caller's; `shown` names it in messages. Throws CliError
    // with ExitCode::kOutput when no temporary file can be made.
    SpooledOutput(int fd, std::string shown);
    ~SpooledOutput();
    SpooledOutput(const SpooledOutput&) = delete;
    SpooledOutput& operator=(const SpooledOutput&) = delete;

    DescriptorWriter& writer() { return *writer_; }

    // Copies the file to `fd`. Throws CliError with ExitCode::kOutput.
    void Commit();

private:
    int fd_;
    std::string shown_;
    int spool_ = -1;
    std::unique_ptr<DescriptorWriter> writer_;
};

}  // namespace vexa::cli
