// The named suites the stand-in host serves, at the versions the effect asks
// for, and the check that a host got every one of them back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host.h"
#include "ui_suites.h"
#include "world.h"

namespace test_support {

struct SuiteRef {
    const char* name;
    std::int32_t version;
};

inline constexpr SuiteRef kHostSuites[] = {
    {kPFANSISuite, kPFANSISuiteVersion1},
    {kPFWorldSuite, kPFWorldSuiteVersion2},
    {kPFIterate8Suite, kPFIterate8SuiteVersion2},
    {kPFIterate16Suite, kPFIterate16SuiteVersion2},
    {kPFIterateFloatSuite, kPFIterateFloatSuiteVersion1},
    {kPFParamUtilsSuite, kPFParamUtilsSuiteVersion3},
    {kAEGPPFInterfaceSuite, kAEGPPFInterfaceSuiteVersion1},
    {kAEGPStreamSuite, kAEGPStreamSuiteVersion6},
    {kAEGPDynamicStreamSuite, kAEGPDynamicStreamSuiteVersion4},
    {kAEGPEffectSuite, kAEGPEffectSuiteVersion5},
};

// "PF World Suite v2": name and version, as messages show a suite.
std::string SuiteName(const SuiteRef& suite);

// The iterate suite the effect needs for a world of `depth`.
SuiteRef IterateSuiteFor(vexa::host::PixelDepth depth);

// One line for each suite of kHostSuites acquired more or fewer times than
// it was released at that version over the host's life; empty when all
// came back. A release at another version than the acquisition shows here.
std::vector<std::string> UnbalancedSuites(vexa::host::Host& host);

}  // namespace test_support
