// The named suites a host serves through its basic suite. Each host keeps its
// own registry; components add their suites with Provide, tests withhold any
// of them to see how the effect copes.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "host_api.h"

namespace vexa::host {

// The basic suite answers with the host's own codes (host_api.h): kSPNoError,
// kSPSuiteNotFoundError for a suite it does not have, kSPBadParameterError
// for a bad call. An effect may tell them apart.

// Withhold(name, kAnyVersion) withholds every version of a suite.
constexpr std::int32_t kAnyVersion = -1;

struct SuiteKey {
    std::string name;
    std::int32_t version = 0;

    bool operator<(const SuiteKey& other) const {
        return name != other.name ? name < other.name : version < other.version;
    }
    bool operator==(const SuiteKey& other) const {
        return name == other.name && version == other.version;
    }
    // "PF ANSI Suite v1"
    std::string ToString() const;
};

struct SuiteCounts {
    int acquireCalls = 0;  // every AcquireSuite for this key, served or not
    int acquired = 0;      // those that handed out the suite
    int releases = 0;      // ReleaseSuite calls for this key
};

class CommandContext;

namespace suite_detail {
template <typename T>
struct Identity {
    using type = T;
};
}  // namespace suite_detail

// A copy of `suite` with one slot replaced, every other slot kept: for suites
// that wrap the host's to time, count or fail one of its functions.
template <typename Suite, typename Slot>
Suite Replacing(const Suite& suite, Slot Suite::*slot,
                typename suite_detail::Identity<Slot>::type function) {
    Suite copy = suite;
    copy.*slot = function;
    return copy;
}

class SuiteRegistry {
public:
    // Serves `table` (which must outlive the registry) for (name, version).
    // Providing the same key again replaces the table.
    void Provide(const std::string& name, std::int32_t version, const void* table);
    bool IsProvided(const std::string& name, std::int32_t version) const;

    // Fault injection: a withheld suite is answered with kSPSuiteNotFoundError.
    void Withhold(const std::string& name, std::int32_t version = kAnyVersion);
    void Restore(const std::string& name, std::int32_t version = kAnyVersion);
    void RestoreAll();

    // What the basic suite calls. Counts the call, records the suite as held
    // by `context` when it is handed out.
    SPErr Acquire(CommandContext& context, const char* name, std::int32_t version,
                  const void** suite);
    SPErr Release(CommandContext& context, const char* name, std::int32_t version);

    SuiteCounts Counts(const std::string& name, std::int32_t version) const;
    int TotalAcquired() const;
    int TotalReleases() const;
    void ResetCounts();

private:
    bool IsWithheld(const SuiteKey& key) const;

    mutable std::mutex mutex_;
    std::map<SuiteKey, const void*> tables_;
    std::map<SuiteKey, SuiteCounts> counts_;
    std::map<SuiteKey, bool> withheld_;  // version kAnyVersion covers all
};

}  // namespace vexa::host
