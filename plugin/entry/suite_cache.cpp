#include "entry/suite_cache.h"

#include <cstring>

namespace vexa::plugin {

SuiteCache::SuiteCache(const SPBasicSuite* basic) : basic_(basic) {
    if (basic_ == nullptr || basic_->AcquireSuite == nullptr || basic_->ReleaseSuite == nullptr) {
        throw PF_Err{PF_Err_BAD_CALLBACK_PARAM};
    }
}

SuiteCache::~SuiteCache() {
    // Newest first, each at the version it was acquired at; a failed release
    // has nowhere to go.
    while (count_ > 0) {
        --count_;
        basic_->ReleaseSuite(held_[count_].name, held_[count_].version);
    }
}

const void* SuiteCache::Acquire(const char* name, std::int32_t version) {
    for (std::size_t i = 0; i < count_; ++i) {
        if (held_[i].version == version && std::strcmp(held_[i].name, name) == 0) {
            return held_[i].suite;
        }
    }
    const void* suite = nullptr;
    const SPErr err = basic_->AcquireSuite(name, version, &suite);
    if (err != 0 || suite == nullptr) {
        // A host that reports success without a suite still counts it as
        // handed out.
        if (err == 0) basic_->ReleaseSuite(name, version);
        throw PF_Err{PF_Err_BAD_CALLBACK_PARAM};
    }
    if (count_ == kCapacity) {
        // Cannot keep it, so give it straight back rather than leak it.
        basic_->ReleaseSuite(name, version);
        throw PF_Err{PF_Err_INTERNAL_STRUCT_DAMAGED};
    }
    held_[count_++] = Held{name, version, suite};
    return suite;
}

}  // namespace vexa::plugin
