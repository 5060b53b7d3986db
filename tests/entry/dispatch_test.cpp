// EffectMain's routing and guards, and the commands it answers itself.
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include "entry/dispatch.h"
#include "entry/effect_identity.h"

// Exercises the entry point at two levels: EffectMain itself, and DispatchCommand with a handler
// table whose behaviour the tests choose. The EffectMain tests fill the output record with a known
// byte and then look for bytes that changed. The DispatchCommand tests share g_action, which Act
// reads inside each handler, so it must be set before the dispatch and goes back to kReturn42
// afterwards. The last test pins the about text.
extern "C" PF_Err EffectMain(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data,
                             PF_ParamDef* params[], PF_LayerDef* output, void* extra);

using namespace vexa::plugin;

namespace {

constexpr unsigned char kSentinel = 0xA5;

// Starts from a non-zero pattern because a handler that stores 0 in a field would go unnoticed in
// a zeroed record.
PF_OutData SentinelOutData() {
    PF_OutData out;
    std::memset(&out, kSentinel, sizeof out);
    return out;
}

bool Untouched(const PF_OutData& out) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&out);
    for (std::size_t i = 0; i < sizeof out; ++i) {
        if (bytes[i] != kSentinel) return false;
    }
    return true;
}

TEST(EffectMain, UnhandledSelectorsReturnZeroAndWriteNothing) {
    // From 0 to 26 the list skips 0, 1, 4, 11, 13, 14, 23 and 24. A selector that gains a handler
    // has to leave this list. The last two values probe the ends of the range.
    const A_long selectors[] = {2,  3,  5,  6,  7,  8,  9,  10, 12,  15,         16,
                                17, 18, 19, 20, 21, 22, 25, 26, 100, 0x7FFFFFFF, -1};
    for (A_long selector : selectors) {
        PF_InData in{};
        PF_OutData out = SentinelOutData();
        EXPECT_EQ(EffectMain(static_cast<PF_Cmd>(selector), &in, &out, nullptr, nullptr, nullptr),
                  PF_Err_NONE)
            << "selector " << selector;
        EXPECT_TRUE(Untouched(out)) << "selector " << selector;
    }
}

TEST(EffectMain, GlobalSetupWritesVersionAndFlagsOnly) {
    PF_InData in{};
    PF_OutData out = SentinelOutData();
    ASSERT_EQ(EffectMain(PF_Cmd_GLOBAL_SETUP, &in, &out, nullptr, nullptr, nullptr), PF_Err_NONE);
    // 525825 is 0x00080601. The PiPL test expects the same version and flag values, and the host
    // compares the two sources, so they have to change together.
    EXPECT_EQ(out.my_version, 525825u);
    EXPECT_EQ(out.out_flags, 0x04000000);
    EXPECT_EQ(out.out_flags2, 0x08001408);
    // Painting the three expected fields back to the sentinel lets a single Untouched call cover
    // the rest of the record.
    PF_OutData rest = out;
    std::memset(&rest.my_version, kSentinel, sizeof rest.my_version);
    std::memset(&rest.out_flags, kSentinel, sizeof rest.out_flags);
    std::memset(&rest.out_flags2, kSentinel, sizeof rest.out_flags2);
    EXPECT_TRUE(Untouched(rest)) << "global setup wrote outside its three fields";
}

// What the test handlers do when called.
enum class Action {
    kReturn42,
    kThrow516,
    kThrow7,
    kThrowRuntimeError,
    kThrowBadAlloc,
    kThrowString
};
Action g_action = Action::kReturn42;

PF_Err Act() {
    switch (g_action) {
        case Action::kReturn42:
            return 42;
        case Action::kThrow516:
            // Exceptions match by type without integer conversion, so the thrown value has to be a
            // PF_Err for a PF_Err handler to catch it.
            throw PF_Err{516};
        case Action::kThrow7:
            throw PF_Err{7};
        case Action::kThrowRuntimeError:
            throw std::runtime_error("handler failed");
        case Action::kThrowBadAlloc:
            throw std::bad_alloc();
        case Action::kThrowString:
            throw std::string("not an error code");
    }
    // Each enumerator above returns or throws, so this is reached only if g_action holds some
    // other value.
    return 0;
}

// The lambdas capture nothing and ignore their arguments, which is why g_action is a global and
// why the tests can pass null parameters.
const CommandHandlers kActingHandlers = {
    [](PF_InData*, PF_OutData*) { return Act(); },
    [](PF_OutData*) { return Act(); },
    [](PF_InData*, PF_OutData*) { return Act(); },
    [](PF_InData*, PF_ParamDef*[], PF_LayerDef*) { return Act(); },
    [](PF_ParamDef*[], const PF_UserChangedParamExtra*) { return Act(); },
    [](PF_InData*, PF_OutData*, PF_ParamDef*[], PF_LayerDef*) { return Act(); },
    [](PF_InData*, PF_PreRenderExtra*) { return Act(); },
    [](PF_InData*, PF_SmartRenderExtra*) { return Act(); },
};

// Every routed command: a handler's result comes back unchanged, a raised
// integer becomes the result, and nothing else gets out of the entry point.
// The smart commands answer anything else with 512; so, to keep one rule,
// do the others (bad_alloc included).
TEST(DispatchCommand, GuardsTurnExceptionsIntoResults) {
    const PF_Cmd routed[] = {PF_Cmd_ABOUT,
                             PF_Cmd_GLOBAL_SETUP,
                             PF_Cmd_PARAMS_SETUP,
                             PF_Cmd_RENDER,
                             PF_Cmd_USER_CHANGED_PARAM,
                             PF_Cmd_UPDATE_PARAMS_UI,
                             PF_Cmd_SMART_PRE_RENDER,
                             PF_Cmd_SMART_RENDER};
    struct Row {
        Action action;
        PF_Err expected;
        const char* what;
    };
    const Row rows[] = {
        {Action::kReturn42, 42, "returned code"},
        {Action::kThrow516, 516, "raised 516"},
        {Action::kThrow7, 7, "raised 7"},
        {Action::kThrowRuntimeError, PF_Err_INTERNAL_STRUCT_DAMAGED, "runtime_error"},
        {Action::kThrowBadAlloc, PF_Err_INTERNAL_STRUCT_DAMAGED, "bad_alloc"},
        {Action::kThrowString, PF_Err_INTERNAL_STRUCT_DAMAGED, "a std::string"},
    };
    for (PF_Cmd cmd : routed) {
        for (const Row& row : rows) {
            g_action = row.action;
            PF_InData in{};
            PF_OutData out{};
            // No row expects -1, so if the call throws and the assignment is lost, the comparison
            // below fails as well.
            PF_Err result = -1;
            EXPECT_NO_THROW(result = DispatchCommand(kActingHandlers, cmd, &in, &out, nullptr,
                                                     nullptr, nullptr))
                << "selector " << cmd << ", " << row.what;
            EXPECT_EQ(result, row.expected) << "selector " << cmd << ", " << row.what;
        }
    }
    g_action = Action::kReturn42;
}

TEST(DispatchCommand, UnroutedSelectorsCallNoHandler) {
    // A handler that ran would raise 7, which the guard turns into the result 7, so a result of
    // zero shows that none was called.
    g_action = Action::kThrow7;
    for (A_long selector : {2, 3, 5, 9, 10, 12, 15, 22, 25}) {
        PF_InData in{};
        PF_OutData out{};
        EXPECT_EQ(DispatchCommand(kActingHandlers, static_cast<PF_Cmd>(selector), &in, &out,
                                  nullptr, nullptr, nullptr),
                  PF_Err_NONE)
            << "selector " << selector;
    }
    g_action = Action::kReturn42;
}

TEST(EffectIdentity, AboutFormatCarriesNameAndCategory) {
    EXPECT_STREQ(kAboutFormat.data(),
                 "Vexa Tessel v%d.%d.%d - Vexa Tiling\r"
                 "Fills Square / Diamond / Triangle / Hex tiles, no two neighbours alike.");
}

}  // namespace
