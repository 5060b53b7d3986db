// A program run as a user runs it, from a test: its exit, and what it wrote.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

struct ProcessResult {
    int code = -1;           // the exit status, or 128 + the signal that ended it
    bool signalled = false;  // ended by a signal rather than by exiting
    std::string out;
    std::string err;
    long peakResidentKib = 0;  // the child's largest resident set (ru_maxrss)
};

// Environment variables the child gets on top of (or instead of) the test's own.
using Environment = std::vector<std::pair<std::string, std::string>>;

// How the child starts and is watched, beyond its arguments.
struct ChildSetup {
    Environment environment;
    // Resource limits set before exec, as `ulimit` or `prlimit` set them:
    // (RLIMIT_..., value), soft and hard alike.
    std::vector<std::pair<int, rlim_t>> limits;
    // Signals the child starts with ignored, as under nohup or `trap '' INT`.
    std::vector<int> ignored;
    // Runs in the test while the child runs, given its process id.
    std::function<void(pid_t)> meanwhile;
    // A child still running this long after it started is killed, so a
    // hang fails its case instead of the whole run; long enough for the
    // slowest sanitizer build.
    std::chrono::seconds deadline = std::chrono::minutes(5);
};

// Runs `program` with `args` and waits for it to end. Its standard input is
// empty, so a program that waits for input ends at once instead of hanging
// the test; standard output and error are captured whole.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const ChildSetup& setup);
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const Environment& environment = {});

// The bytes of a file; empty if it cannot be read.
std::string ReadWholeFile(const std::filesystem::path& path);

}  // namespace test_support
