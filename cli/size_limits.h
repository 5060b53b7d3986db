// Sizes refused up front with a clear message, so that an absurd request
// fails at once instead of being killed for running out of memory.
#pragma once

#include <cstdint>
#include <string>

#include "picture.h"

namespace vexa::cli {

// The largest layer side the host accepts, as compositing hosts commonly do.
constexpr long long kMaxLayerSide = 30000;

// Frame-sized buffers a render holds at its peak, at the world's depth:
// the layer, the world the host is handed, the host's downsampled copy, its
// frame, the checked-out input, the copy it checks the input against and
// the output world. Measured: about 6.7 frames above the program itself at
// every depth.
constexpr int kRenderPeakFrames = 7;

// Refuses a layer of width × height that is empty or larger than the host's
// largest layer. `what` names it in the message ("--size", "input ...").
// Throws CliError with ExitCode::kTooLarge.
void CheckLayerSize(long long width, long long height, const std::string& what);

// Refuses work that needs `bytes` of memory when this process may not take
// that much more. `what` names the work ("a 6000x6000 32-bit render").
// Throws CliError with ExitCode::kTooLarge.
void CheckMemory(double bytes, const std::string& what);

// CheckMemory for rendering a width × height layer at `depth`.
void CheckRenderMemory(long long width, long long height, Depth depth);

// Where the limits on memory are read from; tests point them at a made-up
// tree.
struct MemorySources {
    std::string proc = "/proc";
    std::string cgroup = "/sys/fs/cgroup";
};

struct MemoryRoom {
    std::uint64_t bytes = 0;  // 0: nothing is known
    std::string limit;        // which limit gives `bytes`, for messages
};

// What this process may still take: the least of the memory the kernel
// reports available (MemAvailable), the room left under its address-space
// and data limits (ulimit -v, -d) and the room left in its memory cgroup,
// version 1 or 2, every level up to the root.
MemoryRoom AvailableMemory(const MemorySources& sources = MemorySources());

}  // namespace vexa::cli
