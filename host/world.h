// Image buffers ("worlds") as the host hands them to an effect: 8-bit, 16-bit
// or 32-bit float ARGB pixels, rows `rowbytes` apart. Every row carries
// padding past its last pixel, filled with a guard pattern, so that code which
// ignores rowbytes reads the wrong pixels and code which writes past a row's
// end is caught by PaddingIntact.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host_api.h"

namespace vexa::host {

enum class PixelDepth : int {
    k8 = 8,
    k16 = 16,
    kFloat = 32,
};

constexpr PixelDepth kAllDepths[] = {PixelDepth::k8, PixelDepth::k16, PixelDepth::kFloat};

std::size_t BytesPerPixel(PixelDepth depth);
PF_PixelFormat PixelFormatOf(PixelDepth depth);
const char* DepthName(PixelDepth depth);  // "8-bit", "16-bit", "32-bit float"
// The depth as command lines give it: "8", "16" or "32".
const char* DepthBits(PixelDepth depth);
// "8", "16" or "32" as a depth; none for any other text.
std::optional<PixelDepth> ParseDepth(std::string_view text);
// The value a full channel holds: 255, 32768 (not 65535) or 1.0.
double FullScale(PixelDepth depth);

// Four straight channels as reals, 1.0 = full scale.
struct Rgba {
    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;
    double alpha = 0.0;
};

// The depth of a world this host made (its reserved0 identifies it);
// false for a world the host does not know.
bool DepthOfWorld(const PF_EffectWorld& world, PixelDepth* depth);

// Padding past the last pixel of every row: three pixels and four bytes,
// so rowbytes is never width times the pixel size.
std::size_t RowPaddingBytes(PixelDepth depth);

// A world owning its pixels, or borrowing someone else's (Borrow, View).
// Movable, not copyable (use Copy).
class World {
public:
    World();  // 0 x 0, 8-bit
    // Throws HostError for a negative size or one whose rows do not fit the
    // 32-bit rowbytes. New pixels are transparent black.
    World(A_long width, A_long height, PixelDepth depth);

    // A world over pixels the caller owns and keeps alive while it lives,
    // rows `rowbytes` apart (at least the width's worth), such as an image
    // the caller reads from or renders into. It has no padding of its own,
    // so PaddingIntact has nothing to check. Throws HostError for null
    // pixels, a negative size or rows shorter than the width.
    static World Borrow(void* pixels, A_long width, A_long height, A_long rowbytes,
                        PixelDepth depth);
    // The pixels of `rect`, which must lie inside this world, in place: a
    // borrowed world whose writes land in this one. Handing out the layer
    // this way trusts the effect not to write to its input.
    World View(const PF_LRect& rect) const;
    bool borrowed() const { return storage_ == nullptr; }
    World(World&&) noexcept;
    World& operator=(World&&) noexcept;
    World(const World&) = delete;
    World& operator=(const World&) = delete;
    ~World();

    A_long width() const { return def_.width; }
    A_long height() const { return def_.height; }
    A_long rowbytes() const { return def_.rowbytes; }
    PixelDepth depth() const { return depth_; }

    // The world as the effect sees it. Stays valid while this World lives.
    PF_EffectWorld* def() { return &def_; }
    const PF_EffectWorld* def() const { return &def_; }

    void* PixelAddress(A_long x, A_long y);
    const void* PixelAddress(A_long x, A_long y) const;
    template <typename Pixel>
    Pixel& At(A_long x, A_long y) {
        return *static_cast<Pixel*>(PixelAddress(x, y));
    }
    template <typename Pixel>
    const Pixel& At(A_long x, A_long y) const {
        return *static_cast<const Pixel*>(PixelAddress(x, y));
    }

    // Channel c (0 alpha, 1 red, 2 green, 3 blue) of pixel (x, y) as
    // stored: 0..255, 0..32768 or a float.
    double Channel(A_long x, A_long y, int c) const;
    void SetChannel(A_long x, A_long y, int c, double stored);

    // Pixels as normalised values (1.0 = full scale), at any depth. Setting
    // an integer depth clamps to 0..1 and rounds to the nearest step, halves
    // up (NaN gives 0, as in the module); float keeps anything. Get is
    // exact; GetPixel rounds it to float, and SetPixel is Set of its floats.
    Rgba Get(A_long x, A_long y) const;
    void Set(A_long x, A_long y, const Rgba& value);
    void SetPixel(A_long x, A_long y, const PF_PixelFloat& value);
    PF_PixelFloat GetPixel(A_long x, A_long y) const;
    void Fill(const Rgba& value);

    // A value the effect never writes: NaN channels in float, channels above
    // full scale in 16-bit, and in 8-bit a magenta with zero alpha (which the
    // effect writes only as all-zero). Pre-filled into output worlds so that
    // pixels an effect left alone show up.
    void FillSentinel();
    bool IsSentinel(A_long x, A_long y) const;
    // Number of sentinel pixels; *first gets the first one in row order.
    std::int64_t CountSentinels(A_long* first_x = nullptr, A_long* first_y = nullptr) const;

    // True while no row's padding has been written to (always, for a
    // borrowed world, whose rows end where its owner's say).
    bool PaddingIntact() const;

    // A new world of the same depth holding the pixels of `rect`, which must
    // lie inside this world.
    World Copy(const PF_LRect& rect) const;
    World Copy() const;
    // Copies `src` (same depth) with its pixel (0, 0) landing on (x, y);
    // parts outside this world are dropped.
    void Paste(const World& src, A_long x, A_long y);

    // Compares the pixel bytes of two worlds of the same size and depth,
    // ignoring padding (NaN equals NaN of the same bits). On a difference,
    // *where says which pixel and what each side holds.
    bool SameBytes(const World& other, std::string* where = nullptr) const;

private:
    World(PF_EffectWorld def, PixelDepth depth);  // borrowed
    // Throws HostError unless `rect` lies inside this world.
    void CheckInside(const PF_LRect& rect) const;

    unsigned char* Base() const { return reinterpret_cast<unsigned char*>(def_.data); }

    PF_EffectWorld def_{};
    PixelDepth depth_ = PixelDepth::k8;
    std::unique_ptr<unsigned char[]> storage_;  // null when borrowed
};

// Human-readable pixel for failure messages: "(a, r, g, b)" as stored.
std::string DescribePixel(const World& world, A_long x, A_long y);

}  // namespace vexa::host
