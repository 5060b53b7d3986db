// Host suites for one command: each is acquired on first use and every one
// is released when the command ends, however it ends.
#pragma once

#include <cstddef>
#include <cstdint>

#include "entry/host_api.h"

namespace vexa::plugin {

class SuiteCache {
public:
    // Raises PF_Err_BAD_CALLBACK_PARAM (as a thrown PF_Err) when the host
    // gave no basic suite.
    explicit SuiteCache(const SPBasicSuite* basic);
    ~SuiteCache();
    SuiteCache(const SuiteCache&) = delete;
    SuiteCache& operator=(const SuiteCache&) = delete;

    // The suite `name` at `version`, acquired once per command. Raises
    // PF_Err_BAD_CALLBACK_PARAM when the host does not have it. `name` must
    // outlive the cache (the suite names are constants).
    template <typename Suite>
    const Suite* Get(const char* name, std::int32_t version) {
        return static_cast<const Suite*>(Acquire(name, version));
    }

private:
    const void* Acquire(const char* name, std::int32_t version);

    struct Held {
        const char* name;
        std::int32_t version;
        const void* suite;
    };
    // No command needs more than a handful of suites.
    static constexpr std::size_t kCapacity = 8;

    const SPBasicSuite* basic_;
    Held held_[kCapacity];
    std::size_t count_ = 0;
};

}  // namespace vexa::plugin
