// Enabled and hidden state of "Color 3", "Opacity 3" and "Dither Seed" as
// "Grid Geometry" and "Blend Mode" change, through the built module and the
// stand-in host's UI suites.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "control_values.h"
#include "ui_test_host.h"

namespace {

using vexa::host::CommandRequest;
using vexa::host::CommandResult;
using vexa::host::Host;
using namespace ui_test;

struct FollowerState {
    bool enabled;
    bool hidden;
};

// Both layers are read from a copy of the store's entry, so the pair describes one moment.
FollowerState StateAt(const Host& host, int position) {
    const vexa::host::ParamEntry entry = host.params().At(position);
    return {entry.enabled(), entry.hidden};
}

// Braced arguments are read as {enabled, hidden}; swapping the two still compiles. Both checks are
// EXPECT, so a failure in one layer doesn't hide the state of the other.
void ExpectState(const Host& host, int position, FollowerState expected, const std::string& why) {
    const FollowerState actual = StateAt(host, position);
    EXPECT_EQ(actual.enabled, expected.enabled)
        << "enabled state of " << host.params().At(position).name() << " " << why;
    EXPECT_EQ(actual.hidden, expected.hidden)
        << "hidden state of " << host.params().At(position).name() << " " << why;
}

// ---------------------------------------------------------------------------
// The state table: every geometry crossed with the two dither modes and
// modes that are not dither. Each case starts from the opposite choices, so
// a control that must end disabled or hidden has been enabled and shown
// first.
// ---------------------------------------------------------------------------
struct GeometryCase {
    const char* name;
    // Must give the other value of `hex` than `name` does; otherwise the case starts in the state
    // it is meant to reach and proves nothing.
    const char* opposite;
    // Gives both expected layers of "Color 3" and "Opacity 3": enabled is `hex`, hidden is its
    // negation.
    bool hex;
};
// GoogleTest finds this overload by argument-dependent lookup and prints the name in place of the
// struct's raw bytes.
void PrintTo(const GeometryCase& c, std::ostream* os) { *os << c.name; }
struct BlendCase {
    const char* name;
    // Must lie on the other side of `dither` from `name`, as with the geometries.
    const char* opposite;
    // Expected enabled state of "Dither Seed"; the blend mode has no part in whether it is hidden.
    bool dither;
};
void PrintTo(const BlendCase& c, std::ostream* os) { *os << c.name; }

const GeometryCase kGeometries[] = {
    {"Square", "Hex", false},
    {"Diamond", "Hex", false},
    {"Triangle", "Hex", false},
    {"Hex", "Triangle", true},
};
const BlendCase kBlends[] = {
    {"None", "Dither", false},           {"Dither", "None", true},
    {"Dither Only", "Soft Light", true}, {"Soft Light", "Dither Only", false},
    {"Normal", "Dither", false},
};

class UIStateTable : public ::testing::TestWithParam<std::tuple<GeometryCase, BlendCase>> {};

// Square with Dither, for example, is reached through Hex and None: "Color 3" is shown and then
// has to go to disabled and hidden, while "Dither Seed" goes from disabled to enabled.
TEST_P(UIStateTable, ControlsFollowGeometryAndBlendMode) {
    const GeometryCase geometry = std::get<0>(GetParam());
    const BlendCase blend = std::get<1>(GetParam());
    const std::string why = std::string("with ") + geometry.name + " and " + blend.name;
    auto host = StartedHost();
    Set(*host, "Grid Geometry", geometry.opposite);
    Set(*host, "Blend Mode", blend.opposite);
    Set(*host, "Grid Geometry", geometry.name);
    Set(*host, "Blend Mode", blend.name);

    ExpectState(*host, kColor3, {geometry.hex, !geometry.hex}, why);
    ExpectState(*host, kOpacity3, {geometry.hex, !geometry.hex}, why);
    // "Dither Seed" is only ever disabled here, so its hidden flag is false in all twenty
    // combinations.
    ExpectState(*host, kDitherSeed, {blend.dither, false}, why);

    // Every update gave back what it took.
    const vexa::host::UIHandleCounts handles = vexa::host::UIHandles(*host);
    // Without this check, a module that never asked for an effect handle would pass the balance
    // checks below with zeros.
    EXPECT_GT(handles.effectsHandedOut, 0) << why;
    EXPECT_EQ(handles.live_effects(), 0) << why;
    // One stream for each of the three controls per effect handle: 5 effects handed out have to
    // come with 15 streams.
    EXPECT_EQ(handles.streamsHandedOut, 3 * handles.effectsHandedOut) << why;
    EXPECT_EQ(handles.live_streams(), 0) << why;
    EXPECT_EQ(host->suites().TotalAcquired(), host->suites().TotalReleases()) << why;
}

// GoogleTest takes only letters, digits and underscores in these names, and they must be unique
// within the suite. Hex with "Dither Only" becomes Hex_Dither_Only.
std::string StateCaseName(
    const ::testing::TestParamInfo<std::tuple<GeometryCase, BlendCase>>& info) {
    std::string name =
        std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    for (char& c : name) {
        if (c == ' ') c = '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(GeometryByBlend, UIStateTable,
                         ::testing::Combine(::testing::ValuesIn(kGeometries),
                                            ::testing::ValuesIn(kBlends)),
                         StateCaseName);

// No value is set first, so this pins what the default choices and the starting update give:
// neither Hex nor a dither mode.
TEST(UIState, StartsWithColor3HiddenAndDitherSeedDisabled) {
    auto host = StartedHost();
    ExpectState(*host, kColor3, {false, true}, "after start");
    ExpectState(*host, kOpacity3, {false, true}, "after start");
    ExpectState(*host, kDitherSeed, {false, false}, "after start");
}

// ---------------------------------------------------------------------------
// A stream hidden by something else is shown again by the next update when
// its control should be visible.
// ---------------------------------------------------------------------------
struct HiddenBeforeCase {
    const char* label;
    // Index into the host's parameter store, not a stream handle.
    int position;
    const char* geometry;
    const char* blend;
};
void PrintTo(const HiddenBeforeCase& c, std::ostream* os) { *os << c.label; }

class HiddenBefore : public ::testing::TestWithParam<HiddenBeforeCase> {};

// The values already call for a visible control when it is hidden, and they don't change again. An
// update that touched streams only after a change of geometry or blend mode would leave it hidden
// and fail here.
TEST_P(HiddenBefore, IsShownAgain) {
    const HiddenBeforeCase c = GetParam();
    auto host = StartedHost();
    Set(*host, "Grid Geometry", c.geometry);
    Set(*host, "Blend Mode", c.blend);
    host->params().SetHidden(c.position, true);

    const CommandResult result = host->UpdateParamsUI();
    EXPECT_EQ(result.err, PF_Err_NONE) << c.label;
    // The error code alone wouldn't show a suite or handle left behind, so the report has to be
    // clean as well.
    EXPECT_TRUE(result.report.clean()) << c.label << ": " << result.report.ToString();
    EXPECT_FALSE(host->params().At(c.position).hidden) << c.label;
}

// "Dither Seed" appears with and without a dither mode because it should be visible in both. The
// other two appear only with Hex, since with other geometries hidden is their right state.
const HiddenBeforeCase kHiddenBeforeCases[] = {
    {"Dither Seed, not a dither mode", kDitherSeed, "Square", "None"},
    {"Dither Seed, Dither", kDitherSeed, "Hex", "Dither"},
    {"Color 3 with Hex", kColor3, "Hex", "Normal"},
    {"Opacity 3 with Hex", kOpacity3, "Hex", "Normal"},
};
INSTANTIATE_TEST_SUITE_P(Streams, HiddenBefore, ::testing::ValuesIn(kHiddenBeforeCases));

// ---------------------------------------------------------------------------
// The exact order of acquisitions, calls, releases and disposals, on a full
// host and on hosts that withhold one suite. The trace interleaves the basic
// suite's traffic, recorded by a pass-through basic suite, with the calls the
// host's UI suites saw.
// ---------------------------------------------------------------------------
struct SuiteTrace {
    Host* host = nullptr;
    // The host's own basic suite, which the traced functions forward to. Stays null on a host
    // without one, where they are never installed.
    const SPBasicSuite* inner = nullptr;
    std::vector<std::string> events;
    // Index of the first logged UI call not yet copied into `events`.
    std::size_t ui_calls_seen = 0;

    // Appends the UI calls logged since the last time. With 12 seen and 15 in the log, calls 12 to
    // 14 are added and the count becomes 15, so none is recorded twice.
    void CatchUp() {
        const std::vector<vexa::host::UICall> calls = vexa::host::UICalls(*host);
        for (; ui_calls_seen < calls.size(); ++ui_calls_seen) {
            events.push_back(calls[ui_calls_seen].ToString());
        }
    }
};
// The suite's entries are plain function pointers and can't carry state, so they find their trace
// here. It is set only while TracedUpdate sends, and the calls have to arrive on that same thread.
thread_local SuiteTrace* tl_trace = nullptr;

// Catching up first puts the UI calls made before this acquisition ahead of it in the trace.
SPErr TracedAcquire(const char* name, std::int32_t version, const void** suite) {
    tl_trace->CatchUp();
    // Forwarded before it is recorded, because the recorded text depends on whether the suite
    // came.
    const SPErr err = tl_trace->inner->AcquireSuite(name, version, suite);
    const bool came = suite != nullptr && *suite != nullptr;
    tl_trace->events.push_back("acquire " + std::string(name) + " v" + std::to_string(version) +
                               (came ? "" : " (missing)"));
    return err;
}

// Recorded before it is forwarded; the inner result goes back to the caller but isn't part of the
// trace.
SPErr TracedRelease(const char* name, std::int32_t version) {
    tl_trace->CatchUp();
    tl_trace->events.push_back("release " + std::string(name) + " v" + std::to_string(version));
    return tl_trace->inner->ReleaseSuite(name, version);
}

// Sends update-parameters-UI on the store's values through the tracing
// basic suite.
CommandResult TracedUpdate(Host& host, SuiteTrace& trace) {
    // A copy, so the host's own suite stays as it is and every entry but the two replaced below
    // still works. It lives on this stack frame and must not be used after Send returns.
    SPBasicSuite traced = *host.basic_suite();
    traced.AcquireSuite = &TracedAcquire;
    traced.ReleaseSuite = &TracedRelease;
    trace.host = &host;
    // Skips the calls made during setup, so the trace holds this update alone.
    trace.ui_calls_seen = vexa::host::UICalls(host).size();
    CommandRequest request;
    request.cmd = PF_Cmd_UPDATE_PARAMS_UI;
    request.adjust_in_data = [&](PF_InData& in) {
        // A host without a basic suite stays without one.
        if (in.pica_basicP == nullptr) return;
        // Has to be read before the pointer is replaced: taken afterwards, `inner` would be the
        // tracing suite and each traced call would call itself without end.
        trace.inner = in.pica_basicP;
        in.pica_basicP = &traced;
    };
    tl_trace = &trace;
    CommandResult result = host.Send(request);
    // Picks up UI calls made after the last acquire or release, which nothing else would record.
    trace.CatchUp();
    // The trace belongs to the caller, so the pointer must not outlive this call.
    tl_trace = nullptr;
    return result;
}

// These lists hold for Square with Dither only. Positions 15 and 16 end disabled and get 0x20;
// position 24 ends enabled and gets 0x0. The suite isn't released here: it is held until
// kCacheEnds.
const std::vector<std::string> kEnabledPass = {
    "acquire PF Param Utils Suite v3",
    "PF_UpdateParamUI 15 ui_flags=0x20 -> 0",
    "PF_UpdateParamUI 16 ui_flags=0x20 -> 0",
    "PF_UpdateParamUI 24 ui_flags=0x0 -> 0",
};
// The interface suite is needed only to get the effect handle and is released straight away.
const std::vector<std::string> kEffectHandedOut = {
    "acquire AEGP PF Interface Suite v1",
    "AEGP_GetNewEffectForEffect plugin=0 -> 0",
    "release AEGP PF Interface Suite v1",
};
// Each stream is disposed of before the next is fetched, so at most one is live. set=1 hides 15
// and 16, and set=0 shows 24.
const std::vector<std::string> kStreamsUpdated = {
    "AEGP_GetNewEffectStreamByIndex 15 plugin=0 -> 0",
    "AEGP_SetDynamicStreamFlag 15 flag=2 set=1 undoable=0 -> 0",
    "AEGP_DisposeStream 15 -> 0",
    "AEGP_GetNewEffectStreamByIndex 16 plugin=0 -> 0",
    "AEGP_SetDynamicStreamFlag 16 flag=2 set=1 undoable=0 -> 0",
    "AEGP_DisposeStream 16 -> 0",
    "AEGP_GetNewEffectStreamByIndex 24 plugin=0 -> 0",
    "AEGP_SetDynamicStreamFlag 24 flag=2 set=0 undoable=0 -> 0",
    "AEGP_DisposeStream 24 -> 0",
};
const std::vector<std::string> kEffectDisposed = {
    "acquire AEGP Effect Suite v5",
    "AEGP_DisposeEffect -> 0",
    "release AEGP Effect Suite v5",
};
// Comes last on every path where the suite was acquired.
const std::vector<std::string> kCacheEnds = {"release PF Param Utils Suite v3"};

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A marker that is no suite's name, so it can share the `withheld` field with real names.
constexpr char kBasicSuite[] = "(basic suite)";

struct WithheldCase {
    const char* label;
    const char* withheld;  // a suite name, kBasicSuite, or "" for none
    PF_Err err;
    // Whether the enabled layer reaches the Square-and-Dither state. It needs only the basic suite
    // and "PF Param Utils Suite".
    bool enabledChanges;
    // Whether the hidden layer reaches it; this also needs the interface, stream and dynamic
    // stream suites.
    bool hiddenChanges;
    bool effectHandleLeft;  // nothing can dispose it without "AEGP Effect Suite"
    std::vector<std::string> trace;
};
void PrintTo(const WithheldCase& c, std::ostream* os) { *os << c.label; }

class UpdateWithSuites : public ::testing::TestWithParam<WithheldCase> {};

TEST_P(UpdateWithSuites, AcquiresCallsReleasesInOrder) {
    const WithheldCase& c = GetParam();
    auto host = StartedHost();
    // Before: Hex with "Dither Seed" disabled and hidden by someone else.
    // The update then has to change all three controls in both layers.
    Set(*host, "Grid Geometry", "Hex");
    host->params().SetHidden(kDitherSeed, true);
    // Changes the stored value without sending a command, so the controls still stand as Hex left
    // them when the traced update begins.
    vexa::host::SetFromText(host->params(), "Grid Geometry", "Square");
    vexa::host::SetFromText(host->params(), "Blend Mode", "Dither");
    // Wrapping the marker in a string compares the text; two char pointers would compare
    // addresses.
    if (c.withheld == std::string(kBasicSuite)) {
        host->faults().withholdBasicSuite = true;
    } else if (*c.withheld != '\0') {
        // Withheld only now, because the start and the Set above need the suites for the state the
        // test begins from.
        host->suites().Withhold(c.withheld);
    }

    SuiteTrace trace;
    const CommandResult result = TracedUpdate(*host, trace);

    EXPECT_EQ(result.err, c.err) << c.label;
    // Fatal, because the loop below indexes `events` by the expected length.
    ASSERT_EQ(trace.events.size(), c.trace.size()) << c.label;
    for (std::size_t i = 0; i < c.trace.size(); ++i) {
        EXPECT_EQ(trace.events[i], c.trace[i]) << c.label << ", step " << i;
    }
    EXPECT_TRUE(result.report.stillAcquired.empty()) << c.label << ": " << result.report.ToString();
    EXPECT_TRUE(result.report.problems.empty()) << c.label << ": " << result.report.ToString();
    // The one item that may be left is the effect handle, when the suite that disposes of it is
    // withheld.
    EXPECT_EQ(result.report.stillCheckedOut.size(), c.effectHandleLeft ? 1u : 0u)
        << c.label << ": " << result.report.ToString();
    EXPECT_EQ(vexa::host::UIHandles(*host).live_streams(), 0) << c.label;

    // Each layer either moved from the Hex state to the Square-and-Dither
    // state or stayed where it was.
    ExpectState(*host, kColor3, {!c.enabledChanges, c.hiddenChanges}, c.label);
    ExpectState(*host, kOpacity3, {!c.enabledChanges, c.hiddenChanges}, c.label);
    ExpectState(*host, kDitherSeed, {c.enabledChanges, !c.hiddenChanges}, c.label);
}

// Only a missing basic suite or "PF Param Utils Suite" is an error. Without one of the others the
// update still succeeds and the enabled layer still moves. When just one of the two stream suites
// comes, it is released again and no stream is fetched.
INSTANTIATE_TEST_SUITE_P(
    Hosts, UpdateWithSuites,
    ::testing::Values(
        WithheldCase{
            "every suite", "", PF_Err_NONE, true, true, false,
            Join({kEnabledPass,
                  kEffectHandedOut,
                  {"acquire AEGP Stream Suite v11", "acquire AEGP Dynamic Stream Suite v5"},
                  kStreamsUpdated,
                  {"release AEGP Stream Suite v11", "release AEGP Dynamic Stream Suite v5"},
                  kEffectDisposed,
                  kCacheEnds})},
        WithheldCase{
            "no basic suite", kBasicSuite, PF_Err_BAD_CALLBACK_PARAM, false, false, false, {}},
        WithheldCase{"no PF Param Utils Suite",
                     kPFParamUtilsSuite,
                     PF_Err_BAD_CALLBACK_PARAM,
                     false,
                     false,
                     false,
                     {"acquire PF Param Utils Suite v3 (missing)"}},
        WithheldCase{
            "no AEGP PF Interface Suite", kAEGPPFInterfaceSuite, PF_Err_NONE, true, false, false,
            Join({kEnabledPass, {"acquire AEGP PF Interface Suite v1 (missing)"}, kCacheEnds})},
        WithheldCase{
            "no AEGP Stream Suite", kAEGPStreamSuite, PF_Err_NONE, true, false, false,
            Join({kEnabledPass,
                  kEffectHandedOut,
                  {"acquire AEGP Stream Suite v11 (missing)",
                   "acquire AEGP Dynamic Stream Suite v5", "release AEGP Dynamic Stream Suite v5"},
                  kEffectDisposed,
                  kCacheEnds})},
        WithheldCase{"no AEGP Dynamic Stream Suite", kAEGPDynamicStreamSuite, PF_Err_NONE, true,
                     false, false,
                     Join({kEnabledPass,
                           kEffectHandedOut,
                           {"acquire AEGP Stream Suite v11",
                            "acquire AEGP Dynamic Stream Suite v5 (missing)",
                            "release AEGP Stream Suite v11"},
                           kEffectDisposed,
                           kCacheEnds})},
        WithheldCase{
            "no AEGP Effect Suite", kAEGPEffectSuite, PF_Err_NONE, true, true, true,
            Join({kEnabledPass,
                  kEffectHandedOut,
                  {"acquire AEGP Stream Suite v11", "acquire AEGP Dynamic Stream Suite v5"},
                  kStreamsUpdated,
                  {"release AEGP Stream Suite v11", "release AEGP Dynamic Stream Suite v5",
                   "acquire AEGP Effect Suite v5 (missing)"},
                  kCacheEnds})}),
    [](const ::testing::TestParamInfo<WithheldCase>& info) {
        std::string name = info.param.label;
        for (char& c : name) {
            // The cast matters because isalnum is undefined for negative char values. "no basic
            // suite" becomes no_basic_suite.
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        }
        return name;
    });

// ---------------------------------------------------------------------------
// The parameter array the host passes is the host's: the update works on
// copies and leaves every definition, ui_flags included, as it came.
// ---------------------------------------------------------------------------
struct ArrayCase {
    const char* before;  // geometry the controls were last updated for
    const char* geometry;
    const char* blend;
};
void PrintTo(const ArrayCase& c, std::ostream* os) {
    *os << c.before << " to " << c.geometry << ", " << c.blend;
}

class ParameterArray : public ::testing::TestWithParam<ArrayCase> {};

TEST_P(ParameterArray, IsLeftUntouched) {
    const ArrayCase c = GetParam();
    const std::string label = std::string(c.before) + " to " + c.geometry + ", " + c.blend;
    auto host = StartedHost();
    Set(*host, "Grid Geometry", c.before);
    vexa::host::SetFromText(host->params(), "Grid Geometry", c.geometry);
    vexa::host::SetFromText(host->params(), "Blend Mode", c.blend);

    std::vector<PF_ParamDef> array = host->params().Snapshot();
    // A second copy to compare with, since the module is handed pointers into the first.
    const std::vector<PF_ParamDef> before = array;
    std::vector<PF_ParamDef*> pointers;
    // The pointers lead into `array`, which must not grow or be reassigned from here on.
    for (auto& def : array) pointers.push_back(&def);
    pointers.push_back(nullptr);

    CommandRequest request;
    request.cmd = PF_Cmd_UPDATE_PARAMS_UI;
    request.params = pointers.data();
    const CommandResult result = host->Send(request);
    ASSERT_EQ(result.err, PF_Err_NONE) << label;

    for (std::size_t i = 0; i < array.size(); ++i) {
        EXPECT_EQ(array[i].ui_flags, before[i].ui_flags) << label << ", position " << i;
        // Compares the whole definition byte by byte, so a change to any field counts; the check
        // above only names ui_flags apart.
        EXPECT_EQ(std::memcmp(&array[i], &before[i], sizeof(PF_ParamDef)), 0)
            << label << ", position " << i;
    }
    // The update did act, in the host's store rather than in the array.
    EXPECT_NE(host->params().At(kColor3).def.ui_flags, before[kColor3].ui_flags) << label;
}

// Each case has to cross between Hex and another geometry, or the flags of "Color 3" wouldn't
// change and the last check would fail.
INSTANTIATE_TEST_SUITE_P(Updates, ParameterArray,
                         ::testing::Values(ArrayCase{"Square", "Hex", "Dither"},
                                           ArrayCase{"Hex", "Diamond", "None"}));

}  // namespace
