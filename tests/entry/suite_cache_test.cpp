// SuiteCache against a basic suite that keeps count.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "entry/suite_cache.h"

using namespace vexa::plugin;

namespace {

// A basic suite with a fixed set of suites. Only one test runs at a time, so
// the counting state can be global.
struct FakeSuites {
    // Keyed by name and version together, so a known name at another version is a miss.
    std::map<std::pair<std::string, std::int32_t>, const void*> available;
    std::vector<std::string> log;  // "acquire X v1", "release X v1"
    bool succeed_without_suite = false;
};
// The suite callbacks are plain function pointers with no context argument, so they reach the
// running test's state through this. It is null outside a SuiteCacheTest.
FakeSuites* g_fake = nullptr;

SPErr FakeAcquire(const char* name, std::int32_t version, const void** suite) {
    // Logged before the outcome is known, so refused acquires show up in the log too.
    g_fake->log.push_back("acquire " + std::string(name) + " v" + std::to_string(version));
    *suite = nullptr;
    // Comes before the lookup, so even a suite listed in `available` yields success with a null
    // pointer.
    if (g_fake->succeed_without_suite) return 0;
    auto found = g_fake->available.find({name, version});
    if (found == g_fake->available.end()) return 1;
    *suite = found->second;
    return 0;
}

SPErr FakeRelease(const char* name, std::int32_t version) {
    g_fake->log.push_back("release " + std::string(name) + " v" + std::to_string(version));
    return 0;
}

SPBasicSuite MakeFakeBasic() {
    SPBasicSuite basic{};
    basic.AcquireSuite = &FakeAcquire;
    basic.ReleaseSuite = &FakeRelease;
    return basic;
}
const SPBasicSuite kFakeBasic = MakeFakeBasic();
// Only the addresses matter: two distinct objects let a test tell which suite came back.
const int kSuiteA = 1;
const int kSuiteB = 2;

class SuiteCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake_.available[{"Suite A", 1}] = &kSuiteA;
        fake_.available[{"Suite B", 2}] = &kSuiteB;
        g_fake = &fake_;
    }
    void TearDown() override { g_fake = nullptr; }
    FakeSuites fake_;
};

TEST_F(SuiteCacheTest, AcquiresOnceAndReleasesEachAtItsVersion) {
    {
        // The inner scope destroys the cache before the log is compared, so its releases are
        // already recorded.
        SuiteCache cache(&kFakeBasic);
        EXPECT_EQ(cache.Get<int>("Suite A", 1), &kSuiteA);
        EXPECT_EQ(cache.Get<int>("Suite B", 2), &kSuiteB);
        EXPECT_EQ(cache.Get<int>("Suite A", 1), &kSuiteA);
    }
    // Three Get calls but two acquires: the repeated one is answered from the cache. Releases run
    // in reverse order of acquisition.
    const std::vector<std::string> expected = {"acquire Suite A v1", "acquire Suite B v2",
                                               "release Suite B v2", "release Suite A v1"};
    EXPECT_EQ(fake_.log, expected);
}

TEST_F(SuiteCacheTest, MissingSuiteRaises516AndStillReleasesTheOthers) {
    try {
        SuiteCache cache(&kFakeBasic);
        cache.Get<int>("Suite A", 1);
        // Logged as an acquire, but it returns 1, so no "release Suite A v2" may follow.
        cache.Get<int>("Suite A", 2);  // wrong version
        FAIL() << "a missing suite must raise";
    } catch (PF_Err err) {
        EXPECT_EQ(err, PF_Err_BAD_CALLBACK_PARAM);
    }
    const std::vector<std::string> expected = {"acquire Suite A v1", "acquire Suite A v2",
                                               "release Suite A v1"};
    EXPECT_EQ(fake_.log, expected);
}

TEST_F(SuiteCacheTest, SuccessWithoutASuiteIsGivenBackAndRaises) {
    fake_.succeed_without_suite = true;
    try {
        SuiteCache cache(&kFakeBasic);
        cache.Get<int>("Suite A", 1);
        FAIL() << "no suite must raise";
    } catch (PF_Err err) {
        EXPECT_EQ(err, PF_Err_BAD_CALLBACK_PARAM);
    }
    // The acquire returned 0, so it must be paired with a release although the pointer was null.
    const std::vector<std::string> expected = {"acquire Suite A v1", "release Suite A v1"};
    EXPECT_EQ(fake_.log, expected);
}

TEST(SuiteCache, NoBasicSuiteRaises516) {
    // Value-initialised, so both of its function pointers are null.
    const SPBasicSuite half{};
    // The cast gives both list elements one type; a bare nullptr would break the deduction.
    for (const SPBasicSuite* basic : {static_cast<const SPBasicSuite*>(nullptr), &half}) {
        try {
            // The constructor itself must raise, as no Get follows.
            SuiteCache cache(basic);
            FAIL() << "a missing basic suite must raise";
        } catch (PF_Err err) {
            EXPECT_EQ(err, PF_Err_BAD_CALLBACK_PARAM);
        }
    }
}

}  // namespace
