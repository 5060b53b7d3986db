// The runner's verdict decides whether a crash of the program under test
// shows, so it is checked against children whose ending is known.
#include <gtest/gtest.h>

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
        {"variable added", "printf %s \"$TESSEL_PROBE\"", {{"TESSEL_PROBE", "a b"}}, 0, false,
         "a b", ""},
        {"variable replaced, not doubled", "env | grep -c '^HOME='; printf %s \"$HOME\"",
         {{"HOME", "/nowhere"}}, 0, false, "1\n/nowhere", ""},
    };
    for (const Case& c : cases) {
        const ProcessResult run = RunProcess("/bin/sh", {"-c", c.script}, c.environment);
        EXPECT_EQ(run.code, c.code) << c.label << ": " << run.err;
        EXPECT_EQ(run.signalled, c.signalled) << c.label;
        EXPECT_EQ(run.out, c.out) << c.label;
        EXPECT_EQ(run.err, c.err) << c.label;
    }
}

TEST(ChildProcess, AProgramThatCannotStartEndsWith127) {
    const ProcessResult run = RunProcess("/nonexistent/program", {});
    EXPECT_EQ(run.code, 127);
    EXPECT_FALSE(run.signalled);
}

}  // namespace
