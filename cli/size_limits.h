// Sizes refused up front with a clear message, so that an absurd request
// fails at once instead of being killed for running out of memory.
#pragma once

#include <cstdint>
#include <string>

#include "picture.h"

namespace vexa::cli {

// The largest layer side the host accepts, as compositing hosts commonly do.
constexpr long long kMaxLayerSide = 30000;

// Refuses a layer of width × height that is empty or larger than the host's
// largest layer. `what` names it in the message ("--size", "input ...").
// Throws CliError with ExitCode::kTooLarge.
void CheckLayerSize(long long width, long long height, const std::string& what);

// Refuses a render whose worlds would not fit in the memory this machine
// has free: `worlds` pictures of width × height at `depth`.
void CheckRenderMemory(long long width, long long height, Depth depth, int worlds);

// Free memory as the kernel reports it (MemAvailable), or physical memory
// when that is unknown; 0 when neither can be read.
std::uint64_t AvailableMemoryBytes();

}  // namespace vexa::cli
