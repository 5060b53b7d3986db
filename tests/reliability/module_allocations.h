// Makes the loaded effect module's allocations fail on demand.
//
// This test program replaces the nothrow forms of operator new. An
// allocation counts as the module's when the call comes from the module's
// code (its return address lies inside the module's mapped segments), so
// the host's own allocations during a command are never touched. The module
// allocates only with nothrow new, so a failure reaches it as a null pointer
// and it must take its documented path.
#pragma once

#include <string>

namespace reliability {

// Finds the module already loaded from `path` in this process and watches
// calls from it. Returns false when no loaded object has that path.
bool WatchModule(const std::string& path);

// Counts the module's allocations from now on; the `fail_at`-th one (1 =
// the first) returns null. 0 fails none. Ends when the scope ends.
class ModuleAllocationFault {
public:
    explicit ModuleAllocationFault(int fail_at);
    ~ModuleAllocationFault();
    ModuleAllocationFault(const ModuleAllocationFault&) = delete;
    ModuleAllocationFault& operator=(const ModuleAllocationFault&) = delete;

    // The module's allocations seen so far, the failed one included.
    int seen() const;
    // Whether the allocation to fail was reached.
    bool failed() const;
};

}  // namespace reliability
