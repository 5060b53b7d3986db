#include "entry/pipl.h"

#include <cstring>
#include <string_view>

#include "entry/effect_identity.h"

namespace vexa::plugin {

namespace {

// A four-character code as the PiPL stores it: the 32-bit integer of the
// code, little-endian, so the characters appear reversed.
constexpr std::uint32_t FourCC(const char (&code)[5]) {
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(code[0])) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(code[1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(code[2])) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(code[3]));
}

constexpr std::uint16_t kPiPLReserved = 1;
constexpr std::uint32_t kPiPLListVersion = 0;
constexpr std::uint32_t kPropertyCount = 13;
constexpr std::uint16_t kPiPLVersionMajor = 2;
constexpr std::uint16_t kPiPLVersionMinor = 0;

class Writer {
public:
    void U8(std::uint8_t value) { bytes_.push_back(value); }
    void U16(std::uint16_t value) {
        U8(static_cast<std::uint8_t>(value));
        U8(static_cast<std::uint8_t>(value >> 8));
    }
    void U32(std::uint32_t value) {
        U16(static_cast<std::uint16_t>(value));
        U16(static_cast<std::uint16_t>(value >> 16));
    }
    void Bytes(std::string_view text) { bytes_.insert(bytes_.end(), text.begin(), text.end()); }
    void PadTo4(std::size_t from) {
        while ((bytes_.size() - from) % 4 != 0) U8(0);
    }
    std::vector<std::uint8_t> Take() { return std::move(bytes_); }

    // One property: vendor '8BIM', key, id 0, then the data the writer
    // callback emits, zero-padded to whole words. The length field counts
    // the padding unless `lengthOverride` gives another size.
    template <typename Data>
    void Property(std::uint32_t key, Data&& data, std::size_t lengthOverride = 0) {
        U32(FourCC("8BIM"));
        U32(key);
        U32(0);
        const std::size_t lengthAt = bytes_.size();
        U32(0);  // patched below
        const std::size_t start = bytes_.size();
        data();
        PadTo4(start);
        const auto length = static_cast<std::uint32_t>(lengthOverride != 0 ? lengthOverride
                                                                           : bytes_.size() - start);
        for (int i = 0; i < 4; ++i) {
            bytes_[lengthAt + i] = static_cast<std::uint8_t>(length >> (8 * i));
        }
    }

private:
    std::vector<std::uint8_t> bytes_;
};

// A string with a one-byte length in front.
void PascalString(Writer& out, std::string_view text) {
    out.U8(static_cast<std::uint8_t>(text.size()));
    out.Bytes(text);
}

}  // namespace

std::vector<std::uint8_t> BuildPiPL() {
    static_assert(sizeof kEffectCategory - 1 < 256, "one-byte length prefix");
    Writer out;
    out.U16(kPiPLReserved);
    out.U32(kPiPLListVersion);
    out.U32(kPropertyCount);

    out.Property(FourCC("kind"),
                 [&] { out.U32(static_cast<std::uint32_t>(PF_PluginKind_EFFECT)); });
    out.Property(FourCC("name"), [&] { PascalString(out, kEffectName); });
    out.Property(FourCC("catg"), [&] { PascalString(out, kEffectCategory); });
    // The entry point's name, zero-terminated.
    out.Property(FourCC("8664"), [&] {
        out.Bytes(kEffectMainName);
        out.U8(0);
    });
    out.Property(FourCC("ePVR"), [&] {
        out.U16(kPiPLVersionMajor);
        out.U16(kPiPLVersionMinor);
    });
    out.Property(FourCC("eSVR"), [&] {
        out.U16(static_cast<std::uint16_t>(kEffectApiMajor));
        out.U16(static_cast<std::uint16_t>(kEffectApiMinor));
    });
    out.Property(FourCC("eVER"), [&] { out.U32(kEffectVersion); });
    // The info flags are one 16-bit word; the length says 2 although the
    // padding makes the property a whole word.
    out.Property(
        FourCC("eINF"), [&] { out.U16(0); }, 2);
    out.Property(FourCC("eGLO"), [&] { out.U32(static_cast<std::uint32_t>(kEffectOutFlags)); });
    out.Property(FourCC("eGL2"), [&] { out.U32(static_cast<std::uint32_t>(kEffectOutFlags2)); });
    out.Property(FourCC("eMNA"), [&] { PascalString(out, kEffectMatchName); });
    out.Property(FourCC("aeFL"), [&] { out.U32(static_cast<std::uint32_t>(kPiPLReservedInfo)); });
    // The support URL, zero-terminated: empty, so four zero bytes.
    out.Property(FourCC("eURL"), [&] {
        out.Bytes(kEffectSupportURL);
        out.U8(0);
    });
    return out.Take();
}

}  // namespace vexa::plugin
