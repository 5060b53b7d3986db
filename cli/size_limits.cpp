/*
 * Refuses layers and renders that are too large before any work on them starts, by throwing
 * CliError with ExitCode::kTooLarge. CheckLayerSize looks only at the sides, while
 * CheckRenderMemory estimates the bytes a render needs and compares them with what
 * AvailableMemoryBytes reports.
 */
#include "size_limits.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "cli_error.h"
#include "text.h"

namespace vexa::cli {
namespace {

// One decimal is kept, so 4,032,000,000 bytes read as "3.8 GiB".
std::string Gibibytes(double bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f GiB", bytes / (1024.0 * 1024.0 * 1024.0));
    return text;
}

}  // namespace

void CheckLayerSize(long long width, long long height, const std::string& what) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    if (width < 1 || height < 1) {
        throw CliError(ExitCode::kTooLarge,
                       what + " is " + size + "; a layer needs at least 1x1 pixels");
    }
    // The limit itself is allowed: a side of 30000 passes and 30001 is refused.
    if (width > kMaxLayerSide || height > kMaxLayerSide) {
        throw CliError(ExitCode::kTooLarge, what + " is " + size + "; the largest layer is " +
                                                std::to_string(kMaxLayerSide) + "x" +
                                                std::to_string(kMaxLayerSide));
    }
}

std::uint64_t AvailableMemoryBytes() {
    std::ifstream meminfo("/proc/meminfo");
    std::string line;
    while (std::getline(meminfo, line)) {
        if (line.rfind("MemAvailable:", 0) == 0) {
            std::istringstream fields(line.substr(13));
            std::uint64_t kibibytes = 0;
            if (fields >> kibibytes) return kibibytes * 1024;
        }
    }
    // Without a readable MemAvailable line the machine's whole physical memory stands in, a looser
    // bound because it counts memory already in use.
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages > 0 && pageSize > 0) return std::uint64_t(pages) * std::uint64_t(pageSize);
    return 0;
}

void CheckRenderMemory(long long width, long long height, Depth depth, int worlds) {
    // Multiplied as doubles, so huge sides cannot overflow an integer and slip under the limit.
    const double needed =
        double(width) * double(height) * double(BytesPerPixel(depth)) * double(worlds);
    const std::uint64_t available = AvailableMemoryBytes();
    // 0 means the amount is unknown, and the render is then let through.
    if (available != 0 && needed > double(available)) {
        throw CliError(ExitCode::kTooLarge,
                       "a " + std::to_string(width) + "x" + std::to_string(height) + " " +
                           std::to_string(int(depth)) + "-bit render needs about " +
                           Gibibytes(needed) + " of memory; " + Gibibytes(double(available)) +
                           " is available");
    }
}

}  // namespace vexa::cli
