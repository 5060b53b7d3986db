// Output files appear whole or not at all: each is written to a temporary
// file in the destination folder and renamed over the final name only once
// it is complete. A failure, an exception or a SIGINT/SIGTERM/SIGHUP
// removes the temporary file.
#pragma once

#include <string>

namespace vexa::cli {

class AtomicOutput {
public:
    // Creates the temporary file beside `finalPath`, keeping the extension
    // so that format detection by name still works. Throws CliError with
    // ExitCode::kOutput when the folder cannot be written.
    explicit AtomicOutput(std::string finalPath);
    ~AtomicOutput();
    AtomicOutput(const AtomicOutput&) = delete;
    AtomicOutput& operator=(const AtomicOutput&) = delete;

    const std::string& tempPath() const { return tempPath_; }
    const std::string& finalPath() const { return finalPath_; }

    // Renames the finished temporary file into place.
    void Commit();

private:
    std::string finalPath_;
    std::string tempPath_;
    bool committed_ = false;
};

// Installs the signal handlers that remove a pending temporary file. Called
// once at start-up.
void InstallInterruptCleanup();

}  // namespace vexa::cli
