/*
 * Names suites for messages, maps a pixel depth to its iterate suite, and compares a host's
 * acquire and release counts for the entries of kHostSuites. The counts are only read here, so the
 * balance check can be made without changing them.
 */
#include "host_suites.h"

namespace test_support {

std::string SuiteName(const SuiteRef& suite) {
    return std::string(suite.name) + " v" + std::to_string(suite.version);
}

SuiteRef IterateSuiteFor(vexa::host::PixelDepth depth) {
    switch (depth) {
        case vexa::host::PixelDepth::k16:
            return {kPFIterate16Suite, kPFIterate16SuiteVersion2};
        case vexa::host::PixelDepth::kFloat:
            return {kPFIterateFloatSuite, kPFIterateFloatSuiteVersion1};
        case vexa::host::PixelDepth::k8:
            // Leaving the switch instead of returning lets the 8-bit suite double as the result
            // for a value outside the enumeration.
            break;
    }
    return {kPFIterate8Suite, kPFIterate8SuiteVersion2};
}

std::vector<std::string> UnbalancedSuites(vexa::host::Host& host) {
    std::vector<std::string> unbalanced;
    for (const SuiteRef& suite : kHostSuites) {
        const auto counts = host.suites().Counts(suite.name, suite.version);
        if (counts.acquired != counts.releases) {
            unbalanced.push_back(SuiteName(suite) + " acquired " + std::to_string(counts.acquired) +
                                 " times, released " + std::to_string(counts.releases) + " times");
        }
    }
    return unbalanced;
}

}  // namespace test_support
