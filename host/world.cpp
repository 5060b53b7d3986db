/*
 * Builds pixel buffers at three depths and gives the means to see what an effect did to them. An
 * owning world allocates its storage, fills in the def_ that effects see and guards its row
 * padding; Borrow and View wrap existing pixels and leave storage_ null, which is how the two
 * kinds are told apart. Pixel access goes through PixelAddress, which checks no bounds, so callers
 * keep within width and height. Get and Set convert between stored channels and fractions of full
 * scale. Sentinels have to be filled in before a render to be counted after it.
 */
#include "world.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>

#include "host_error.h"
#include "text.h"

namespace vexa::host {

namespace {

// What reserved0, the host's own pointer, of every world this host makes
// points at: enough for PF_GetPixelFormat and for the iterate suites to check
// a world's depth.
struct WorldTag {
    PixelDepth depth;
};
// A tag's address is its identity: DepthOfWorld compares reserved0 with the elements of this
// array, so worlds must point here and not at copies. The order must match the indexes in TagOf.
const WorldTag kWorldTags[] = {{PixelDepth::k8}, {PixelDepth::k16}, {PixelDepth::kFloat}};

const WorldTag* TagOf(PixelDepth depth) {
    switch (depth) {
        case PixelDepth::k8:
            return &kWorldTags[0];
        case PixelDepth::k16:
            return &kWorldTags[1];
        case PixelDepth::kFloat:
            return &kWorldTags[2];
    }
    // Reached only for a value that is none of the enumerators. BytesPerPixel, PixelFormatOf and
    // FullScale fall back to 8-bit too, so the four agree.
    return &kWorldTags[0];
}

// A 16-bit world says so in its flags, as the host's worlds do; the pixel
// format tells the rest.
PF_WorldFlags WorldFlagsOf(PixelDepth depth) {
    return depth == PixelDepth::k16 ? PF_WorldFlag_DEEP : 0;
}

// Written into every row's padding; checked by PaddingIntact.
constexpr unsigned char kGuardByte = 0xCD;
constexpr std::size_t kRowPadPixels = 3;
constexpr std::size_t kRowPadExtraBytes = 4;  // keeps rows 4-byte aligned

// 16-bit channels never exceed 32768, so 0xDEAD cannot be written.
constexpr A_u_short kSentinel16 = 0xDEAD;
// Magenta with zero alpha: the adapters write zero alpha only as an all-zero
// pixel (barring a magenta fill at alpha under 1/510).
constexpr PF_Pixel kSentinel8 = {0, 255, 0, 255};

// Writes one pixel of the given depth, so the buffer needs room for the largest, a float pixel.
// FillSentinel and IsSentinel both take the pattern from here, which keeps what is written and
// what is looked for the same.
void SentinelPixel(PixelDepth depth, unsigned char* bytes) {
    switch (depth) {
        case PixelDepth::k8:
            std::memcpy(bytes, &kSentinel8, sizeof kSentinel8);
            break;
        case PixelDepth::k16: {
            const PF_Pixel16 p = {kSentinel16, kSentinel16, kSentinel16, kSentinel16};
            std::memcpy(bytes, &p, sizeof p);
            break;
        }
        case PixelDepth::kFloat: {
            // NaN is unequal even to itself, so IsSentinel has to compare bytes and not values.
            const float nan = std::numeric_limits<float>::quiet_NaN();
            const PF_PixelFloat p = {nan, nan, nan, nan};
            std::memcpy(bytes, &p, sizeof p);
            break;
        }
    }
}

// The one table of the depths' names.
struct DepthSpelling {
    PixelDepth depth;
    const char* bits;
    const char* name;
};
constexpr DepthSpelling kDepthSpellings[] = {
    {PixelDepth::k8, "8", "8-bit"},
    {PixelDepth::k16, "16", "16-bit"},
    {PixelDepth::kFloat, "32", "32-bit float"},
};

// Null means the depth is not in the table; DepthName and DepthBits turn that into a placeholder
// text.
const DepthSpelling* SpellingOf(PixelDepth depth) {
    for (const DepthSpelling& spelling : kDepthSpellings) {
        if (spelling.depth == depth) return &spelling;
    }
    return nullptr;
}

// A fraction of full scale as the value a channel stores.
double Quantise(double value, PixelDepth depth) {
    if (depth == PixelDepth::kFloat) return value;
    // NaN has no integer value; it becomes 0, as in the module.
    if (std::isnan(value)) return 0.0;
    // NaN has to be gone by now, since clamp would let it through. At 8 bits 0.5 becomes 127.5 and
    // then 128, and 1.7 is clamped to 1.0 and becomes 255. The result is a whole number the
    // channel can hold, which the integer casts in SetChannel rely on.
    return std::floor(std::clamp(value, 0.0, 1.0) * FullScale(depth) + 0.5);
}

}  // namespace

std::size_t BytesPerPixel(PixelDepth depth) {
    switch (depth) {
        case PixelDepth::k8:
            return sizeof(PF_Pixel);
        case PixelDepth::k16:
            return sizeof(PF_Pixel16);
        case PixelDepth::kFloat:
            return sizeof(PF_PixelFloat);
    }
    return sizeof(PF_Pixel);
}

PF_PixelFormat PixelFormatOf(PixelDepth depth) {
    switch (depth) {
        case PixelDepth::k8:
            return PF_PixelFormat_ARGB32;
        case PixelDepth::k16:
            return PF_PixelFormat_ARGB64;
        case PixelDepth::kFloat:
            return PF_PixelFormat_ARGB128;
    }
    return PF_PixelFormat_ARGB32;
}

const char* DepthName(PixelDepth depth) {
    const DepthSpelling* spelling = SpellingOf(depth);
    return spelling != nullptr ? spelling->name : "unknown depth";
}

const char* DepthBits(PixelDepth depth) {
    const DepthSpelling* spelling = SpellingOf(depth);
    return spelling != nullptr ? spelling->bits : "?";
}

std::optional<PixelDepth> ParseDepth(std::string_view text) {
    const auto bits = ParseInteger(text);
    for (const DepthSpelling& spelling : kDepthSpellings) {
        // The number is compared in its decimal spelling, so the table's strings are the only list
        // of accepted depths. Testing bits first keeps an empty result from being dereferenced.
        if (bits && std::to_string(*bits) == spelling.bits) return spelling.depth;
    }
    return std::nullopt;
}

double FullScale(PixelDepth depth) {
    switch (depth) {
        case PixelDepth::k8:
            return 255.0;
        case PixelDepth::k16:
            return 32768.0;
        case PixelDepth::kFloat:
            return 1.0;
    }
    return 255.0;
}

// Compares the pointer without following it, so a null or foreign reserved0 is simply not found.
// When the answer is false, *depth is left as it was.
bool DepthOfWorld(const PF_EffectWorld& world, PixelDepth* depth) {
    for (const WorldTag& tag : kWorldTags) {
        if (world.reserved0 == &tag) {
            *depth = tag.depth;
            return true;
        }
    }
    return false;
}

// Pixels of 4, 8 and 16 bytes give 16, 28 and 52 bytes of padding. In 16-bit and float the padding
// is not a whole number of pixels (3.5 and 3.25), so stepping on by pixels alone does not land on
// the next row's start.
std::size_t RowPaddingBytes(PixelDepth depth) {
    return kRowPadPixels * BytesPerPixel(depth) + kRowPadExtraBytes;
}

// Goes through the allocating constructor, so even an empty world owns storage, one row of 16
// padding bytes, and borrowed() is false for it.
World::World() : World(0, 0, PixelDepth::k8) {}

World::World(A_long width, A_long height, PixelDepth depth) : depth_(depth) {
    if (width < 0 || height < 0) {
        std::ostringstream message;
        message << "a world cannot be " << width << " x " << height << " pixels";
        throw HostError(message.str());
    }
    const std::size_t pixel_bytes = BytesPerPixel(depth);
    // Widened to 64 bits before multiplying, so that the check below sees the true length and not
    // a wrapped one. A row of 100 pixels takes 400 + 16 = 416 bytes in 8-bit and 1600 + 52 = 1652
    // in float.
    const std::uint64_t row_bytes = std::uint64_t(width) * pixel_bytes + RowPaddingBytes(depth);
    if (row_bytes > std::uint64_t(std::numeric_limits<A_long>::max())) {
        std::ostringstream message;
        message << "a " << DepthName(depth) << " world " << width
                << " pixels wide has rows too long for a 32-bit rowbytes";
        throw HostError(message.str());
    }
    // Both factors are below 2^31 by now, so the product stays under 2^62 and cannot wrap. The
    // limit that follows matters where size_t has 32 bits.
    const std::uint64_t total = row_bytes * std::uint64_t(height);
    if (total > std::numeric_limits<std::size_t>::max() / 2) {
        throw HostError("a world that large cannot be allocated");
    }
    // At least one row, so that data is never null.
    const std::size_t bytes = static_cast<std::size_t>(std::max<std::uint64_t>(total, row_bytes));
    storage_.reset(new unsigned char[bytes]);
    // Zero bytes are also 0.0 in float, so one memset gives transparent black at each depth. The
    // guard has to be written after this, or it would be wiped.
    std::memset(storage_.get(), 0, bytes);

    def_.data = reinterpret_cast<PF_PixelPtr>(storage_.get());
    def_.rowbytes = static_cast<A_long>(row_bytes);
    def_.width = width;
    def_.height = height;
    def_.extent_hint = PF_LRect{0, 0, width, height};
    def_.pix_aspect_ratio = PF_RationalScale{1, 1};
    // The cast only suits the field's type. The tags are const and shared by all worlds of a
    // depth, so nothing may be written through this pointer.
    def_.reserved0 = const_cast<WorldTag*>(TagOf(depth));
    def_.world_flags = WorldFlagsOf(depth);

    // The guard starts right after the last pixel. PaddingIntact works out the same offset, and
    // the two must stay in step.
    const std::size_t used = std::size_t(width) * pixel_bytes;
    for (A_long y = 0; y < height; ++y) {
        std::memset(storage_.get() + std::size_t(y) * row_bytes + used, kGuardByte,
                    static_cast<std::size_t>(row_bytes) - used);
    }
}

World::World(PF_EffectWorld def, PixelDepth depth) : def_(def), depth_(depth) {}

World World::Borrow(void* pixels, A_long width, A_long height, A_long rowbytes, PixelDepth depth) {
    // A negative rowbytes is refused before the cast, which would turn it into a huge unsigned
    // number that passes the width test. Tightly packed rows are allowed: 100 pixels in 8-bit need
    // at least 400 bytes.
    if (pixels == nullptr || width < 0 || height < 0 || rowbytes < 0 ||
        std::uint64_t(rowbytes) < std::uint64_t(width) * BytesPerPixel(depth)) {
        std::ostringstream message;
        message << "cannot borrow " << width << " x " << height << " " << DepthName(depth)
                << " pixels "
                << (pixels == nullptr ? std::string("from a null address")
                                      : "with rows " + std::to_string(rowbytes) + " bytes apart");
        throw HostError(message.str());
    }
    PF_EffectWorld def{};
    def.data = static_cast<PF_PixelPtr>(pixels);
    def.rowbytes = rowbytes;
    def.width = width;
    def.height = height;
    def.extent_hint = PF_LRect{0, 0, width, height};
    def.pix_aspect_ratio = PF_RationalScale{1, 1};
    // Borrowed worlds carry the tag too, so DepthOfWorld knows them just as it knows owned ones.
    def.reserved0 = const_cast<WorldTag*>(TagOf(depth));
    def.world_flags = WorldFlagsOf(depth);
    return World(def, depth);
}

// The view holds a bare pointer into this world's pixels and must not outlive them. Moving this
// world elsewhere keeps the pixels in place; assigning another world to an owning one frees them.
World World::View(const PF_LRect& rect) const {
    // Must come before the address is formed, as PixelAddress would accept a position outside. The
    // view keeps this world's rowbytes, so each step down skips the pixels to the sides of rect.
    CheckInside(rect);
    // The effect sees input worlds through non-const pointers whichever way
    // the host holds them.
    return Borrow(const_cast<void*>(PixelAddress(rect.left, rect.top)), rect.right - rect.left,
                  rect.bottom - rect.top, rowbytes(), depth_);
}

World::World(World&& other) noexcept
    : def_(other.def_), depth_(other.depth_), storage_(std::move(other.storage_)) {
    // Leaves the source as an empty 0 x 0 world that no longer points at pixels it has given up. A
    // pointer taken earlier from its def() does not follow the move and now sees that empty world.
    other.def_ = PF_EffectWorld{};
}

World& World::operator=(World&& other) noexcept {
    // Without this test, moving a world onto itself would end with its own def_ cleared.
    if (this != &other) {
        def_ = other.def_;
        depth_ = other.depth_;
        // Frees the pixels this world owned before, so views onto them end here.
        storage_ = std::move(other.storage_);
        other.def_ = PF_EffectWorld{};
    }
    return *this;
}

World::~World() = default;

// The coordinates are widened before multiplying, so the offset is not worked out in 32 bits. With
// rowbytes 416 in 8-bit, pixel (2, 3) starts at 3 * 416 + 2 * 4 = 1256.
void* World::PixelAddress(A_long x, A_long y) {
    return Base() + std::size_t(y) * std::size_t(def_.rowbytes) +
           std::size_t(x) * BytesPerPixel(depth_);
}

const void* World::PixelAddress(A_long x, A_long y) const {
    return Base() + std::size_t(y) * std::size_t(def_.rowbytes) +
           std::size_t(x) * BytesPerPixel(depth_);
}

double World::Channel(A_long x, A_long y, int c) const {
    const auto* pixel = static_cast<const unsigned char*>(PixelAddress(x, y));
    switch (depth_) {
        case PixelDepth::k8:
            return pixel[c];
        case PixelDepth::k16: {
            A_u_short v;
            // Copies the bytes out instead of reading through a cast pointer, since borrowed
            // pixels may start at an address not aligned for the channel type.
            std::memcpy(&v, pixel + std::size_t(c) * sizeof v, sizeof v);
            return v;
        }
        case PixelDepth::kFloat: {
            float v;
            std::memcpy(&v, pixel + std::size_t(c) * sizeof v, sizeof v);
            return v;
        }
    }
    return 0.0;
}

// Stores without clamping or rounding: the integer depths drop any fraction, and a value outside
// the channel's range has no defined result in the cast. Pass only what the channel can hold, as
// Set does through Quantise.
void World::SetChannel(A_long x, A_long y, int c, double stored) {
    auto* pixel = static_cast<unsigned char*>(PixelAddress(x, y));
    switch (depth_) {
        case PixelDepth::k8:
            pixel[c] = static_cast<A_u_char>(stored);
            break;
        case PixelDepth::k16: {
            const auto v = static_cast<A_u_short>(stored);
            std::memcpy(pixel + std::size_t(c) * sizeof v, &v, sizeof v);
            break;
        }
        case PixelDepth::kFloat: {
            const auto v = static_cast<float>(stored);
            std::memcpy(pixel + std::size_t(c) * sizeof v, &v, sizeof v);
            break;
        }
    }
}

// Memory order is alpha first while Rgba puts alpha last, hence the indexes 1, 2, 3, 0. A value
// that was rounded on the way in stays rounded: 0.5 set in 8-bit is stored as 128 and reads back
// as 128 / 255, about 0.502.
Rgba World::Get(A_long x, A_long y) const {
    const double scale = FullScale(depth_);
    return Rgba{Channel(x, y, 1) / scale, Channel(x, y, 2) / scale, Channel(x, y, 3) / scale,
                Channel(x, y, 0) / scale};
}

void World::Set(A_long x, A_long y, const Rgba& value) {
    SetChannel(x, y, 0, Quantise(value.alpha, depth_));
    SetChannel(x, y, 1, Quantise(value.red, depth_));
    SetChannel(x, y, 2, Quantise(value.green, depth_));
    SetChannel(x, y, 3, Quantise(value.blue, depth_));
}

void World::SetPixel(A_long x, A_long y, const PF_PixelFloat& value) {
    Set(x, y, Rgba{value.red, value.green, value.blue, value.alpha});
}

PF_PixelFloat World::GetPixel(A_long x, A_long y) const {
    const Rgba value = Get(x, y);
    return PF_PixelFloat{static_cast<float>(value.alpha), static_cast<float>(value.red),
                         static_cast<float>(value.green), static_cast<float>(value.blue)};
}

void World::Fill(const Rgba& value) {
    for (A_long y = 0; y < height(); ++y) {
        for (A_long x = 0; x < width(); ++x) {
            Set(x, y, value);
        }
    }
}

// Writes pixels only and leaves the padding alone, so PaddingIntact still works on a world filled
// this way.
void World::FillSentinel() {
    unsigned char sentinel[sizeof(PF_PixelFloat)];
    SentinelPixel(depth_, sentinel);
    const std::size_t pixel_bytes = BytesPerPixel(depth_);
    for (A_long y = 0; y < height(); ++y) {
        for (A_long x = 0; x < width(); ++x) {
            std::memcpy(PixelAddress(x, y), sentinel, pixel_bytes);
        }
    }
}

bool World::IsSentinel(A_long x, A_long y) const {
    unsigned char sentinel[sizeof(PF_PixelFloat)];
    SentinelPixel(depth_, sentinel);
    return std::memcmp(PixelAddress(x, y), sentinel, BytesPerPixel(depth_)) == 0;
}

std::int64_t World::CountSentinels(A_long* first_x, A_long* first_y) const {
    std::int64_t count = 0;
    for (A_long y = 0; y < height(); ++y) {
        for (A_long x = 0; x < width(); ++x) {
            if (IsSentinel(x, y)) {
                // The first hit is the one met while count is still 0, so this has to precede the
                // increment. Both pointers must be given for either to be written, and neither is
                // touched if there is no sentinel.
                if (count == 0 && first_x != nullptr && first_y != nullptr) {
                    *first_x = x;
                    *first_y = y;
                }
                ++count;
            }
        }
    }
    return count;
}

bool World::PaddingIntact() const {
    // Past the end of a borrowed row may lie the owner's own pixels, as in a View, and no guard
    // was written there to compare with.
    if (borrowed()) {
        return true;
    }
    const std::size_t used = std::size_t(width()) * BytesPerPixel(depth_);
    for (A_long y = 0; y < height(); ++y) {
        const unsigned char* row = Base() + std::size_t(y) * std::size_t(rowbytes());
        for (std::size_t i = used; i < std::size_t(rowbytes()); ++i) {
            if (row[i] != kGuardByte) {
                return false;
            }
        }
    }
    return true;
}

void World::CheckInside(const PF_LRect& rect) const {
    // Right and bottom are exclusive, so they may equal the width and height, and a rectangle with
    // equal edges is empty but accepted. In a 100 x 50 world (0, 0, 100, 50) passes and (90, 0,
    // 101, 50) throws. Callers can then subtract the edges without a negative or overflowing size.
    if (rect.left < 0 || rect.top < 0 || rect.right > width() || rect.bottom > height() ||
        rect.right < rect.left || rect.bottom < rect.top) {
        std::ostringstream message;
        message << "rectangle (" << rect.left << ", " << rect.top << ", " << rect.right << ", "
                << rect.bottom << ") is not inside a " << width() << " x " << height() << " world";
        throw HostError(message.str());
    }
}

World World::Copy(const PF_LRect& rect) const {
    CheckInside(rect);
    World copy(rect.right - rect.left, rect.bottom - rect.top, depth_);
    // Counts pixels only, without padding. The two worlds may have different rowbytes, so rows are
    // copied one by one, and the new world's guard stays whole.
    const std::size_t row_bytes = std::size_t(copy.width()) * BytesPerPixel(depth_);
    for (A_long y = 0; y < copy.height(); ++y) {
        std::memcpy(copy.PixelAddress(0, y), PixelAddress(rect.left, rect.top + y), row_bytes);
    }
    return copy;
}

World World::Copy() const { return Copy(PF_LRect{0, 0, width(), height()}); }

void World::Paste(const World& src, A_long x, A_long y) {
    if (src.depth() != depth_) {
        throw HostError("cannot paste a world of another depth");
    }
    // Clips the landing area to this world. A source 10 wide pasted at x = -4 into a world 100
    // wide gets left 0 and right 6, and copying starts at source column 0 - (-4) = 4.
    const A_long left = std::max<A_long>(0, x);
    const A_long top = std::max<A_long>(0, y);
    // Added in 64 bits because x plus the source width can pass the 32-bit range. The cast back
    // loses nothing: the minimum is at most this world's width and not below x.
    const A_long right =
        static_cast<A_long>(std::min<std::int64_t>(width(), std::int64_t{x} + src.width()));
    const A_long bottom =
        static_cast<A_long>(std::min<std::int64_t>(height(), std::int64_t{y} + src.height()));
    // Nothing overlaps, or src is empty. Going on would turn a negative width into a huge byte
    // count.
    if (right <= left || bottom <= top) {
        return;
    }
    const std::size_t row_bytes = std::size_t(right - left) * BytesPerPixel(depth_);
    for (A_long row = top; row < bottom; ++row) {
        // Subtracting x and y turns a place in this world into the matching one in src. memcpy
        // needs separate ranges, so src must not be a view that overlaps the landing area.
        std::memcpy(PixelAddress(left, row), src.PixelAddress(left - x, row - y), row_bytes);
    }
}

bool World::SameBytes(const World& other, std::string* where) const {
    // Has to be settled first, because the loops below index both worlds with this one's size and
    // depth. Rowbytes may differ, as each side finds its rows by its own.
    if (other.width() != width() || other.height() != height() || other.depth() != depth_) {
        if (where != nullptr) {
            std::ostringstream message;
            message << "worlds differ in shape: " << width() << " x " << height() << " "
                    << DepthName(depth_) << " against " << other.width() << " x " << other.height()
                    << " " << DepthName(other.depth());
            *where = message.str();
        }
        return false;
    }
    const std::size_t pixel_bytes = BytesPerPixel(depth_);
    for (A_long y = 0; y < height(); ++y) {
        // Whole rows are compared first, and only a row that differs is searched for the pixel. As
        // bytes are compared, 0.0 and -0.0 count as different.
        if (std::memcmp(PixelAddress(0, y), other.PixelAddress(0, y),
                        std::size_t(width()) * pixel_bytes) == 0) {
            continue;
        }
        for (A_long x = 0; x < width(); ++x) {
            if (std::memcmp(PixelAddress(x, y), other.PixelAddress(x, y), pixel_bytes) != 0) {
                if (where != nullptr) {
                    *where = "pixel " + std::to_string(x) + "," + std::to_string(y) + " is " +
                             DescribePixel(*this, x, y) + " against " + DescribePixel(other, x, y);
                }
                return false;
            }
        }
    }
    return true;
}

std::string DescribePixel(const World& world, A_long x, A_long y) {
    std::ostringstream text;
    // Nine significant digits tell any two different finite floats apart, so a difference in the
    // last bit still shows in SameBytes's message.
    text.precision(9);
    switch (world.depth()) {
        case PixelDepth::k8: {
            const PF_Pixel& p = world.At<PF_Pixel>(x, y);
            // Without the casts the stream would print 8-bit channels as characters, not numbers.
            text << "(" << int(p.alpha) << ", " << int(p.red) << ", " << int(p.green) << ", "
                 << int(p.blue) << ")";
            break;
        }
        case PixelDepth::k16: {
            const PF_Pixel16& p = world.At<PF_Pixel16>(x, y);
            text << "(" << p.alpha << ", " << p.red << ", " << p.green << ", " << p.blue << ")";
            break;
        }
        case PixelDepth::kFloat: {
            const PF_PixelFloat& p = world.At<PF_PixelFloat>(x, y);
            text << "(" << p.alpha << ", " << p.red << ", " << p.green << ", " << p.blue << ")";
            break;
        }
    }
    return text.str();
}

}  // namespace vexa::host
