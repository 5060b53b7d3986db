#include "module_allocations.h"

#include <link.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace reliability {
namespace {

// The module's address range, set once after it is loaded.
std::atomic<std::uintptr_t> g_module_low{0};
std::atomic<std::uintptr_t> g_module_high{0};

std::atomic<bool> g_armed{false};
std::atomic<int> g_seen{0};
std::atomic<int> g_fail_at{0};
std::atomic<bool> g_failed{false};

struct Search {
    std::string path;
    std::uintptr_t low = UINTPTR_MAX;
    std::uintptr_t high = 0;
};

int FindSegments(dl_phdr_info* info, std::size_t, void* data) {
    auto* search = static_cast<Search*>(data);
    if (info->dlpi_name == nullptr || search->path != info->dlpi_name) return 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD) continue;
        const std::uintptr_t start = info->dlpi_addr + segment.p_vaddr;
        if (start < search->low) search->low = start;
        if (start + segment.p_memsz > search->high) search->high = start + segment.p_memsz;
    }
    return 1;
}

// Whether this allocation, called from `caller`, is to fail.
bool ShouldFail(const void* caller) {
    if (!g_armed.load(std::memory_order_acquire)) return false;
    const auto address = reinterpret_cast<std::uintptr_t>(caller);
    if (address < g_module_low.load() || address >= g_module_high.load()) return false;
    const int n = g_seen.fetch_add(1) + 1;
    if (n != g_fail_at.load()) return false;
    g_failed.store(true);
    return true;
}

void* Allocate(std::size_t size) noexcept {
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}

void* AllocateArray(std::size_t size) noexcept {
    try {
        return ::operator new[](size);
    } catch (...) {
        return nullptr;
    }
}

}  // namespace

bool WatchModule(const std::string& path) {
    char* resolved = realpath(path.c_str(), nullptr);
    Search search;
    search.path = resolved != nullptr ? resolved : path;
    std::free(resolved);
    dl_iterate_phdr(&FindSegments, &search);
    if (search.high == 0) {
        // The loader keeps the name it was given; try that as well.
        search.path = path;
        dl_iterate_phdr(&FindSegments, &search);
    }
    if (search.high == 0) return false;
    g_module_low = search.low;
    g_module_high = search.high;
    return true;
}

ModuleAllocationFault::ModuleAllocationFault(int fail_at) {
    g_seen = 0;
    g_failed = false;
    g_fail_at = fail_at;
    g_armed.store(true, std::memory_order_release);
}

ModuleAllocationFault::~ModuleAllocationFault() { g_armed.store(false); }

int ModuleAllocationFault::seen() const { return g_seen.load(); }

bool ModuleAllocationFault::failed() const { return g_failed.load(); }

}  // namespace reliability

// The replacements. Calls from anywhere but the module allocate as usual
// (through the ordinary operator new, so the sanitizers still see and pair
// every allocation); a null result is the nothrow contract for a failure.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (reliability::ShouldFail(__builtin_return_address(0))) return nullptr;
    return reliability::Allocate(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    if (reliability::ShouldFail(__builtin_return_address(0))) return nullptr;
    return reliability::AllocateArray(size);
}
