// The cases of the speed benchmark, and the table that sets each one against
// the peer (OpenImageIO's checker fill) and the floors (the host's iterate
// with a copying callback, and memset), with the serial part of each render
// that its 1- and 2-thread times imply, a table of a few cases at 1, 2 and
// (on 4 cores) 4 threads, and the goals.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "world.h"

namespace tessel_bench {

enum class CaseKind {
    kEffect,       // the effect through the host's smart render
    kPeer,         // OpenImageIO's checker filling the same frame
    kCopyFloor,    // the host's iterate with a callback that copies the pixel
    kMemsetFloor,  // memset of the frame's bytes
};

struct BenchCase {
    CaseKind kind = CaseKind::kEffect;
    vexa::host::PixelDepth depth = vexa::host::PixelDepth::k8;
    int threads = 1;
    std::string geometry;  // effect only
    std::string blend;     // effect only: the "Blend Mode" choice

    // The row of the table, the same for every thread count.
    std::string Label() const;
    // The benchmark's name: the label and the thread count.
    std::string Name() const;
};

// Every case runs at 1 and 2 threads; the cases of the scaling table also at
// 4 when the machine has 4 cores.
inline constexpr int kPairThreadCounts[] = {1, 2};
bool InScalingTable(const BenchCase& c);
std::vector<int> ScalingThreadCounts();

// The counter in which every case reports the process CPU time of its timed
// spans, in milliseconds per iteration.
inline constexpr char kCpuMsCounter[] = "cpu_ms";

// "8-bit", "16-bit", "32f".
const char* ShortDepthName(vexa::host::PixelDepth depth);

// The fastest of a benchmark's repetitions, in milliseconds: the figures
// least disturbed by other work on the machine.
struct Fastest {
    double wallMs;
    double cpuMs;
};

// Console output as usual; also keeps the fastest repetition per benchmark.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override;
    const std::map<std::string, Fastest>& fastest() const { return fastest_; }

private:
    std::map<std::string, Fastest> fastest_;
};

// The ratio table in Markdown, the rows in the order of `cases`, then the
// scaling table, whether the machine was idle enough to judge the scaling
// (by the peer's own), and the goals and whether this run met them.
void PrintRatioTable(std::ostream& out, const std::vector<BenchCase>& cases,
                     const std::map<std::string, Fastest>& fastest, double pixels);

}  // namespace tessel_bench
