// The stand-in host's iterate suites, wrapped so that a benchmark can time
// exactly the iterate a render runs: the effect's per-pixel work plus the
// protocol's own per-pixel call, without the host's checkouts, copies and
// checks around it. The wrapper can also swap the effect's callback for one
// that only copies the input pixel, which makes the copy floor: the same
// iterate, the same destination world, the least work a callback can do.
#pragma once

#include "host.h"
#include "host_api.h"

namespace tessel_bench {

enum class IterateMode {
    kEffect,     // the effect's own callback, as it asked
    kCopyFloor,  // a callback that copies the source pixel to the output
};

// What the wrapped suites do and saw. Read and written on the benchmark's
// thread only: the iterate is called from the command that thread sends.
struct IterateProbe {
    IterateMode mode = IterateMode::kEffect;
    // The copy floor's source: a world of the destination's size and depth.
    PF_EffectWorld* floorSource = nullptr;
    double seconds = 0.0;     // wall time, summed over the iterates since the last Reset
    double cpuSeconds = 0.0;  // CPU time of the whole process over the same spans
    int calls = 0;
    PF_Err lastError = PF_Err_NONE;

    void Reset() {
        seconds = 0.0;
        cpuSeconds = 0.0;
        calls = 0;
        lastError = PF_Err_NONE;
    }
};

IterateProbe& Probe();

// CPU time of the whole process, every thread, in seconds. On a machine
// shared with other work it shows what a case costs even when the wall time
// is stretched by waiting for a core.
double ProcessCpuSeconds();

// Replaces the three iterate suites of `host` by the timing wrappers, which
// forward to the host's own iterate.
void InstallTimedIterate(vexa::host::Host& host);

}  // namespace tessel_bench
