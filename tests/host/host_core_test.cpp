// The stand-in host on its own: its suites and input record on the host's
// layout, the ANSI suite's bound, the parameter store, suites outside a
// command, module loading errors, and the reports it makes of a module that
// misbehaves.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "basic_suite.h"
#include "control_values.h"
#include "host.h"
#include "world_suite.h"

namespace {

using vexa::host::CommandRequest;
using vexa::host::CommandResult;
using vexa::host::Host;
using vexa::host::HostError;
using vexa::host::ParamStore;

TEST(AnsiSuite, SprintfNeverWritesPastTheReturnMessage) {
    struct Case {
        std::size_t length;
        A_long expected_result;
    };
    const Case cases[] = {{0, 0}, {10, 10}, {255, 255}, {256, 255}, {1000, 255}};
    for (const Case& c : cases) {
        char buffer[PF_MAX_EFFECT_MSG_LEN + 1 + 64];
        std::memset(buffer, '#', sizeof buffer);
        const std::string text(c.length, 'x');
        const A_long result = vexa::host::AnsiSuite()->sprintf(buffer, "%s", text.c_str());
        const std::size_t written = c.length < 255 ? c.length : 255;
        EXPECT_EQ(result, c.expected_result) << c.length << " characters";
        EXPECT_EQ(std::strlen(buffer), written) << c.length << " characters";
        for (std::size_t i = PF_MAX_EFFECT_MSG_LEN + 1; i < sizeof buffer; ++i) {
            ASSERT_EQ(buffer[i], '#') << c.length << " characters: byte " << i << " overwritten";
        }
    }
}

// The effect finds a function at its offset only if every slot before it is
// there, so each suite the host serves has every slot of the host's layout
// filled; a slot this host does not serve answers an error and shows in the
// command's report, instead of being a null pointer to jump through.
TEST(HostSuites, EverySlotIsFilledAndAnUnservedOneAnswersAnError) {
    struct Case {
        const char* name;
        std::int32_t version;
        std::size_t size;
    };
    const Case cases[] = {
        {kPFANSISuite, kPFANSISuiteVersion1, sizeof(PF_ANSICallbacksSuite1)},
        {kPFWorldSuite, kPFWorldSuiteVersion2, sizeof(PF_WorldSuite2)},
        {kPFIterate8Suite, kPFIterate8SuiteVersion2, sizeof(PF_Iterate8Suite2)},
        {kPFIterate16Suite, kPFIterate16SuiteVersion2, sizeof(PF_iterate16Suite2)},
        {kPFIterateFloatSuite, kPFIterateFloatSuiteVersion1, sizeof(PF_iterateFloatSuite1)},
        {kPFParamUtilsSuite, kPFParamUtilsSuiteVersion3, sizeof(PF_ParamUtilsSuite3)},
        {kAEGPPFInterfaceSuite, kAEGPPFInterfaceSuiteVersion1, sizeof(AEGP_PFInterfaceSuite1)},
        {kAEGPStreamSuite, kAEGPStreamSuiteVersion6, sizeof(AEGP_StreamSuite6)},
        {kAEGPDynamicStreamSuite, kAEGPDynamicStreamSuiteVersion4,
         sizeof(AEGP_DynamicStreamSuite4)},
        {kAEGPEffectSuite, kAEGPEffectSuiteVersion5, sizeof(AEGP_EffectSuite4)},
    };
    const auto null_slots = [](const void* table, std::size_t size) {
        std::vector<std::uintptr_t> slots(size / sizeof(std::uintptr_t));
        std::memcpy(slots.data(), table, slots.size() * sizeof(std::uintptr_t));
        std::string nulls;
        for (std::size_t i = 0; i < slots.size(); ++i) {
            if (slots[i] == 0) nulls += " " + std::to_string(i);
        }
        return nulls;
    };
    Host host;
    vexa::host::CommandContext context(host, PF_Cmd_ABOUT);
    vexa::host::ContextScope scope(&context);
    for (const Case& c : cases) {
        const void* table = nullptr;
        ASSERT_EQ(host.suites().Acquire(context, c.name, c.version, &table), kSPNoError) << c.name;
        EXPECT_EQ(null_slots(table, c.size), "") << c.name << ": null slots";
        host.suites().Release(context, c.name, c.version);
    }
    EXPECT_TRUE(context.Report().clean()) << context.Report().ToString();

    EXPECT_EQ(null_slots(host.basic_suite(), sizeof(SPBasicSuite)), "")
        << "basic suite: null slots";
    const PF_InData in = host.MakeInData(context);
    EXPECT_EQ(null_slots(&in.inter, offsetof(PF_InteractCallbacks, reserved_str)), "")
        << "interaction callbacks: null slots";

    // Unserved slots of three kinds of block, each answering its own way.
    PF_EffectWorld world{};
    EXPECT_EQ(vexa::host::WorldSuite()->PF_NewWorld(context.effect_ref(), 1, 1, 0,
                                                    PF_PixelFormat_ARGB32, &world),
              PF_Err_INVALID_CALLBACK);
    EXPECT_EQ(host.basic_suite()->AllocateBlock(16, nullptr), kSPUnimplementedError);
    EXPECT_EQ(in.inter.abort(context.effect_ref()), PF_Err_INVALID_CALLBACK);
    const std::vector<std::string> problems = context.Report().problems;
    ASSERT_EQ(problems.size(), 3u) << context.Report().ToString();
    EXPECT_NE(problems[0].find("PF World Suite"), std::string::npos) << problems[0];
    EXPECT_NE(problems[1].find("basic suite"), std::string::npos) << problems[1];
    EXPECT_NE(problems[2].find("interaction callbacks"), std::string::npos) << problems[2];
}

// The input record as the host fills it: the protocol version whose layouts
// the host speaks, and the members an effect may read.
TEST(HostInData, StatesTheProtocolVersionAndTheLayer) {
    vexa::host::HostOptions options;
    options.layerWidth = 300;
    options.layerHeight = 200;
    Host host(options);
    vexa::host::CommandContext context(host, PF_Cmd_ABOUT);
    const PF_InData in = host.MakeInData(context);
    EXPECT_EQ(in.version.major, 13);
    EXPECT_EQ(in.version.minor, 28);
    EXPECT_EQ(in.quality, PF_Quality_HI);
    EXPECT_EQ(in.field, PF_Field_FRAME);
    EXPECT_EQ(in.effect_ref, context.effect_ref());
    EXPECT_EQ(in.pica_basicP, host.basic_suite());
    EXPECT_EQ(in.utils, nullptr) << "the effect calls no utility callback";
    EXPECT_EQ(in.width, 300);
    EXPECT_EQ(in.height, 200);
    EXPECT_EQ(in.extent_hint.right, 300);
    EXPECT_EQ(in.extent_hint.bottom, 200);
    EXPECT_EQ(in.time_step, options.timeStep);
    EXPECT_EQ(in.local_time_step, options.timeStep);
    EXPECT_EQ(in.time_scale, static_cast<A_u_long>(options.timeScale));
}

TEST(BasicSuite, OutsideACommandServesNothing) {
    Host host;
    const void* suite = &host;
    EXPECT_NE(host.basic_suite()->AcquireSuite(kPFANSISuite, 1, &suite), 0);
    EXPECT_EQ(suite, nullptr);
    EXPECT_NE(host.basic_suite()->ReleaseSuite(kPFANSISuite, 1), 0);
}

// A store with one parameter of each settable type. Safe to call from any
// thread: a failure is counted, not asserted.
int Fill(ParamStore& store) {
    int refused = 0;
    PF_ParamDef def{};
    const auto add = [&](PF_ParamType type, const char* name, A_long id) {
        def.param_type = type;
        std::strcpy(def.name, name);
        def.uu.id = id;
        if (store.Add(def, 200, 100).err != PF_Err_NONE) ++refused;
        def = PF_ParamDef{};
    };
    def.u.fs_d.valid_min = 0;
    def.u.fs_d.valid_max = 100;
    add(PF_Param_FLOAT_SLIDER, "Amount", 1);
    def.u.sd.valid_min = 0;
    def.u.sd.valid_max = 10;
    add(PF_Param_SLIDER, "Count", 2);
    def.u.pd.num_choices = 3;
    def.u.pd.u.namesptr = "Alpha|(-|Beta";
    def.u.pd.value = 1;
    add(PF_Param_POPUP, "Mode", 3);
    add(PF_Param_CHECKBOX, "Enabled", 4);
    def.u.cd.value = PF_Pixel{255, 1, 2, 3};
    add(PF_Param_COLOR, "Tint", 5);
    def.u.td.x_value = 25 << 16;  // per cent
    def.u.td.y_value = 50 << 16;
    add(PF_Param_POINT, "Where", 6);
    add(PF_Param_ANGLE, "Turn", 7);
    add(PF_Param_GROUP_START, "Group", 8);
    return refused;
}

TEST(ParamStore, PointsArriveInPerCentAndAreKeptInPixels) {
    ParamStore store;
    ASSERT_EQ(Fill(store), 0);
    const auto where = store.At(store.Find("Where"));
    EXPECT_EQ(where.def.u.td.x_value, 50 << 16);  // 25 % of 200
    EXPECT_EQ(where.def.u.td.y_value, 50 << 16);  // 50 % of 100
}

TEST(ParamStore, RefusesUnknownTypesAndDuplicateIds) {
    ParamStore store;
    PF_ParamDef def{};
    def.param_type = PF_Param_CUSTOM;
    EXPECT_EQ(store.Add(def, 10, 10).err, PF_Err_UNRECOGNIZED_PARAM_TYPE);
    def.param_type = PF_Param_CHECKBOX;
    def.uu.id = 5;
    EXPECT_EQ(store.Add(def, 10, 10).err, PF_Err_NONE);
    EXPECT_EQ(store.Add(def, 10, 10).err, PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(store.size(), 2);
}

TEST(ParamStore, NameFieldWithoutTerminatorIsCutNotOverrun) {
    ParamStore store;
    PF_ParamDef def{};
    def.param_type = PF_Param_CHECKBOX;
    std::memset(def.name, 'n', sizeof def.name);
    ASSERT_EQ(store.Add(def, 10, 10).err, PF_Err_NONE);
    EXPECT_EQ(store.At(1).name(), std::string(31, 'n'));
}

// A host may be used from several threads, so its store may be set from
// text, reset by a parameter setup and read, all at once. Each change is one
// step under the lock: no setter writes into an entry a reset has freed, and
// readers see each value whole. The ThreadSanitizer stage runs this.
TEST(ConcurrentParamStore, SettersResetsAndReadersRunTogether) {
    constexpr int kRounds = 2000;
    ParamStore store;
    ASSERT_EQ(Fill(store), 0);
    std::atomic<int> refused{0};
    std::atomic<int> torn{0};
    std::atomic<bool> stop{false};

    const auto set = [&](const char* name, const char* a, const char* b) {
        for (int i = 0; i < kRounds; ++i) {
            try {
                vexa::host::SetFromText(store, name, i % 2 ? a : b);
            } catch (const HostError&) {
                ++refused;  // the control is gone for a moment while a reset refills
            }
        }
    };
    std::vector<std::thread> threads;
    threads.emplace_back(set, "Tint", "10,20,30", "#405060");
    threads.emplace_back(set, "Where", "1,2", "-7,-9");
    threads.emplace_back(set, "Amount", "12.5", "75");
    threads.emplace_back([&] {
        for (int i = 0; i < kRounds / 4; ++i) {
            store.Reset();
            refused += Fill(store);
        }
    });
    std::thread reader([&] {
        while (!stop) {
            for (const PF_ParamDef& def : store.Snapshot()) {
                if (def.param_type == PF_Param_COLOR && def.u.cd.value.alpha != 255) ++torn;
                if (def.param_type == PF_Param_POINT) {
                    const A_long x = def.u.td.x_value >> 16;
                    const A_long y = def.u.td.y_value >> 16;
                    const bool whole = (x == 1 && y == 2) || (x == -7 && y == -9) ||
                                       (x == 50 && y == 50);  // as registered
                    if (!whole) ++torn;
                }
            }
        }
    });
    for (std::thread& thread : threads) thread.join();
    stop = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_LT(refused.load(), 3 * kRounds) << "no setter ever found its control";
}

TEST(HostLoad, MissingFilesAndEntryPointsAreClearErrors) {
    struct Case {
        const char* path;
        const char* message_part;
    };
    const Case cases[] = {
        {"/nonexistent/module.so", "cannot load"},
        {"no_such_module_here.so", "cannot load"},
        {FAKE_MODULE_WITHOUT_DATA_ENTRY_PATH, "does not export PluginDataEntryFunction2"},
    };
    for (const Case& c : cases) {
        Host host;
        try {
            host.Load(c.path);
            ADD_FAILURE() << c.path << " loaded";
        } catch (const HostError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message_part), std::string::npos)
                << c.path << ": " << error.what();
        }
        EXPECT_FALSE(host.loaded()) << c.path;
    }
}

// Each selector of the fake module commits one fault; the report names it.
TEST(HostReports, NameWhatAModuleLeftBehind) {
    struct Case {
        PF_Cmd cmd;
        PF_Err expected_err;
        const char* acquired;     // part of a stillAcquired entry, or ""
        const char* checked_out;  // part of a stillCheckedOut entry, or ""
        const char* problem;      // part of a problems entry, or ""
    };
    const Case cases[] = {
        {PF_Cmd_GLOBAL_SETUP, PF_Err_NONE, "", "", ""},
        {PF_Cmd_ABOUT, PF_Err_NONE, "PF ANSI Suite v1", "", ""},
        {PF_Cmd_RENDER, PF_Err_NONE, "", "parameter 1 \"Size\"", ""},
        {PF_Cmd_COMPLETELY_GENERAL, PF_Err_NONE, "", "", ""},
        {PF_Cmd_USER_CHANGED_PARAM, PF_Err_INTERNAL_STRUCT_DAMAGED, "", "",
         "exception escaped EffectMain"},
        {PF_Cmd_UPDATE_PARAMS_UI, kSPBadParameterError, "", "", "did not hold"},
        {PF_Cmd_QUERY_DYNAMIC_FLAGS, PF_Err_BAD_CALLBACK_PARAM, "", "",
         "add_param outside parameter setup"},
    };
    const auto contains = [](const std::vector<std::string>& items, const char* part) {
        if (*part == '\0') return items.empty();
        for (const auto& item : items) {
            if (item.find(part) != std::string::npos) return true;
        }
        return false;
    };
    for (const Case& c : cases) {
        Host host;
        host.Load(FAKE_MODULE_PATH);
        ASSERT_EQ(host.ParamsSetup().err, PF_Err_NONE);
        CommandRequest request;
        request.cmd = c.cmd;
        PF_UserChangedParamExtra extra{1};
        request.extra = &extra;
        const CommandResult result = host.Send(request);
        const auto& report = result.report;
        EXPECT_EQ(result.err, c.expected_err) << "selector " << c.cmd;
        EXPECT_TRUE(contains(report.stillAcquired, c.acquired)) << "selector " << c.cmd << "\n"
                                                                << report.ToString();
        EXPECT_TRUE(contains(report.stillCheckedOut, c.checked_out)) << "selector " << c.cmd << "\n"
                                                                     << report.ToString();
        EXPECT_TRUE(contains(report.problems, c.problem)) << "selector " << c.cmd << "\n"
                                                          << report.ToString();
        EXPECT_EQ(host.last_report().clean(), report.clean()) << "selector " << c.cmd;
    }
}

TEST(HostReports, RegistrationOfAnotherModuleIsRecordedAsGiven) {
    Host host;
    host.Load(FAKE_MODULE_PATH);
    EXPECT_EQ(host.registration().name, "Fake");
    EXPECT_EQ(host.registration().apiMinor, 1);
    EXPECT_EQ(host.registration().supportUrl, "https://example.invalid/");
}

}  // namespace
