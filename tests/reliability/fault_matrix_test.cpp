// The effect under every failure the stand-in host can stage, command by
// command: each suite withheld in turn, each add_param refused in turn, each
// checkout failing in turn, each of the module's allocations failing in turn,
// and host callbacks that throw. Whatever fails, the command must give back
// everything it took (suites at the version acquired, checkouts, UI handles,
// the pre-render data through its deleter) and answer the code the protocol
// gives for that failure.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "basic_suite.h"
#include "host_api.h"
#include "iterate_suites.h"
#include "module_allocations.h"
#include "reliability_support.h"
#include "suite_registry.h"

namespace reliability {
namespace {

using vexa::host::CommandResult;
using vexa::host::DepthName;
using vexa::host::kAllDepths;
using vexa::host::PreRenderOutcome;
using vexa::host::RenderClassic;
using vexa::host::RenderControlOf;
using vexa::host::RenderSmart;
using vexa::host::SmartPreRenderOnly;

constexpr int kSwapColorsPosition = 17;

enum class Command {
    kAbout,
    kGlobalSetup,
    kParamsSetup,
    kRender,
    kUserChangedParam,
    kUpdateParamsUI,
    kSmartPreRender,
    kSmartRender,
};

struct CommandInfo {
    Command command;
    const char* name;
    bool renders;  // runs at every pixel depth
};

constexpr CommandInfo kCommands[] = {
    {Command::kAbout, "about", false},
    {Command::kGlobalSetup, "global setup", false},
    {Command::kParamsSetup, "parameter setup", false},
    {Command::kRender, "render", true},
    {Command::kUserChangedParam, "user changed parameter (Swap Colors)", false},
    {Command::kUpdateParamsUI, "update parameters UI", false},
    {Command::kSmartPreRender, "smart pre-render", true},
    {Command::kSmartRender, "smart render", true},
};

std::vector<PixelDepth> DepthsFor(const CommandInfo& info) {
    if (info.renders) return {std::begin(kAllDepths), std::end(kAllDepths)};
    return {PixelDepth::k8};
}

// Two tiles, so the smart path makes and frees pre-render data twice.
constexpr A_long kTileSplit = 9;
const std::vector<PF_LRect> kTiles = {
    {0, 0, kLayerWidth, kTileSplit},
    {0, kTileSplit, kLayerWidth, kLayerHeight},
};

// A request partly outside the layer, for the pre-render alone.
constexpr PF_LRect kPreRenderRequest = {-3, 2, kLayerWidth + 5, kLayerHeight - 1};

struct Outcome {
    PF_Err err = PF_Err_NONE;
    std::vector<CommandReport> reports;
    int data_made = 0;
    int data_deleted = 0;
    World image;  // the frame, for the render commands
    std::string return_msg;
};

Outcome RunCommand(Host& host, Command command, const World& layer) {
    Outcome outcome;
    const auto take = [&outcome](const CommandResult& result) {
        outcome.err = result.err;
        outcome.reports.push_back(result.report);
        outcome.return_msg.assign(result.out.return_msg,
                                  strnlen(result.out.return_msg, sizeof result.out.return_msg));
    };
    switch (command) {
        case Command::kAbout:
            take(host.About());
            break;
        case Command::kGlobalSetup:
            take(host.GlobalSetup());
            break;
        case Command::kParamsSetup:
            take(host.ParamsSetup());
            break;
        case Command::kUserChangedParam:
            take(host.UserChangedParam(kSwapColorsPosition));
            break;
        case Command::kUpdateParamsUI:
            take(host.UpdateParamsUI());
            break;
        case Command::kRender: {
            RenderOutcome render = RenderClassic(host, Job(layer));
            outcome.err = render.err;
            outcome.reports = render.reports;
            outcome.image = std::move(render.image);
            break;
        }
        case Command::kSmartPreRender: {
            const PreRenderOutcome pre = SmartPreRenderOnly(host, Job(layer), kPreRenderRequest);
            outcome.err = pre.err;
            outcome.reports.push_back(pre.report);
            // The host frees what was made through the effect's deleter.
            outcome.data_made = outcome.data_deleted = pre.madePreRenderData ? 1 : 0;
            break;
        }
        case Command::kSmartRender: {
            RenderJob job = Job(layer);
            job.requests = kTiles;
            RenderOutcome render = RenderSmart(host, job);
            outcome.err = render.err;
            outcome.reports = render.reports;
            outcome.data_made = render.preRenderDataMade;
            outcome.data_deleted = render.preRenderDataDeleted;
            outcome.image = std::move(render.image);
            break;
        }
    }
    return outcome;
}

// What every command must leave behind, whatever went wrong.
void ExpectNothingLeftBehind(Host& host, const Outcome& outcome, const std::string& label) {
    ExpectReportsClean(outcome.reports, label);
    ExpectSuitesBalanced(host, label);
    EXPECT_EQ(outcome.data_made, outcome.data_deleted)
        << label << ": pre-render data made " << outcome.data_made << " times, deleted "
        << outcome.data_deleted << " times";
}

std::string Label(const CommandInfo& info, PixelDepth depth, const std::string& fault) {
    std::string label = info.name;
    if (info.renders) label += std::string(" at ") + DepthName(depth);
    return label + ", " + fault;
}

// ---------------------------------------------------------------------------
// Suites withheld
// ---------------------------------------------------------------------------

struct Withholding {
    bool basic;      // the input record carries no basic suite
    SuiteRef suite;  // else this suite is refused
    std::string name() const {
        return basic ? std::string("no basic suite") : SuiteName(suite) + " withheld";
    }
    bool Is(const SuiteRef& other) const {
        return !basic && std::string(suite.name) == other.name && suite.version == other.version;
    }
};

std::vector<Withholding> EveryWithholding() {
    std::vector<Withholding> all = {{true, {nullptr, 0}}};
    for (const SuiteRef& suite : kHostSuites) all.push_back({false, suite});
    return all;
}

// The suites each command cannot do without: withholding one of them (or
// the basic suite they come through) fails the command with 516. Every other
// suite is optional or unused, and the command succeeds without it.
PF_Err ExpectedWithout(Command command, const Withholding& w, PixelDepth depth) {
    switch (command) {
        case Command::kAbout:
            return w.basic || w.Is({kPFANSISuite, kPFANSISuiteVersion1}) ? PF_Err_BAD_CALLBACK_PARAM
                                                                         : PF_Err_NONE;
        case Command::kUpdateParamsUI:
            return w.basic || w.Is({kPFParamUtilsSuite, kPFParamUtilsSuiteVersion3})
                       ? PF_Err_BAD_CALLBACK_PARAM
                       : PF_Err_NONE;
        case Command::kRender:
        case Command::kSmartRender:
            return w.basic || w.Is(IterateSuiteFor(depth)) ? PF_Err_BAD_CALLBACK_PARAM
                                                           : PF_Err_NONE;
        default:
            return PF_Err_NONE;
    }
}

TEST(SuiteFaults, EveryCommandWithEachSuiteWithheldInTurn) {
    for (const CommandInfo& info : kCommands) {
        for (PixelDepth depth : DepthsFor(info)) {
            for (const Withholding& w : EveryWithholding()) {
                // Without the world suite the effect takes the 8-bit path,
                // which only fits an 8-bit world; deeper worlds always come
                // with the suite that tells their format.
                if (w.Is({kPFWorldSuite, kPFWorldSuiteVersion2}) && depth != PixelDepth::k8) {
                    continue;
                }
                const std::string label = Label(info, depth, w.name());
                auto host = StartedHost();
                ApplyScene(*host);
                const World layer = PatternLayer(kLayerWidth, kLayerHeight, depth);
                if (w.basic) {
                    host->faults().withholdBasicSuite = true;
                } else {
                    host->suites().Withhold(w.suite.name, w.suite.version);
                }
                const Outcome outcome = RunCommand(*host, info.command, layer);
                const PF_Err expected = ExpectedWithout(info.command, w, depth);
                EXPECT_EQ(outcome.err, expected) << label;
                if (info.command == Command::kUpdateParamsUI &&
                    w.Is({kAEGPEffectSuite, kAEGPEffectSuiteVersion5})) {
                    // The effect handle can only be given back through the
                    // suite that is missing: a host that hands out handles
                    // without it keeps the one handle, and nothing else.
                    ASSERT_EQ(outcome.reports.size(), 1u) << label;
                    const CommandReport& report = outcome.reports[0];
                    EXPECT_TRUE(report.stillAcquired.empty()) << label;
                    EXPECT_TRUE(report.problems.empty()) << label;
                    EXPECT_EQ(report.stillCheckedOut.size(), 1u) << label;
                    EXPECT_EQ(vexa::host::UIHandles(*host).live_effects(), 1) << label;
                    EXPECT_EQ(vexa::host::UIHandles(*host).live_streams(), 0) << label;
                } else {
                    ExpectNothingLeftBehind(*host, outcome, label);
                }

                // What a failed command must not have done, and what a
                // successful one must have.
                if (info.command == Command::kAbout) {
                    EXPECT_EQ(outcome.return_msg.empty(), expected != PF_Err_NONE) << label;
                }
                if (info.command == Command::kRender) {
                    const auto sentinels = outcome.image.CountSentinels();
                    const auto pixels = std::int64_t{kLayerWidth} * kLayerHeight;
                    EXPECT_EQ(sentinels, expected == PF_Err_NONE ? 0 : pixels)
                        << label << ": pixels left unwritten";
                }
                if (info.command == Command::kSmartRender) {
                    EXPECT_EQ(AllZero(outcome.image), expected != PF_Err_NONE)
                        << label << ": a failed frame pastes nothing, a good one shows";
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------
// add_param refused
// ---------------------------------------------------------------------------

TEST(AddParamFaults, EachRegistrationRefusedInTurn) {
    // A refusal of one of these ends the setup at once; a refusal of any
    // other position is remembered, and the setup goes on with only these.
    const std::set<int> stops = {2, 3, 4, 6, 7, 8, 11, 12, 13, 14, 15, 16, 17, 18, 20, 24};
    constexpr int kRegistered = 25;
    for (int position = 1; position <= kRegistered; ++position) {
        const bool stop = stops.count(position) != 0;
        const std::string label = "add_param refused at position " + std::to_string(position) +
                                  (stop ? " (ends the setup)" : " (setup goes on)");
        auto host = LoadedHost();
        ASSERT_EQ(host->GlobalSetup().err, PF_Err_NONE);
        const PF_Err code = 1000 + position;
        host->faults().failAddParamAt[position] = code;

        const CommandResult result = host->ParamsSetup();
        EXPECT_EQ(result.err, code) << label;
        EXPECT_TRUE(result.report.clean()) << label << ":\n" << result.report.ToString();
        ExpectSuitesBalanced(*host, label);

        std::size_t calls = static_cast<std::size_t>(position);
        if (!stop) {
            for (int later : stops) calls += later > position ? 1 : 0;
        }
        EXPECT_EQ(host->add_param_log().size(), calls) << label;
        EXPECT_EQ(host->num_params(), stop ? 0 : 26) << label;
    }
}

// ---------------------------------------------------------------------------
// Checkouts failing
// ---------------------------------------------------------------------------

// The positions whose values the render settings are built from.
const std::set<int> kSettingsPositions = {2,  3,  4,  5,  6,  7,  8,  11, 12,
                                          13, 14, 15, 16, 18, 19, 20, 23, 24};

enum class Expect {
    kAsNormal,          // the same frame as without the fault
    kTransparentInput,  // the frame of a fully transparent layer
    kNothing,           // nothing rendered or pasted
};

struct CheckoutFault {
    std::string what;
    std::function<void(Host&)> inject;
    PF_Err expected;
    Expect image;
};

std::vector<CheckoutFault> EveryCheckoutFault(Host& host) {
    constexpr PF_Err kCode = 7;
    std::vector<CheckoutFault> faults = {
        {"checkout_layer fails in the pre-render",
         [](Host& h) { RenderControlOf(h).failCheckoutLayer = kCode; }, PF_Err_NONE,
         Expect::kTransparentInput},
        {"checkout_layer_pixels fails",
         [](Host& h) { RenderControlOf(h).failCheckoutLayerPixels = kCode; }, PF_Err_NONE,
         Expect::kTransparentInput},
        {"checkout_output fails", [](Host& h) { RenderControlOf(h).failCheckoutOutput = kCode; },
         kCode, Expect::kNothing},
        {"checkout_output answers no world",
         [](Host& h) { RenderControlOf(h).outputWithoutWorld = true; }, PF_Err_NONE,
         Expect::kNothing},
    };
    for (int position = 1; position < host.params().size(); ++position) {
        const bool needed = kSettingsPositions.count(position) != 0;
        const PF_Err code = 100 + position;
        faults.push_back(
            {"checkout_param of position " + std::to_string(position) + " \"" +
                 host.params().At(position).name() + "\" fails",
             [position, code](Host& h) { h.faults().failCheckoutParam[position] = code; },
             needed ? code : PF_Err_NONE, needed ? Expect::kNothing : Expect::kAsNormal});
    }
    return faults;
}

TEST(CheckoutFaults, EachCheckoutOfTheSmartPathFailsInTurn) {
    auto probe = StartedHost();
    const std::vector<CheckoutFault> faults = EveryCheckoutFault(*probe);
    for (PixelDepth depth : kAllDepths) {
        for (const CheckoutFault& fault : faults) {
            const std::string label = fault.what + " at " + DepthName(depth);
            auto host = StartedHost();
            ApplyScene(*host);
            const World layer = PatternLayer(kLayerWidth, kLayerHeight, depth);
            const World transparent(kLayerWidth, kLayerHeight, depth);
            const Outcome normal = RunCommand(*host, Command::kSmartRender, layer);
            const Outcome clear = RunCommand(*host, Command::kSmartRender, transparent);
            ASSERT_EQ(normal.err, PF_Err_NONE) << label;
            ASSERT_EQ(clear.err, PF_Err_NONE) << label;

            fault.inject(*host);
            const Outcome outcome = RunCommand(*host, Command::kSmartRender, layer);
            EXPECT_EQ(outcome.err, fault.expected) << label;
            ExpectNothingLeftBehind(*host, outcome, label);
            switch (fault.image) {
                case Expect::kAsNormal:
                    ExpectSameImage(outcome.image, normal.image, label);
                    break;
                case Expect::kTransparentInput:
                    ExpectSameImage(outcome.image, clear.image, label);
                    break;
                case Expect::kNothing:
                    EXPECT_TRUE(AllZero(outcome.image)) << label << ": something was rendered";
                    break;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Allocations failing
// ---------------------------------------------------------------------------

// How many allocations each command makes in the module: the classic render
// its settings and its record per output row; the pre-render its data; the
// smart render, per tile, the pre-render data, the settings and the record
// per row. Nothing else allocates.
constexpr int kSmartAllocationsPerTile = 3;

int AllocationsOf(Command command) {
    switch (command) {
        case Command::kRender:
            return 2;
        case Command::kSmartPreRender:
            return 1;
        case Command::kSmartRender:
            return kSmartAllocationsPerTile * static_cast<int>(kTiles.size());
        default:
            return 0;
    }
}

// Whether the n-th allocation of the smart render is a pre-render's (else
// one of the smart render's own).
bool PreRenderAllocation(int n) { return (n - 1) % kSmartAllocationsPerTile == 0; }

// The frame of the two-tile smart render when its n-th allocation fails. The
// pre-render's: that tile keeps no pre-render data and renders as if the
// layer were transparent. The smart render's: it fails with 512 for that
// tile, and the frame stops there.
World ExpectedSmartFrame(int n, const World& normal, const World& clear) {
    const std::size_t tile = static_cast<std::size_t>((n - 1) / kSmartAllocationsPerTile);
    if (PreRenderAllocation(n)) {
        World frame = normal.Copy();
        frame.Paste(clear.Copy(kTiles[tile]), kTiles[tile].left, kTiles[tile].top);
        return frame;
    }
    World frame(normal.width(), normal.height(), normal.depth());
    for (std::size_t done = 0; done < tile; ++done) {
        frame.Paste(normal.Copy(kTiles[done]), kTiles[done].left, kTiles[done].top);
    }
    return frame;
}

// A started host whose module's allocations are watched. Each host loads
// the module afresh, and a module loaded again may be mapped elsewhere (it
// is, under AddressSanitizer), so its place is looked up every time.
std::unique_ptr<Host> WatchedHost() {
    auto host = StartedHost();
    EXPECT_TRUE(WatchModule(TESSEL_MODULE_PATH)) << "the module is not mapped";
    return host;
}

TEST(AllocationFaults, EachAllocationOfEachCommandFailsInTurn) {
    for (const CommandInfo& info : kCommands) {
        for (PixelDepth depth : DepthsFor(info)) {
            const World layer = PatternLayer(kLayerWidth, kLayerHeight, depth);
            const World transparent(kLayerWidth, kLayerHeight, depth);
            Outcome normal;
            Outcome clear;
            {
                auto host = WatchedHost();
                ApplyScene(*host);
                clear = RunCommand(*host, info.command, transparent);
                ModuleAllocationFault counting(0);
                normal = RunCommand(*host, info.command, layer);
                EXPECT_EQ(counting.seen(), AllocationsOf(info.command))
                    << Label(info, depth, "allocations counted");
            }
            for (int n = 1; n <= AllocationsOf(info.command); ++n) {
                const std::string label =
                    Label(info, depth, "allocation " + std::to_string(n) + " fails");
                auto host = WatchedHost();
                ApplyScene(*host);
                Outcome outcome;
                {
                    ModuleAllocationFault fault(n);
                    outcome = RunCommand(*host, info.command, layer);
                    EXPECT_TRUE(fault.failed()) << label;
                }
                ExpectNothingLeftBehind(*host, outcome, label);
                switch (info.command) {
                    case Command::kRender:
                        // The project's choice where the protocol leaves it
                        // open: out of memory, and nothing written.
                        EXPECT_EQ(outcome.err, PF_Err_OUT_OF_MEMORY) << label;
                        EXPECT_EQ(outcome.image.CountSentinels(),
                                  std::int64_t{kLayerWidth} * kLayerHeight)
                            << label;
                        break;
                    case Command::kSmartPreRender:
                        EXPECT_EQ(outcome.err, PF_Err_NONE) << label;
                        EXPECT_EQ(outcome.data_made, 0) << label;
                        break;
                    case Command::kSmartRender:
                        EXPECT_EQ(outcome.err, PreRenderAllocation(n)
                                                   ? PF_Err_NONE
                                                   : PF_Err_INTERNAL_STRUCT_DAMAGED)
                            << label;
                        ExpectSameImage(outcome.image,
                                        ExpectedSmartFrame(n, normal.image, clear.image), label);
                        break;
                    default:
                        break;
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Host callbacks that throw
// ---------------------------------------------------------------------------

// A host's callbacks are C functions and should never throw, but a C++ host
// may let an exception slip. The effect's guards must stop it at the entry
// point: an integer passes as the command's code, anything else becomes 512,
// and the command still gives back what it holds while the exception passes.
bool g_throw_integer = false;
constexpr PF_Err kThrownCode = 77;

[[noreturn]] void ThrowFromHost() {
    if (g_throw_integer) throw PF_Err{kThrownCode};
    throw std::runtime_error("a host callback failed");
}

int ThrowingSprintf(A_char*, const A_char*, ...) { ThrowFromHost(); }
PF_Err ThrowingUpdateParamUI(PF_ProgPtr, PF_ParamIndex, const PF_ParamDef*) { ThrowFromHost(); }
template <typename Pixel>
PF_Err ThrowingIterate(PF_InData*, A_long, A_long, PF_EffectWorld*, const PF_Rect*, void*,
                       PF_Err (*)(void*, A_long, A_long, Pixel*, Pixel*), PF_EffectWorld*) {
    ThrowFromHost();
}
PF_Err ThrowingCheckoutLayer(PF_ProgPtr, PF_ParamIndex, A_long, const PF_RenderRequest*, A_long,
                             A_long, A_u_long, PF_CheckoutResult*) {
    ThrowFromHost();
}

const PF_ANSICallbacksSuite1 kThrowingAnsi = vexa::host::Replacing(
    *vexa::host::AnsiSuite(), &PF_ANSICallbacksSuite1::sprintf, &ThrowingSprintf);
const PF_ParamUtilsSuite3 kThrowingParamUtils = vexa::host::Replacing(
    PF_ParamUtilsSuite3{}, &PF_ParamUtilsSuite3::PF_UpdateParamUI, &ThrowingUpdateParamUI);
const PF_Iterate8Suite2 kThrowingIterate8 = vexa::host::Replacing(
    *vexa::host::Iterate8Suite(), &PF_Iterate8Suite2::iterate, &ThrowingIterate<PF_Pixel>);

// The pre-render with a checkout_layer of the test's own and the input
// record as `adjust` leaves it; `output` gets what the effect answered.
Outcome SendOwnPreRender(Host& host, decltype(PF_PreRenderCallbacks::checkout_layer) checkout,
                         const std::function<void(PF_InData&)>& adjust = {},
                         PF_PreRenderOutput* answered = nullptr) {
    PF_PreRenderInput input{};
    input.output_request.rect = PF_LRect{0, 0, kLayerWidth, kLayerHeight};
    input.bitdepth = 8;
    PF_PreRenderOutput output{};
    PF_PreRenderCallbacks callbacks{};
    callbacks.checkout_layer = checkout;
    PF_PreRenderExtra extra{&input, &output, &callbacks};
    vexa::host::CommandRequest request;
    request.cmd = PF_Cmd_SMART_PRE_RENDER;
    request.extra = &extra;
    request.adjust_in_data = adjust;
    const CommandResult result = host.Send(request);
    if (answered != nullptr) *answered = output;
    Outcome outcome;
    outcome.err = result.err;
    outcome.reports.push_back(result.report);
    if (output.pre_render_data != nullptr) {
        ++outcome.data_made;
        if (output.delete_pre_render_data_func != nullptr) {
            output.delete_pre_render_data_func(output.pre_render_data);
            ++outcome.data_deleted;
        }
    }
    return outcome;
}

TEST(ThrowingHost, GuardsTurnWhatIsThrownIntoTheCommandsCode) {
    struct Case {
        const char* what;
        std::function<void(Host&)> install;
        std::function<Outcome(Host&, const World&)> run;
    };
    const Case cases[] = {
        {"about: sprintf throws",
         [](Host& h) { h.suites().Provide(kPFANSISuite, kPFANSISuiteVersion1, &kThrowingAnsi); },
         [](Host& h, const World& layer) { return RunCommand(h, Command::kAbout, layer); }},
        {"update parameters UI: PF_UpdateParamUI throws",
         [](Host& h) {
             h.suites().Provide(kPFParamUtilsSuite, kPFParamUtilsSuiteVersion3,
                                &kThrowingParamUtils);
         },
         [](Host& h, const World& layer) {
             return RunCommand(h, Command::kUpdateParamsUI, layer);
         }},
        {"render: the iterate throws",
         [](Host& h) {
             h.suites().Provide(kPFIterate8Suite, kPFIterate8SuiteVersion2, &kThrowingIterate8);
         },
         [](Host& h, const World& layer) { return RunCommand(h, Command::kRender, layer); }},
        {"smart render: the iterate throws",
         [](Host& h) {
             h.suites().Provide(kPFIterate8Suite, kPFIterate8SuiteVersion2, &kThrowingIterate8);
         },
         [](Host& h, const World& layer) { return RunCommand(h, Command::kSmartRender, layer); }},
        {"smart pre-render: checkout_layer throws", [](Host&) {},
         [](Host& h, const World&) { return SendOwnPreRender(h, &ThrowingCheckoutLayer); }},
    };
    for (const Case& c : cases) {
        for (bool integer : {true, false}) {
            const std::string label =
                std::string(c.what) + (integer ? " an integer" : " a std::runtime_error");
            auto host = StartedHost();
            ApplyScene(*host);
            const World layer = PatternLayer(kLayerWidth, kLayerHeight, PixelDepth::k8);
            c.install(*host);
            g_throw_integer = integer;
            const Outcome outcome = c.run(*host, layer);
            EXPECT_EQ(outcome.err, integer ? kThrownCode : PF_Err_INTERNAL_STRUCT_DAMAGED) << label;
            ExpectNothingLeftBehind(*host, outcome, label);
        }
    }
}

// ---------------------------------------------------------------------------
// Absurd values in the input record
// ---------------------------------------------------------------------------

PF_Err AcceptingCheckoutLayer(PF_ProgPtr, PF_ParamIndex, A_long, const PF_RenderRequest* req,
                              A_long, A_long, A_u_long, PF_CheckoutResult* result) {
    *result = PF_CheckoutResult{};
    result->result_rect = req->rect;
    return PF_Err_NONE;
}

// No host sends these, but the pre-render's size arithmetic must not turn
// them into an out-of-range conversion: the layer is at least 1 pixel and at
// most the largest 32-bit size on each side.
TEST(AbsurdHostValues, PreRenderLayerSizeStaysInRange) {
    constexpr A_long kMax = std::numeric_limits<A_long>::max();
    constexpr A_long kMin = std::numeric_limits<A_long>::min();
    struct Case {
        const char* what;
        A_long size;
        PF_RationalScale factor;
        A_long expected;
    };
    const Case cases[] = {
        {"negative numerator", 1920, {-1, 2}, 1},
        {"most negative numerator", kMax, {kMin, 1}, 1},
        {"negative layer size", -5000000, {1, 1}, 1},
        {"most negative layer size", kMin, {kMax, 1}, 1},
        {"zero numerator", 640, {0, 1}, 1},
        {"largest upsampling", kMax, {kMax, 1}, kMax},
        {"zero denominator", 7, {3, 0}, 21},
        {"largest denominator", 640, {1, 0xFFFFFFFFu}, 1},
    };
    for (const Case& c : cases) {
        auto host = StartedHost();
        PF_PreRenderOutput output{};
        const Outcome outcome = SendOwnPreRender(
            *host, &AcceptingCheckoutLayer,
            [&c](PF_InData& in) {
                in.width = c.size;
                in.height = c.size;
                in.downsample_x = c.factor;
                in.downsample_y = c.factor;
            },
            &output);
        EXPECT_EQ(outcome.err, PF_Err_NONE) << c.what;
        ExpectNothingLeftBehind(*host, outcome, c.what);
        EXPECT_EQ(output.max_result_rect.right, c.expected) << c.what;
        EXPECT_EQ(output.max_result_rect.bottom, c.expected) << c.what;
    }
}

}  // namespace
}  // namespace reliability
