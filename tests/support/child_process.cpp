/*
 * Starts a program with fork and execve, its output going to temporary files, then polls until it
 * ends or its deadline passes. Arguments and environment are turned into pointer arrays before the
 * fork, and the child only redirects its streams, applies limits and ignored signals, and execs,
 * ending with 127 if that fails. The output files are read back once the child has been reaped, so
 * they hold all it wrote itself. When the files, the fork or the wait fail, code stays -1 and err
 * carries the reason.
 */
#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

extern char** environ;

namespace test_support {
namespace {

// unique_ptr skips its deleter for null, so a failed tmpfile never reaches fclose.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

std::string ReadAll(std::FILE* file) {
    std::string bytes;
    // The child writes through a duplicate of this descriptor and so moves the shared file offset;
    // without the rewind, reading would start at the end of its output.
    std::rewind(file);
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, got);
    return bytes;
}

// The test's environment with `changes` applied, as "NAME=value" lines.
std::vector<std::string> ChildEnvironment(const Environment& changes) {
    std::vector<std::string> lines;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string line = *entry;
        // With HOME changed to /nowhere, the inherited HOME line is dropped here and HOME=/nowhere
        // appended below, so the child sees a single entry.
        const std::string name = line.substr(0, line.find('='));
        bool replaced = false;
        for (const auto& change : changes) replaced = replaced || change.first == name;
        if (!replaced) lines.push_back(line);
    }
    for (const auto& change : changes) lines.push_back(change.first + "=" + change.second);
    return lines;
}

// The pointers lead into the strings themselves, so the vector must outlive them and stay
// unchanged. The closing null is how execve finds the end.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const Environment& environment) {
    ChildSetup setup;
    setup.environment = environment;
    return RunProcess(program, args, setup);
}

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const ChildSetup& setup) {
    ProcessResult run;
    // Files rather than pipes: a child that fills one pipe while the test
    // drains the other cannot deadlock them.
    const File out(std::tmpfile());
    const File err(std::tmpfile());
    // dup2 clears close-on-exec on its copy, so standard input survives the exec while this
    // descriptor does not.
    const int input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (!out || !err || input < 0) {
        if (input >= 0) ::close(input);
        run.err = std::string("cannot prepare the child's files: ") + std::strerror(errno);
        return run;
    }
    // Everything the child needs is built here: between fork and exec only
    // async-signal-safe calls are allowed, and the test may run threads.
    std::vector<std::string> argv_strings = {program};
    argv_strings.insert(argv_strings.end(), args.begin(), args.end());
    std::vector<std::string> env_strings = ChildEnvironment(setup.environment);
    const std::vector<char*> argv = Pointers(argv_strings);
    const std::vector<char*> envp = Pointers(env_strings);

    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(input, STDIN_FILENO);
        ::dup2(::fileno(out.get()), STDOUT_FILENO);
        ::dup2(::fileno(err.get()), STDERR_FILENO);
        for (const auto& [resource, value] : setup.limits) {
            const rlimit limit{value, value};
            ::setrlimit(resource, &limit);
        }
        // An ignored signal stays ignored across exec, whereas a handler would be reset.
        for (const int signal : setup.ignored) {
            struct sigaction ignore {};
            ignore.sa_handler = SIG_IGN;
            ::sigaction(signal, &ignore, nullptr);
        }
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(input);
    if (child < 0) {
        run.err = std::string("cannot start ") + program + ": " + std::strerror(errno);
        return run;
    }
    // Runs to completion before the deadline clock starts and before the first wait.
    if (setup.meanwhile) setup.meanwhile(child);
    int status = 0;
    rusage usage{};
    const auto deadline = std::chrono::steady_clock::now() + setup.deadline;
    for (;;) {
        // WNOHANG returns 0 while the child runs, which leads to the deadline check and a short
        // sleep.
        const pid_t ended = ::wait4(child, &status, WNOHANG, &usage);
        if (ended == child) break;
        if (ended < 0 && errno != EINTR) {
            run.err = std::string("lost ") + program + ": " + std::strerror(errno);
            return run;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            // SIGKILL cannot be caught, so this wait may block; it reaps the child and fills in
            // status and usage.
            while (::wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
            }
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    run.signalled = WIFSIGNALED(status);
    // Exit 3 gives 3; death by signal 11 gives 139, which signalled tells apart from a plain exit
    // with 139.
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.peakResidentKib = usage.ru_maxrss;
    run.out = ReadAll(out.get());
    run.err = ReadAll(err.get());
    return run;
}

std::string ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    std::stringstream bytes;
    bytes << stream.rdbuf();
    return bytes.str();
}

}  // namespace test_support
