/*
 * Maps suite names and versions to function tables, and counts acquires and releases for each key.
 * An acquire succeeds only for a key that is provided and not withheld; withholding lives in a map
 * of its own, so lifting it brings the table back without providing it again. One mutex guards all
 * three maps, while what a command holds is recorded in its CommandContext, outside the lock.
 */
#include "suite_registry.h"

#include "command_context.h"

namespace vexa::host {

std::string SuiteKey::ToString() const { return name + " v" + std::to_string(version); }

void SuiteRegistry::Provide(const std::string& name, std::int32_t version, const void* table) {
    std::lock_guard<std::mutex> lock(mutex_);
    tables_[SuiteKey{name, version}] = table;
}

bool SuiteRegistry::IsProvided(const std::string& name, std::int32_t version) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return tables_.count(SuiteKey{name, version}) != 0;
}

void SuiteRegistry::Withhold(const std::string& name, std::int32_t version) {
    std::lock_guard<std::mutex> lock(mutex_);
    withheld_[SuiteKey{name, version}] = true;
}

// Erases just the exact entry: after Withhold(name, kAnyVersion), restoring version 1 changes
// nothing, and only restoring kAnyVersion or RestoreAll lifts it.
void SuiteRegistry::Restore(const std::string& name, std::int32_t version) {
    std::lock_guard<std::mutex> lock(mutex_);
    withheld_.erase(SuiteKey{name, version});
}

void SuiteRegistry::RestoreAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    withheld_.clear();
}

// Takes no lock itself: the caller must already hold mutex_, which is not recursive.
bool SuiteRegistry::IsWithheld(const SuiteKey& key) const {
    return withheld_.count(key) != 0 || withheld_.count(SuiteKey{key.name, kAnyVersion}) != 0;
}

SPErr SuiteRegistry::Acquire(CommandContext& context, const char* name, std::int32_t version,
                             const void** suite) {
    if (suite == nullptr) return kSPBadParameterError;
    *suite = nullptr;
    if (name == nullptr) {
        context.NoteProblem("AcquireSuite called without a suite name");
        return kSPBadParameterError;
    }
    const SuiteKey key{name, version};
    const void* table = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Indexing starts a new key at zero. Counting comes before the lookup, so a refused call
        // raises acquireCalls but not acquired.
        SuiteCounts& counts = counts_[key];
        ++counts.acquireCalls;
        auto found = tables_.find(key);
        if (found == tables_.end() || IsWithheld(key)) return kSPSuiteNotFoundError;
        ++counts.acquired;
        table = found->second;
    }
    // Reached only when a table was found, so a refused acquire leaves the command nothing to
    // release.
    context.NoteAcquire(key);
    *suite = table;
    return kSPNoError;
}

SPErr SuiteRegistry::Release(CommandContext& context, const char* name, std::int32_t version) {
    if (name == nullptr) {
        context.NoteProblem("ReleaseSuite called without a suite name");
        return kSPBadParameterError;
    }
    const SuiteKey key{name, version};
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Counted before the context is asked, so releases can exceed acquired when a command
        // releases what it does not hold.
        ++counts_[key].releases;
    }
    if (!context.NoteRelease(key)) {
        context.NoteProblem("released " + key.ToString() + " which this command did not hold");
        return kSPBadParameterError;
    }
    return kSPNoError;
}

SuiteCounts SuiteRegistry::Counts(const std::string& name, std::int32_t version) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // find, not indexing: the method is const, and a key never used reads as zeros.
    auto found = counts_.find(SuiteKey{name, version});
    return found == counts_.end() ? SuiteCounts{} : found->second;
}

int SuiteRegistry::TotalAcquired() const {
    std::lock_guard<std::mutex> lock(mutex_);
    int total = 0;
    for (const auto& entry : counts_) total += entry.second.acquired;
    return total;
}

int SuiteRegistry::TotalReleases() const {
    std::lock_guard<std::mutex> lock(mutex_);
    int total = 0;
    for (const auto& entry : counts_) total += entry.second.releases;
    return total;
}

void SuiteRegistry::ResetCounts() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Provided and withheld suites stay as they are.
    counts_.clear();
}

}  // namespace vexa::host
