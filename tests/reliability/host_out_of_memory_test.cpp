// The stand-in host running out of memory in the middle of a render. Each
// render runs in a child process under an address-space limit a little
// above what it already has, raised step by step, so that every allocation
// of the render, the host's own and those in its callbacks, is the one that
// fails at some step. Whatever fails, the process must survive, the
// effect must give back every suite, and the caller must learn that memory
// ran out: an exception from the host's own code, or an outcome that says
// so. An out-of-memory exception thrown through the effect's code would end
// the process or come back as an unrelated error code.
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>

#include "reliability_support.h"
#include "shadow_memory.h"

namespace reliability {
namespace {

using vexa::host::RenderClassic;
using vexa::host::RenderSmart;

// How a render in a child ended; the exit status carries it.
enum Ending : int {
    kRendered = 1,
    kHostOutOfMemory = 2,    // a host callback ran short; the outcome says so
    kEffectOutOfMemory = 3,  // the effect's own allocation failed: error 4
    kHostThrew = 4,          // the host's own code threw std::bad_alloc
    kOtherError = 5,         // any other code: the cause is lost
    kUnbalanced = 16,        // added: a suite acquired and not released
};

const char* Name(int ending) {
    switch (ending & 15) {
        case kRendered:
            return "rendered";
        case kHostOutOfMemory:
            return "host out of memory";
        case kEffectOutOfMemory:
            return "effect out of memory";
        case kHostThrew:
            return "std::bad_alloc from the host";
        case kOtherError:
            return "another error";
    }
    return "?";
}

std::uint64_t AddressSpaceInUse() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmSize:", 0) == 0) return std::stoull(line.substr(7)) * 1024;
    }
    return 0;
}

// How many arenas the allocator keeps: one until a thread's allocations
// made it open another.
int AllocatorArenas() {
    char* text = nullptr;
    std::size_t size = 0;
    FILE* stream = open_memstream(&text, &size);
    if (stream == nullptr) return 0;
    malloc_info(0, stream);
    std::fclose(stream);
    int arenas = 0;
    for (const char* at = text; (at = std::strstr(at, "<heap nr=")) != nullptr; ++at) ++arenas;
    std::free(text);
    return arenas;
}

bool SuitesBalanced(Host& host) {
    for (const SuiteRef& suite : kHostSuites) {
        const auto counts = host.suites().Counts(suite.name, suite.version);
        if (counts.acquired != counts.releases) return false;
    }
    return true;
}

// Renders in a child allowed `extra` bytes of address space more than it
// has; returns the child's Ending, or -signal when a signal ended it.
int RenderWithRoom(Host& host, const World& layer, bool smart, std::uint64_t extra) {
    const pid_t child = fork();
    if (child == 0) {
        const rlimit limit{AddressSpaceInUse() + extra, RLIM_INFINITY};
        setrlimit(RLIMIT_AS, &limit);
        int ending = kOtherError;
        try {
            const auto outcome =
                smart ? RenderSmart(host, Job(layer)) : RenderClassic(host, Job(layer));
            ending = outcome.host_out_of_memory()          ? kHostOutOfMemory
                     : outcome.err == PF_Err_NONE          ? kRendered
                     : outcome.err == PF_Err_OUT_OF_MEMORY ? kEffectOutOfMemory
                                                           : kOtherError;
        } catch (const std::bad_alloc&) {
            ending = kHostThrew;
        }
        _exit(ending | (SuitesBalanced(host) ? 0 : kUnbalanced));
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

TEST(HostOutOfMemory, EveryAllocationOfARenderFailingIsReportedAsOutOfMemory) {
    if (kShadowMemory) {
        GTEST_SKIP() << "a sanitizer's shadow memory leaves no room for an address-space limit";
    }
    // Float worlds of about 1 MiB each; steps of a quarter of one reach
    // every allocation of the render before it fits.
    constexpr A_long kWidth = 320;
    constexpr A_long kHeight = 200;
    constexpr std::uint64_t kStep = 256 << 10;
    constexpr std::uint64_t kEnough = 256 << 20;
    // Threads of earlier tests in this process left the allocator arenas
    // whose address space is reserved and already counted: the render's
    // allocations are served there without asking for more, and the limit
    // would never reach them. ctest runs each test in a process of its own.
    if (AllocatorArenas() > 1) {
        GTEST_SKIP() << "earlier tests of this process left the allocator " << AllocatorArenas()
                     << " arenas; run this test on its own";
    }
    auto host = StartedHost(kWidth, kHeight);
    ApplyScene(*host);
    const World layer = PatternLayer(kWidth, kHeight, PixelDepth::kFloat);
    for (const bool smart : {true, false}) {
        const std::string path = smart ? "smart render" : "classic render";
        std::map<int, int> seen;
        for (std::uint64_t extra = 0; extra <= kEnough; extra += kStep) {
            const int ending = RenderWithRoom(*host, layer, smart, extra);
            const std::string label = path + " with " + std::to_string(extra >> 10) + " KiB";
            ASSERT_GT(ending, 0) << label << ": ended by signal " << -ending;
            EXPECT_NE(ending & 15, kOtherError) << label << ": " << Name(ending);
            EXPECT_EQ(ending & kUnbalanced, 0) << label << ": a suite was not released";
            ++seen[ending & 15];
            if (ending == kRendered) break;
        }
        EXPECT_GT(seen[kRendered], 0) << path << " never fitted in " << (kEnough >> 20) << " MiB";
        // The smart render's callbacks make worlds (the checked-out input,
        // the output); the steps must reach them, or this shows nothing.
        if (smart) {
            EXPECT_GT(seen[kHostOutOfMemory], 0) << path << ": no callback ran out of memory";
        }
    }
}

}  // namespace
}  // namespace reliability
