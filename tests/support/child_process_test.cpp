// The runner's verdict decides whether a crash of the program under test
// shows, so it is checked against children whose ending is known.
#include <gtest/gtest.h>

#include <csignal>

#include <string>
#include <vector>

#include "child_process.h"

namespace {

using test_support::Environment;
using test_support::ProcessResult;
using test_support::RunProcess;

struct Case {
    const char* label;
    std::string script;  // for /bin/sh -c
    Environment environment;
    int code;
    bool signalled;
    const char* out;
    const char* err;
};

TEST(ChildProcess, ReportsHowTheChildEndedAndWhatItWrote) {
    const Case cases[] = {
        {"exit status", "exit 3", {}, 3, false, "", ""},
        {"killed by a signal", "kill -SEGV $$", {}, 128 + 11, true, "", ""},
        {"both streams, apart", "printf out; printf err >&2", {}, 0, false, "out", "err"},
        // A child that reads its input must not wait for the test's.
        {"input is empty", "cat; printf done", {}, 0, false, "done", ""},
        {"variable added",
         "printf %s \"$TESSEL_PROBE\"",
         {{"TESSEL_PROBE", "a b"}},
         0,
         false,
         "a b",
         ""},
        {"variable replaced, not doubled",
         "env | grep -c '^HOME='; printf %s \"$HOME\"",
         {{"HOME", "/nowhere"}},
         0,
         false,
         "1\n/nowhere",
         ""},
    };
    for (const Case& c : cases) {
        const ProcessResult run = RunProcess("/bin/sh", {"-c", c.script}, c.environment);
        EXPECT_EQ(run.code, c.code) << c.label << ": " << run.err;
        EXPECT_EQ(run.signalled, c.signalled) << c.label;
        EXPECT_EQ(run.out, c.out) << c.label;
        EXPECT_EQ(run.err, c.err) << c.label;
    }
}

// Limits and ignored signals reach the child as `prlimit` and nohup would
// set them; the test can act while it runs; a hang ends at the deadline.
TEST(ChildProcess, SetupReachesTheChildAndAHangEndsAtTheDeadline) {
    test_support::ChildSetup limited;
    limited.limits = {{RLIMIT_FSIZE, 8 << 10}};
    // In bytes: the shells' `ulimit -f` counts blocks of differing sizes.
    EXPECT_EQ(RunProcess("/bin/sh", {"-c", "prlimit --pid $$ --fsize --output SOFT --noheadings"},
                         limited)
                  .out,
              "8192\n");

    test_support::ChildSetup ignoring;
    ignoring.ignored = {SIGHUP};
    const ProcessResult survived =
        RunProcess("/bin/sh", {"-c", "kill -HUP $$; printf alive"}, ignoring);
    EXPECT_EQ(survived.out, "alive");
    EXPECT_FALSE(survived.signalled);

    test_support::ChildSetup watched;
    watched.meanwhile = [](pid_t child) { kill(child, SIGTERM); };
    const ProcessResult stopped = RunProcess("/bin/sh", {"-c", "exec sleep 30"}, watched);
    EXPECT_TRUE(stopped.signalled);
    EXPECT_EQ(stopped.code, 128 + SIGTERM);

    test_support::ChildSetup hurried;
    hurried.deadline = std::chrono::seconds(1);
    const ProcessResult hung = RunProcess("/bin/sh", {"-c", "exec sleep 30"}, hurried);
    EXPECT_TRUE(hung.signalled);
    EXPECT_EQ(hung.code, 128 + SIGKILL);
}

TEST(ChildProcess, AProgramThatCannotStartEndsWith127) {
    const ProcessResult run = RunProcess("/nonexistent/program", {});
    EXPECT_EQ(run.code, 127);
    EXPECT_FALSE(run.signalled);
}

}  // namespace
