// Sizes refused up front with a clear message, so that an absurd request
// fails at once instead of being killed for running out of memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vexa::cli {

// The largest layer side the host accepts, as compositing hosts commonly do.
constexpr long long kMaxLayerSide = 30000;

// Refuses a layer of width × height that is empty or larger than the host's
// largest layer. `what` names it in the message ("--size", "input ...").
// Throws CliError with ExitCode::kTooLarge.
void CheckLayerSize(long long width, long long height, const std::string& what);

// Refuses work that needs `bytes` of memory when this process may not take
// that much more. `what` names the work ("a 6000x6000 32-bit render").
// Throws CliError with ExitCode::kTooLarge.
void CheckMemory(double bytes, const std::string& what);

// How a file stores its pixels, as its header says: what decides the
// buffers its reader holds while it reads, and the fewest bytes the file
// could hold those pixels in. A header alone can claim any size; what it
// claims is checked against both before a pixel is read.
struct StoredPixels {
    // How the reader decodes the image.
    enum class Unit {
        kRows,   // row by row, or strips of `rowsPerStrip` rows
        kTiles,  // a row of `tileWidth` × `tileHeight` tiles at a time
        kWhole,  // the whole image at once, into a buffer of its own
    };
    Unit unit = Unit::kRows;
    long long width = 0;  // the image the reader decodes (GIF: its canvas)
    long long height = 0;
    int channels = 0;               // every channel stored, used or not
    bool separatePlanes = false;    // each channel in strips or tiles of its own
    double decodedSampleBytes = 0;  // one sample as the reader holds it
    long long tileWidth = 0;
    long long tileHeight = 0;
    long long rowsPerStrip = 0;  // 0: not stored in strips
    // The fewest channels one read asks for (colour and alpha, or the
    // others); 0: every channel.
    int channelsRead = 0;
    // The pixel data the largest unit a reader decodes at once holds in the
    // file, in bits before compression, and how many times smaller its
    // compression can make it at best: 1 uncompressed, 1032 for deflate.
    // 0 for either: no bound is known.
    double storedBits = 0;
    double bestRatio = 0;
};

// The bytes a reader holds for `pixels` beyond the samples it returns:
// the unit it decodes at once, with the copies it makes of it on the way,
// where the unit holds more than a read returns (channels not asked for, a
// tile past the image's edge); a whole-image decoder's own image.
double ReaderBufferBytes(const StoredPixels& pixels);

// The fewest bytes a file needs to hold the largest unit `pixels` declares;
// 0 when the format does not bound it.
double LeastFileBytes(const StoredPixels& pixels);

// Refuses a header that declares more pixel data than a file of `fileBytes`
// can hold: what it claims cannot be there, and reading it would only
// allocate for it. `what` names the file. Throws CliError with
// ExitCode::kInput.
void CheckStoredPixels(const StoredPixels& pixels, std::uint64_t fileBytes,
                       const std::string& what);

// An image is written a band of rows at a time, each turned into the file's
// form in a buffer of this size (or of one row, where a row is larger).
constexpr std::size_t kWriteBandBytes = std::size_t(1) << 20;

// The cores this machine has, at least 1: a render runs on every one.
unsigned Cores();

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
