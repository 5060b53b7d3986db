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

// The basic suite's answers. An effect may tell a missing suite from a bad
// call by these exact values, so they are the four-character codes a real
// host answers with.
constexpr SPErr kSPNoError = 0;
constexpr SPErr kSPSuiteNotFoundError = 0x53214664;  // 'S!Fd'
constexpr SPErr kSPBadParameterError = 0x5061726d;   // 'Parm'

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
    int acquire_calls = 0;  // every AcquireSuite for this key, served or not
    int acquired = 0;       // those that handed out the suite
    int releases = 0;       // ReleaseSuite calls for this key
};

class CommandContext;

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
