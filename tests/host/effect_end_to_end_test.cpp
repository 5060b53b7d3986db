// The built Vexa_Tessel module, loaded and driven by the stand-in host.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "host.h"

namespace {

using vexa::host::CommandRequest;
using vexa::host::CommandResult;
using vexa::host::Host;
using vexa::host::HostOptions;

// A carriage return, not a newline, divides the two lines, and the About test compares the text as
// a whole.
constexpr char kAboutText[] =
    "Vexa Tessel v1.0.0 - Vexa Tiling\r"
    "Fills Square / Diamond / Triangle / Hex tiles, no two neighbours alike.";

// Filled with a pattern instead of zeros, so that an effect writing a zero into some field is
// noticed as well.
PF_OutData SentinelOutData() {
    PF_OutData out;
    std::memset(&out, 0xA5, sizeof out);
    return out;
}

// Compares the whole block and not chosen fields, so a write to any part of it counts as a change.
bool SameBytes(const PF_OutData& a, const PF_OutData& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(EffectEndToEnd, RegistersWithItsTenArguments) {
    Host host;
    // Loading alone makes the module register itself; no command has been sent when the checks
    // below read the result.
    host.Load(TESSEL_MODULE_PATH);
    const auto& r = host.registration();
    EXPECT_EQ(host.registration_result(), PF_Err_NONE);
    EXPECT_EQ(r.calls, 1);
    // The pointer the host handed over must come back unchanged, which ties the registration to
    // this host and not to another one in the process.
    EXPECT_EQ(r.opaque, static_cast<void*>(&host));
    EXPECT_EQ(r.name, "Vexa Tessel");
    EXPECT_EQ(r.matchName, "Vexa_Tessel");
    EXPECT_EQ(r.category, "Vexa Tiling");
    EXPECT_EQ(r.category.size(), 11u);
    EXPECT_EQ(r.entryPoint, "EffectMain");
    EXPECT_EQ(r.kind, 0x65464B54);
    EXPECT_EQ(r.apiMajor, 13);
    EXPECT_EQ(r.apiMinor, 29);
    EXPECT_EQ(r.reservedInfo, 8);
    EXPECT_EQ(r.supportUrl, "");
}

TEST(EffectEndToEnd, RegistrationReturnsWhatTheHostAnswered) {
    Host host;
    // Has to be set before Load, because the registration call happens inside it.
    host.faults().registrationResult = 9;
    host.Load(TESSEL_MODULE_PATH);
    EXPECT_EQ(host.registration_result(), 9);
    // A refusal must not lead to a second attempt.
    EXPECT_EQ(host.registration().calls, 1);
}

TEST(EffectEndToEnd, GlobalSetupAndAbout) {
    Host host;
    host.Load(TESSEL_MODULE_PATH);
    const CommandResult setup = host.GlobalSetup();
    EXPECT_EQ(setup.err, PF_Err_NONE);
    EXPECT_TRUE(setup.report.clean()) << setup.report.ToString();
    // The packed number is 524288 + 1536 + 1: version 1 shifted up 19 bits, the release stage 3
    // shifted up 9 bits, and build 1. The decoded fields below check the same parts one by one.
    EXPECT_EQ(host.effect_version(), 525825u);
    EXPECT_EQ(host.out_flags(), 0x04000000);
    EXPECT_EQ(host.out_flags2(), 0x08001408);
    const auto version = vexa::host::DecodeEffectVersion(host.effect_version());
    EXPECT_EQ(version.version, 1);
    EXPECT_EQ(version.subversion, 0);
    EXPECT_EQ(version.bugfix, 0);
    EXPECT_STREQ(vexa::host::StageName(version.stage), "release");
    EXPECT_EQ(version.build, 1);

    const CommandResult about = host.About();
    EXPECT_EQ(about.err, PF_Err_NONE);
    EXPECT_STREQ(about.out.return_msg, kAboutText);
    EXPECT_TRUE(about.report.clean()) << about.report.ToString();
    const auto counts = host.suites().Counts(kPFANSISuite, kPFANSISuiteVersion1);
    // The counts cover the host's whole life so far, so About took the suite once and gave it
    // back, and global setup did not touch it.
    EXPECT_EQ(counts.acquired, 1);
    EXPECT_EQ(counts.releases, 1);
}

// Without the suite (or without any basic suite) About fails with 516 and
// leaves the message alone.
TEST(EffectEndToEnd, AboutWithoutTheAnsiSuiteWritesNothing) {
    struct Case {
        const char* what;
        bool withhold_basic;
    };
    for (const Case& c : {Case{"no PF ANSI Suite", false}, Case{"no basic suite", true}}) {
        // A new host for each case, since a withheld suite stays withheld and would blur the
        // difference between the two.
        Host host;
        host.Load(TESSEL_MODULE_PATH);
        if (c.withhold_basic) {
            host.faults().withholdBasicSuite = true;
        } else {
            host.suites().Withhold(kPFANSISuite);
        }
        PF_OutData out = SentinelOutData();
        const PF_OutData before = out;
        CommandRequest request;
        request.cmd = PF_Cmd_ABOUT;
        // The test passes its own output block, so it can compare the bytes afterwards with the
        // copy made before the call.
        request.outData = &out;
        const CommandResult result = host.Send(request);
        EXPECT_EQ(result.err, PF_Err_BAD_CALLBACK_PARAM) << c.what;
        EXPECT_TRUE(SameBytes(out, before)) << c.what;
        EXPECT_TRUE(result.report.clean()) << c.what << "\n" << result.report.ToString();
    }
}

TEST(EffectEndToEnd, UnhandledSelectorsWriteNothing) {
    Host host;
    host.Load(TESSEL_MODULE_PATH);
    host.Start();
    // An effect is expected to let commands it does not handle pass with no error, so the result
    // is PF_Err_NONE here and not a failure code.
    for (A_long selector : {2, 3, 5, 6, 7, 8, 9, 10, 12, 15, 16, 17, 18, 19, 20, 21, 22, 25, 40}) {
        // Refilled for each selector, so a write is blamed on the command that made it.
        PF_OutData out = SentinelOutData();
        const PF_OutData before = out;
        CommandRequest request;
        request.cmd = static_cast<PF_Cmd>(selector);
        request.outData = &out;
        const CommandResult result = host.Send(request);
        EXPECT_EQ(result.err, PF_Err_NONE) << "selector " << selector;
        EXPECT_TRUE(SameBytes(out, before)) << "selector " << selector;
        EXPECT_TRUE(result.report.clean()) << "selector " << selector;
    }
}

// As registered, before the first UI update changes anything.
TEST(EffectEndToEnd, ParameterSetupFillsTheStore) {
    Host host;
    host.Load(TESSEL_MODULE_PATH);
    ASSERT_EQ(host.GlobalSetup().err, PF_Err_NONE);
    // The setup commands are sent one by one instead of through Start, so the entries are read
    // straight after registration.
    const CommandResult setup = host.ParamsSetup();
    ASSERT_EQ(setup.err, PF_Err_NONE);
    EXPECT_TRUE(setup.report.clean()) << setup.report.ToString();
    // The effect's 25 registrations plus the input layer at position 0, which the host supplies.
    // The log further down therefore holds 25 calls, not 26.
    EXPECT_EQ(host.num_params(), 26);
    const auto entries = host.params().Entries();
    ASSERT_EQ(entries.size(), 26u);
    EXPECT_EQ(entries[0].def.param_type, PF_Param_LAYER);

    // Ids follow the position only up to 17. Position 18 has id 28, position 19 has id 21, and
    // from there they run on to 27 at position 25, so an id can't be used as an index into the
    // entries.
    const A_long ids[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                          14, 15, 16, 17, 28, 21, 22, 23, 24, 25, 26, 27};
    for (int position = 1; position < 26; ++position) {
        const auto& entry = entries[position];
        EXPECT_EQ(entry.position, position);
        EXPECT_EQ(entry.id, ids[position - 1]) << "position " << position;
        // Only the dither seed starts disabled.
        EXPECT_EQ(entry.enabled(), entry.name() != "Dither Seed") << entry.name();
        EXPECT_FALSE(entry.hidden) << entry.name();
    }
    const auto log = host.add_param_log();
    ASSERT_EQ(log.size(), 25u);
    for (const auto& call : log) EXPECT_EQ(call.result, PF_Err_NONE) << call.name;
}

// "Grid Center" registers 50 per cent each way; the host keeps layer pixels.
TEST(EffectEndToEnd, PointDefaultsBecomeLayerPixels) {
    struct Case {
        A_long width, height;
        PF_Fixed x, y;
    };
    // Half of 1001 is 500.5, or 500 in the upper 16 bits and 0x8000 for the half below. Odd sizes
    // show that the half pixel is kept and not rounded away.
    const Case cases[] = {
        {1920, 1080, 960 << 16, 540 << 16},
        {1001, 501, 0x01F48000, 0x00FA8000},  // 500.5, 250.5
        {1, 1, 0x8000, 0x8000},
    };
    for (const Case& c : cases) {
        HostOptions options;
        options.layerWidth = c.width;
        options.layerHeight = c.height;
        // The layer size goes in through the constructor, before the module registers a point that
        // has to be scaled by it.
        Host host(options);
        host.Load(TESSEL_MODULE_PATH);
        host.Start();
        const auto center = host.params().At(host.params().Find("Grid Center"));
        const std::string layer = std::to_string(c.width) + "x" + std::to_string(c.height);
        EXPECT_EQ(center.def.u.td.x_value, c.x) << layer;
        EXPECT_EQ(center.def.u.td.y_value, c.y) << layer;
        // The default is converted along with the value, so both are in the same units.
        EXPECT_EQ(center.def.u.td.x_dephault, c.x) << layer;
        EXPECT_EQ(center.def.u.td.y_dephault, c.y) << layer;
    }
}

// The host's fault injection reaches the effect's refusal rule.
TEST(EffectEndToEnd, RefusedRegistrationsThroughTheHost) {
    struct Case {
        const char* refused;
        std::size_t calls;
        A_long num_params;  // 0: never written by this host
        int stored;         // positions in the store afterwards
    };
    // A refused "Cell Size" stops setup at once: the sixth call fails, the parameter count is not
    // written, and the store holds the layer and the five controls before it. A refused "Grid"
    // does not: setup goes on to 17 calls and writes 26, and the store holds the layer and the 16
    // that were accepted. Either way the host's error is returned.
    const Case cases[] = {
        {"Cell Size", 6, 0, 6},
        {"Grid", 17, 26, 17},
    };
    for (const Case& c : cases) {
        Host host;
        host.Load(TESSEL_MODULE_PATH);
        host.faults().failAddParamNamed[c.refused] = PF_Err_OUT_OF_MEMORY;
        const CommandResult result = host.ParamsSetup();
        EXPECT_EQ(result.err, PF_Err_OUT_OF_MEMORY) << c.refused;
        EXPECT_EQ(host.add_param_log().size(), c.calls) << c.refused;
        EXPECT_EQ(host.num_params(), c.num_params) << c.refused;
        EXPECT_EQ(host.params().size(), c.stored) << c.refused;
    }
    // By position: the first registration is the "Grid" group start.
    Host host;
    host.Load(TESSEL_MODULE_PATH);
    // Keyed by the number of the call, counting from 1. The result is the same 17 calls as when
    // "Grid" is refused by name.
    host.faults().failAddParamAt[1] = 3;
    EXPECT_EQ(host.ParamsSetup().err, 3);
    EXPECT_EQ(host.add_param_log().front().name, "Grid");
    EXPECT_EQ(host.add_param_log().size(), 17u);
}

// Commands of different hosts on different threads each reach their own
// host's suites.
TEST(EffectEndToEnd, HostsOnSeveralThreadsKeepTheirOwnSuites) {
    Host with_suite;
    Host without_suite;
    with_suite.Load(TESSEL_MODULE_PATH);
    without_suite.Load(TESSEL_MODULE_PATH);
    without_suite.suites().Withhold(kPFANSISuite);
    // Atomic because four threads may add to it. They only count, and the assertion is made once
    // they have finished.
    std::atomic<int> wrong{0};
    constexpr int kRounds = 200;
    auto run = [&](Host& host, PF_Err expected) {
        for (int i = 0; i < kRounds; ++i) {
            if (host.About().err != expected) ++wrong;
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        // std::ref is needed because std::thread copies its arguments, while the lambda takes the
        // host by reference.
        threads.emplace_back(run, std::ref(with_suite), PF_Err_NONE);
        threads.emplace_back(run, std::ref(without_suite), PF_Err_BAD_CALLBACK_PARAM);
    }
    // The threads use the hosts and the counter of this function, so they must end before the
    // results are read and before those go out of scope.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
    const auto counts = with_suite.suites().Counts(kPFANSISuite, kPFANSISuiteVersion1);
    // Two threads with 200 rounds each make 400. A lost release, or a call that reached the other
    // host's suites, would upset these totals.
    EXPECT_EQ(counts.acquired, 2 * kRounds);
    EXPECT_EQ(counts.releases, 2 * kRounds);
    EXPECT_EQ(without_suite.suites().Counts(kPFANSISuite, kPFANSISuiteVersion1).acquired, 0);
}

}  // namespace
