#include "size_limits.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>
#include <utility>

#include "cli_error.h"
#include "text.h"

namespace vexa::cli {
namespace {

// cgroup v1 writes "no limit" as the largest page-aligned 63-bit number.
constexpr std::uint64_t kUnlimited = std::uint64_t(1) << 62;

std::string Gibibytes(double bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f GiB", bytes / (1024.0 * 1024.0 * 1024.0));
    return text;
}

void Consider(MemoryRoom& room, std::uint64_t bytes, const char* limit) {
    if (room.bytes == 0 || bytes < room.bytes) {
        room.bytes = bytes;
        room.limit = limit;
    }
}

// The number after `key` on its line of a "Key: value" or "key value" file,
// times `unit`.
std::optional<std::uint64_t> FieldOf(const std::string& path, const std::string& key,
                                     std::uint64_t unit) {
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        if (line.compare(0, key.size(), key) != 0) continue;
        std::istringstream fields(line.substr(key.size()));
        std::uint64_t value = 0;
        if (fields >> value) return value * unit;
    }
    return std::nullopt;
}

// A file holding one number; "max" (cgroup v2's "no limit") and anything
// unreadable give nothing.
std::optional<std::uint64_t> NumberIn(const std::string& path) {
    std::ifstream file(path);
    std::string text;
    if (!(file >> text)) return std::nullopt;
    const auto value = ParseInteger(text);
    if (!value || *value < 0) return std::nullopt;
    return std::uint64_t(*value);
}

// The room left in one cgroup folder: its limit less what it uses, where
// the page cache it could drop counts as free.
std::optional<std::uint64_t> CgroupRoom(const std::string& folder, bool v2) {
    const auto limit = NumberIn(folder + (v2 ? "/memory.max" : "/memory.limit_in_bytes"));
    if (!limit || *limit >= kUnlimited) return std::nullopt;
    const auto used = NumberIn(folder + (v2 ? "/memory.current" : "/memory.usage_in_bytes"));
    if (!used) return std::nullopt;
    const auto cache =
        FieldOf(folder + "/memory.stat", v2 ? "inactive_file " : "total_inactive_file ", 1);
    const std::uint64_t busy = *used - std::min(*used, cache.value_or(0));
    return *limit > busy ? *limit - busy : 1;
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// The tightest cgroup limit on this process, from its own cgroup up.
void ConsiderCgroups(MemoryRoom& room, const MemorySources& sources) {
    std::ifstream membership(sources.proc + "/self/cgroup");
    std::string line;
    while (std::getline(membership, line)) {
        // "ID:controllers:path"; v2 has ID 0 and no controllers.
        const auto first = line.find(':');
        const auto second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos) continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        std::string path = line.substr(second + 1);
        const bool v2 = line.compare(0, first, "0") == 0 && controllers.empty();
        bool v1 = false;
        for (const auto& name : Split(controllers, ',')) v1 = v1 || name == "memory";
        if (!v1 && !v2) continue;
        // v2 lives at the root of the cgroup mount, or in "unified" beside
        // the v1 hierarchies; v1's memory hierarchy in "memory".
        std::string mount = sources.cgroup;
        if (v1)
            mount += "/memory";
        else if (!Exists(mount + "/cgroup.controllers") && Exists(mount + "/unified"))
            mount += "/unified";
        // Inside a cgroup namespace the mount may show this cgroup as its
        // root while the path names it from the real root.
        if (!Exists(mount + path)) path = "/";
        while (true) {
            if (const auto left = CgroupRoom(mount + path, v2)) {
                Consider(room, *left, "the memory cgroup's limit");
            }
            if (path.empty() || path == "/") break;
            const auto slash = path.find_last_of('/');
            path = slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
        }
    }
}

// Address-space limits count what is reserved, not what is used: each
// thread that allocates gets a malloc arena of its own, reserved 64 MiB at a
// time, and a render runs on every core.
std::uint64_t ThreadReservations() {
    constexpr std::uint64_t kArenaBytes = std::uint64_t(64) << 20;
    return std::uint64_t(Cores()) * kArenaBytes;
}

void ConsiderRlimit(MemoryRoom& room, const MemorySources& sources, int resource,
                    const char* statusKey, const char* limit) {
    rlimit bound{};
    if (getrlimit(resource, &bound) != 0 || bound.rlim_cur == RLIM_INFINITY) return;
    const std::uint64_t used =
        FieldOf(sources.proc + "/self/status", statusKey, 1024).value_or(0) + ThreadReservations();
    Consider(room, bound.rlim_cur > used ? bound.rlim_cur - used : 1, limit);
}

}  // namespace

unsigned Cores() { return std::max(1u, std::thread::hardware_concurrency()); }

void CheckLayerSize(long long width, long long height, const std::string& what) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    if (width < 1 || height < 1) {
        throw CliError(ExitCode::kTooLarge,
                       what + " is " + size + "; a layer needs at least 1x1 pixels");
    }
    if (width > kMaxLayerSide || height > kMaxLayerSide) {
        throw CliError(ExitCode::kTooLarge, what + " is " + size + "; the largest layer is " +
                                                std::to_string(kMaxLayerSide) + "x" +
                                                std::to_string(kMaxLayerSide));
    }
}

MemoryRoom AvailableMemory(const MemorySources& sources) {
    MemoryRoom room;
    if (const auto available = FieldOf(sources.proc + "/meminfo", "MemAvailable:", 1024)) {
        Consider(room, *available, "free memory");
    } else {
        const long pages = sysconf(_SC_PHYS_PAGES);
        const long pageSize = sysconf(_SC_PAGE_SIZE);
        if (pages > 0 && pageSize > 0) {
            Consider(room, std::uint64_t(pages) * std::uint64_t(pageSize), "physical memory");
        }
    }
    ConsiderRlimit(room, sources, RLIMIT_AS, "VmSize:", "the address-space limit (ulimit -v)");
    ConsiderRlimit(room, sources, RLIMIT_DATA, "VmData:", "the data-size limit (ulimit -d)");
    ConsiderCgroups(room, sources);
    return room;
}

namespace {

// A decoder that cannot read a strip or a row of tiles straight into the
// caller's samples (only some of its channels are asked for, or it reaches
// past the image) holds it twice at its peak: libtiff's decoded strip and
// OpenImageIO's copy in the file's layout. Measured through OpenImageIO
// 2.4, deflate-compressed float: 1.9 times a 1.2 GB strip of 300 channels
// read 4 at a time, and a 201 MB tile around a 16 x 16 image; a 256 MB
// strip of every channel read whole costs nothing beside the samples.
constexpr double kUnitCopies = 2.0;

// The bytes of one unit a reader decodes at once, all its channels, and
// the share of it a read does not return.
std::pair<double, double> UnitBytes(const StoredPixels& p) {
    const double channels = p.separatePlanes ? 1.0 : double(p.channels);
    const double readShare = p.separatePlanes || p.channelsRead <= 0
                                 ? 1.0
                                 : std::min(1.0, double(p.channelsRead) / double(p.channels));
    const double pixelBytes = channels * p.decodedSampleBytes;
    switch (p.unit) {
        case StoredPixels::Unit::kWhole:
            return {double(p.width) * double(p.height) * double(p.channels) * p.decodedSampleBytes,
                    1.0};
        case StoredPixels::Unit::kTiles: {
            const double tilesAcross = std::ceil(double(p.width) / double(p.tileWidth));
            const double unitPixels = tilesAcross * double(p.tileWidth) * double(p.tileHeight);
            const double imagePixels = double(p.width) * double(std::min(p.tileHeight, p.height));
            return {unitPixels * pixelBytes, 1.0 - imagePixels / unitPixels * readShare};
        }
        case StoredPixels::Unit::kRows:
            break;
    }
    const double rows = p.rowsPerStrip > 0 ? double(std::min(p.rowsPerStrip, p.height)) : 1.0;
    return {rows * double(p.width) * pixelBytes, 1.0 - readShare};
}

}  // namespace

double ReaderBufferBytes(const StoredPixels& pixels) {
    if (pixels.width < 1 || pixels.height < 1) return 0.0;
    if (pixels.unit == StoredPixels::Unit::kTiles &&
        (pixels.tileWidth < 1 || pixels.tileHeight < 1)) {
        return 0.0;
    }
    const auto [bytes, unread] = UnitBytes(pixels);
    // A whole-image decoder keeps one buffer, which the reader copies from.
    if (pixels.unit == StoredPixels::Unit::kWhole) return bytes;
    return bytes * kUnitCopies * unread;
}

double LeastFileBytes(const StoredPixels& pixels) {
    if (pixels.storedBits <= 0 || pixels.bestRatio <= 0) return 0.0;
    return std::ceil(pixels.storedBits / 8.0 / pixels.bestRatio);
}

void CheckStoredPixels(const StoredPixels& pixels, std::uint64_t fileBytes,
                       const std::string& what) {
    const double least = LeastFileBytes(pixels);
    if (least <= double(fileBytes)) return;
    char need[32];
    std::snprintf(need, sizeof need, "%.0f", least);
    throw CliError(ExitCode::kInput,
                   "cannot read input " + what + ": its header declares " +
                       std::to_string(pixels.width) + "x" + std::to_string(pixels.height) +
                       " pixels of " + std::to_string(pixels.channels) + " channel" +
                       (pixels.channels == 1 ? "" : "s") + ", which need at least " + need +
                       " bytes even at the format's best compression; the file holds " +
                       std::to_string(fileBytes));
}

void CheckMemory(double bytes, const std::string& what) {
    const MemoryRoom room = AvailableMemory();
    if (room.bytes != 0 && bytes > double(room.bytes)) {
        throw CliError(ExitCode::kTooLarge, what + " needs about " + Gibibytes(bytes) +
                                                " of memory; " + Gibibytes(double(room.bytes)) +
                                                " is available (" + room.limit + ")");
    }
}

}  // namespace vexa::cli
