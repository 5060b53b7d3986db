// The host's binary interface, figure by figure: every size, alignment,
// member offset, suite slot and constant that host_api.h relies on, typed in
// from the host's own layouts for x86-64 Windows (protocol 13.28). Each row
// is a static_assert, and this file is compiled into the module on Linux and
// in the MinGW-w64 build of Vexa_Tessel.aex, so a layout that drifts from the
// host's fails the build on both targets instead of crashing in the host.
// The same figures hold on x86-64 Linux because every member has a
// fixed-width type.
//
// Rows are in the host's order. A type is checked for its exact fixed-width
// type, not only its size: `long` would pass a size check on Windows and
// break on Linux. A member is checked for its type, offset and size; a suite
// slot for being a function pointer at its offset; a record for its size and
// alignment, which also catches a member missing at the end.
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "entry/host_api.h"

namespace {

// Compares two terminated strings during compilation, where std::strcmp cannot be used because it
// is not constexpr. The comparison is exact, so a difference in case or a trailing space counts as
// a mismatch.
constexpr bool SameText(const char* a, const char* b) {
    // The loop goes on while either string has characters left. For "PF" against "PFX" the third
    // step compares the terminator with 'X' and returns false. Joining the tests with && would
    // stop there and call the two equal.
    for (; *a != '\0' || *b != '\0'; ++a, ++b) {
        // Returning at the first difference also keeps the reads in bounds: when one string ends
        // before the other, its terminator differs from the other's character, so neither pointer
        // moves past its terminator.
        if (*a != *b) return false;
    }
    // Reached only when both strings end at the same position with no difference before it. Two
    // empty strings get here without entering the loop.
    return true;
}

}  // namespace

// An integer type: exactly this fixed-width type, of this size and signedness.
#define TESSEL_ABI_INTEGER(Name, Plain, size, is_signed)                   \
    static_assert(std::is_same_v<Name, Plain> && sizeof(Name) == (size) && \
                      std::is_signed_v<Name> == (is_signed),               \
                  #Name " is not " #Plain)
// Takes no signedness argument, unlike the integer macro, because float and double are signed by
// nature. The exact type is compared as well as the size.
#define TESSEL_ABI_FLOAT(Name, Plain, size) \
    static_assert(std::is_same_v<Name, Plain> && sizeof(Name) == (size), #Name " is not " #Plain)
// Checks only that the name is some pointer of 8 bytes. What it points to is not compared, so a
// handle redefined to point at another type still passes here; the member rows catch a change only
// where they spell out the type.
#define TESSEL_ABI_POINTER(Name) \
    static_assert(std::is_pointer_v<Name> && sizeof(Name) == 8, #Name " is not a pointer")
// A record or union: its size and alignment.
#define TESSEL_ABI_RECORD(Record, size, align)                   \
    static_assert(sizeof(Record) == (size), "size of " #Record); \
    static_assert(alignof(Record) == (align), "alignment of " #Record)
// A member, nested ones written with a dot: its type, offset and size.
#define TESSEL_ABI_MEMBER(Record, member, Type, offset, size)                                    \
    static_assert(                                                                               \
        std::is_same_v<std::remove_reference_t<decltype(std::declval<Record&>().member)>, Type>, \
        "type of " #Record "." #member);                                                         \
    static_assert(offsetof(Record, member) == (offset), "offset of " #Record "." #member);       \
    static_assert(sizeof(std::declval<Record&>().member) == (size), "size of " #Record "." #member)
// A member whose type has no name (the anonymous unions): offset and size.
#define TESSEL_ABI_UNION(Record, member, offset, size)                                     \
    static_assert(offsetof(Record, member) == (offset), "offset of " #Record "." #member); \
    static_assert(sizeof(std::declval<Record&>().member) == (size), "size of " #Record "." #member)
// A function slot of a suite or callback block: a function pointer at its
// offset (slot n sits at 8 x n).
#define TESSEL_ABI_SLOT(Record, member, offset)                                            \
    static_assert(std::is_pointer_v<decltype(Record::member)> &&                           \
                      std::is_function_v<std::remove_pointer_t<decltype(Record::member)>>, \
                  #Record "." #member " is not a function pointer");                       \
    static_assert(offsetof(Record, member) == (offset), "slot of " #Record "." #member)
// Compares values and not types, so an enumerator, a macro or a constexpr variable can all be
// checked this way. The name must be usable in a constant expression, or the row itself does not
// compile.
#define TESSEL_ABI_CONSTANT(name, value) static_assert((name) == (value), "value of " #name)
// Both arguments must be readable at compile time, because SameText runs inside the static_assert.
// A string whose contents are only known at run time cannot be checked by this row.
#define TESSEL_ABI_STRING(name, text) static_assert(SameText(name, text), "text of " #name)

// Every figure below is for a 64-bit target.
static_assert(sizeof(void*) == 8, "the host's interface is laid out for x86-64");
// Plain char, PF_Boolean's type, is signed on the host's platforms.
static_assert(std::is_signed_v<char>, "plain char is signed");

// ---------------------------------------------------------------------------
// Base types: name, fixed-width type, size, signed
// ---------------------------------------------------------------------------
TESSEL_ABI_INTEGER(A_char, char, 1, true);
// In C++ char, signed char and unsigned char are three distinct types, so this row and the A_char
// row cannot both be met by one definition, even though each type takes one byte.
TESSEL_ABI_INTEGER(A_u_char, std::uint8_t, 1, false);
TESSEL_ABI_INTEGER(A_short, std::int16_t, 2, true);
TESSEL_ABI_INTEGER(A_u_short, std::uint16_t, 2, false);
// The width matters wherever this type repeats. With an 8-byte long, as on x86-64 Linux, the four
// members of PF_LRect would take 32 bytes in place of 16 and shift what follows in each record
// that embeds it.
TESSEL_ABI_INTEGER(A_long, std::int32_t, 4, true);
TESSEL_ABI_INTEGER(A_u_long, std::uint32_t, 4, false);
// The interface has three Boolean types that are not interchangeable: this one is an unsigned
// byte, PF_Boolean is a plain char, and SPBoolean is a signed 32-bit integer. Using the wrong one
// in a record can move the members after it.
TESSEL_ABI_INTEGER(A_Boolean, std::uint8_t, 1, false);
TESSEL_ABI_INTEGER(A_Err, std::int32_t, 4, true);
// Holds 16 integer bits and 16 fraction bits, given the A_Fixed_ONE value of 65536 checked further
// down. So 1.5 is stored as 98304, and the signed range runs from -32768 to just under 32768. This
// row checks the storage only, not the scale.
TESSEL_ABI_INTEGER(A_Fixed, std::int32_t, 4, true);
TESSEL_ABI_INTEGER(A_UFixed, std::uint32_t, 4, false);
TESSEL_ABI_FLOAT(A_FpLong, double, 8);
TESSEL_ABI_FLOAT(A_FpShort, float, 4);
// The underlying type of std::int64_t differs by platform: long on x86-64 Linux, long long on
// 64-bit Windows. Comparing with the fixed-width name lets one row hold on both.
TESSEL_ABI_INTEGER(A_intptr_t, std::int64_t, 8, true);
// On x86-64 Linux std::uint64_t is unsigned long, so a definition spelled unsigned long long would
// fail there although it also has 8 bytes. The alias has to be built from the fixed-width name.
TESSEL_ABI_INTEGER(A_u_longlong, std::uint64_t, 8, false);
TESSEL_ABI_INTEGER(A_HandleSize, std::uint64_t, 8, false);
TESSEL_ABI_POINTER(A_Handle);
TESSEL_ABI_INTEGER(A_UTF16Char, std::uint16_t, 2, false);
TESSEL_ABI_INTEGER(PF_Boolean, char, 1, true);
TESSEL_ABI_INTEGER(PF_Fixed, std::int32_t, 4, true);
TESSEL_ABI_INTEGER(PF_UFixed, std::uint32_t, 4, false);
TESSEL_ABI_FLOAT(PF_FpLong, double, 8);
TESSEL_ABI_FLOAT(PF_FpShort, float, 4);
// Since this is a plain 32-bit integer and not an enum or class, the dispatcher's catch (PF_Err)
// also catches a thrown A_Err or SPErr. C++ sees the three aliases as one type.
TESSEL_ABI_INTEGER(PF_Err, std::int32_t, 4, true);
TESSEL_ABI_POINTER(PF_ProgPtr);
TESSEL_ABI_POINTER(PF_Handle);
TESSEL_ABI_INTEGER(PF_ParamIndex, std::int32_t, 4, true);
TESSEL_ABI_INTEGER(PF_ParamValue, std::int32_t, 4, true);
TESSEL_ABI_INTEGER(PF_ParamType, std::int32_t, 4, true);
TESSEL_ABI_INTEGER(PF_ParamFlags, std::int32_t, 4, true);
TESSEL_ABI_INTEGER(PF_ParamUIFlags, std::int32_t, 4, true);
TESSEL_ABI_INTEGER(PF_ChangeFlags, std::int32_t, 4, true);
// Only 16 bits wide, unlike the neighbouring flag types. In the slider records it shares a 4-byte
// word with precision; at 32 bits it would move from offset 90 to 92 in PF_FixedSliderDef and
// enlarge the record from 92 to 96 bytes.
TESSEL_ABI_INTEGER(PF_ValueDisplayFlags, std::int16_t, 2, true);
TESSEL_ABI_INTEGER(PF_FSliderFlags, std::uint32_t, 4, false);
// Signed, yet the format codes checked below fit: the largest, 1650946657, is under the limit of
// 2147483647.
TESSEL_ABI_INTEGER(PF_PixelFormat, std::int32_t, 4, true);
TESSEL_ABI_INTEGER(PF_Quality, std::int32_t, 4, true);
TESSEL_ABI_INTEGER(PF_Field, std::int32_t, 4, true);
TESSEL_ABI_INTEGER(PF_ModeFlags, std::int32_t, 4, true);
TESSEL_ABI_INTEGER(PF_ChannelMask, std::int32_t, 4, true);
TESSEL_ABI_INTEGER(PF_WorldFlags, std::int32_t, 4, true);
TESSEL_ABI_INTEGER(PF_InFlags, std::int32_t, 4, true);
TESSEL_ABI_INTEGER(PF_OutFlags, std::int32_t, 4, true);
TESSEL_ABI_INTEGER(PF_OutFlags2, std::int32_t, 4, true);
// A plain integer instead of an enum, so the dispatcher can receive a selector it has no name for
// and still compare it by range.
TESSEL_ABI_INTEGER(PF_Cmd, std::int32_t, 4, true);
TESSEL_ABI_POINTER(PF_PixelPtr);
TESSEL_ABI_POINTER(PF_ParamList);
TESSEL_ABI_POINTER(PF_ParamDefPtr);
TESSEL_ABI_POINTER(PF_ParamDefH);
TESSEL_ABI_POINTER(PF_PluginDataPtr);
// Sixteen bits wide because it sits at offset 34 in PF_PreRenderOutput, straight after two
// one-byte members at 32 and 33.
TESSEL_ABI_INTEGER(PF_RenderOutputFlags, std::int16_t, 2, true);
TESSEL_ABI_INTEGER(PF_GPU_Framework, std::int32_t, 4, true);
TESSEL_ABI_INTEGER(SPErr, std::int32_t, 4, true);
TESSEL_ABI_INTEGER(AEGP_PluginID, std::int32_t, 4, true);
TESSEL_ABI_POINTER(AEGP_EffectRefH);
TESSEL_ABI_POINTER(AEGP_StreamRefH);
// Unsigned, which is why the rows for its flag values carry a u suffix: both sides of those
// comparisons then have the same signedness.
TESSEL_ABI_INTEGER(AEGP_DynStreamFlags, std::uint32_t, 4, false);
TESSEL_ABI_INTEGER(AEGP_EffectFlags, std::int32_t, 4, true);
TESSEL_ABI_INTEGER(AEGP_EffectIndex, std::int32_t, 4, true);
TESSEL_ABI_INTEGER(AEGP_InstalledEffectKey, std::int32_t, 4, true);
TESSEL_ABI_INTEGER(AEGP_KeyInterpolationMask, std::int32_t, 4, true);
TESSEL_ABI_INTEGER(AEGP_LTimeMode, std::int16_t, 2, true);
TESSEL_ABI_POINTER(AEGP_LayerH);
TESSEL_ABI_INTEGER(AEGP_LayerStream, std::int32_t, 4, true);
TESSEL_ABI_INTEGER(AEGP_MaskIDVal, std::int32_t, 4, true);
TESSEL_ABI_POINTER(AEGP_MaskRefH);
TESSEL_ABI_INTEGER(AEGP_MaskStream, std::int32_t, 4, true);
TESSEL_ABI_POINTER(AEGP_MemHandle);
TESSEL_ABI_INTEGER(AEGP_StreamFlags, std::int32_t, 4, true);
TESSEL_ABI_INTEGER(AEGP_StreamGroupingType, std::int32_t, 4, true);
TESSEL_ABI_INTEGER(AEGP_StreamType, std::int32_t, 4, true);
TESSEL_ABI_POINTER(PF_ArbitraryH);
TESSEL_ABI_INTEGER(PF_KeyIndex, std::int32_t, 4, true);
TESSEL_ABI_POINTER(PF_LayerAudio);
TESSEL_ABI_INTEGER(PF_PathID, std::uint32_t, 4, false);
TESSEL_ABI_POINTER(PF_SndSamplePtr);
// This type and the next two sound types are 16 bits each. They sit one after another at offsets
// 8, 10 and 12 of PF_SoundFormatInfo, so widening one would shift those behind it.
TESSEL_ABI_INTEGER(PF_SoundChannels, std::int16_t, 2, true);
TESSEL_ABI_INTEGER(PF_SoundFormat, std::int16_t, 2, true);
TESSEL_ABI_INTEGER(PF_SoundSampleSize, std::int16_t, 2, true);
TESSEL_ABI_INTEGER(PF_TimeDir, std::int32_t, 4, true);
TESSEL_ABI_INTEGER(SPBoolean, std::int32_t, 4, true);

// ---------------------------------------------------------------------------
// Geometry: record (size, alignment), then member (type, offset, size)
// ---------------------------------------------------------------------------
TESSEL_ABI_RECORD(PF_LRect, 16, 4);
// The four edges have the same type, so exchanging two of them would leave the record's size and
// alignment as they are. Only the offset rows notice such a swap.
TESSEL_ABI_MEMBER(PF_LRect, left, A_long, 0, 4);
TESSEL_ABI_MEMBER(PF_LRect, top, A_long, 4, 4);
TESSEL_ABI_MEMBER(PF_LRect, right, A_long, 8, 4);
TESSEL_ABI_MEMBER(PF_LRect, bottom, A_long, 12, 4);

TESSEL_ABI_RECORD(PF_Point, 8, 4);
// Horizontal comes first. Both coordinates have one type, so again the offsets alone fix the
// order.
TESSEL_ABI_MEMBER(PF_Point, h, A_long, 0, 4);
TESSEL_ABI_MEMBER(PF_Point, v, A_long, 4, 4);

TESSEL_ABI_RECORD(PF_RationalScale, 8, 4);
TESSEL_ABI_MEMBER(PF_RationalScale, num, A_long, 0, 4);
// The denominator is unsigned while the numerator is signed. Dividing them directly in C++ turns a
// negative numerator into a large unsigned one: -1 over 2 gives 2147483647. Convert both to
// floating point before dividing.
TESSEL_ABI_MEMBER(PF_RationalScale, den, A_u_long, 4, 4);

// ---------------------------------------------------------------------------
// Pixels
// ---------------------------------------------------------------------------
TESSEL_ABI_RECORD(PF_Pixel, 4, 1);
// Alpha is the first byte in memory and blue the last. On little-endian x86-64 a pixel loaded as
// one 32-bit word therefore has alpha in its lowest 8 bits, so code that copies channels by
// position must not assume RGBA order.
TESSEL_ABI_MEMBER(PF_Pixel, alpha, A_u_char, 0, 1);
TESSEL_ABI_MEMBER(PF_Pixel, red, A_u_char, 1, 1);
TESSEL_ABI_MEMBER(PF_Pixel, green, A_u_char, 2, 1);
TESSEL_ABI_MEMBER(PF_Pixel, blue, A_u_char, 3, 1);

// Keeps the channel order of the 8-bit pixel with each channel doubled in width, so a row of the
// same width needs twice the bytes. The alignment is 2, not 8.
TESSEL_ABI_RECORD(PF_Pixel16, 8, 2);
TESSEL_ABI_MEMBER(PF_Pixel16, alpha, A_u_short, 0, 2);
TESSEL_ABI_MEMBER(PF_Pixel16, red, A_u_short, 2, 2);
TESSEL_ABI_MEMBER(PF_Pixel16, green, A_u_short, 4, 2);
TESSEL_ABI_MEMBER(PF_Pixel16, blue, A_u_short, 6, 2);

// Sixteen bytes long but aligned only to 4, so the type gives no promise that a pixel starts on a
// 16-byte boundary. Vector code that requires such alignment cannot rely on this record for it.
TESSEL_ABI_RECORD(PF_PixelFloat, 16, 4);
TESSEL_ABI_MEMBER(PF_PixelFloat, alpha, PF_FpShort, 0, 4);
TESSEL_ABI_MEMBER(PF_PixelFloat, red, PF_FpShort, 4, 4);
TESSEL_ABI_MEMBER(PF_PixelFloat, green, PF_FpShort, 8, 4);
TESSEL_ABI_MEMBER(PF_PixelFloat, blue, PF_FpShort, 12, 4);

// ---------------------------------------------------------------------------
// Worlds
// ---------------------------------------------------------------------------
TESSEL_ABI_RECORD(PF_LayerDef, 120, 8);
TESSEL_ABI_MEMBER(PF_LayerDef, reserved0, void*, 0, 8);
TESSEL_ABI_MEMBER(PF_LayerDef, reserved1, void*, 8, 8);
TESSEL_ABI_MEMBER(PF_LayerDef, world_flags, PF_WorldFlags, 16, 4);
// The flags before this pointer end at byte 20, so 4 bytes of padding bring it to a multiple of 8.
// The pointer is typed for 8-bit pixels; for the deeper formats it has to be cast to the matching
// pixel type.
TESSEL_ABI_MEMBER(PF_LayerDef, data, PF_PixelPtr, 24, 8);
// A row's length is stored in bytes and separately from width, so step between rows with this
// value and not with width times the pixel size. A 100-pixel row needs 400, 800 or 1600 bytes at
// the three depths, and the stored figure may be larger.
TESSEL_ABI_MEMBER(PF_LayerDef, rowbytes, A_long, 32, 4);
TESSEL_ABI_MEMBER(PF_LayerDef, width, A_long, 36, 4);
TESSEL_ABI_MEMBER(PF_LayerDef, height, A_long, 40, 4);
TESSEL_ABI_MEMBER(PF_LayerDef, extent_hint, PF_UnionableRect, 44, 16);
// The rectangle before it ends at 60, and 4 bytes of padding put this pointer at 64.
TESSEL_ABI_MEMBER(PF_LayerDef, platform_ref, void*, 64, 8);
TESSEL_ABI_MEMBER(PF_LayerDef, reserved_long1, A_long, 72, 4);
// A pointer in spite of its name. Declared as a 4-byte integer it would fit directly after
// reserved_long1 at 76 and pull pix_aspect_ratio from 88 down to 80.
TESSEL_ABI_MEMBER(PF_LayerDef, reserved_long4, void*, 80, 8);
TESSEL_ABI_MEMBER(PF_LayerDef, pix_aspect_ratio, PF_RationalScale, 88, 8);
TESSEL_ABI_MEMBER(PF_LayerDef, reserved_long2, void*, 96, 8);
TESSEL_ABI_MEMBER(PF_LayerDef, origin_x, A_long, 104, 4);
TESSEL_ABI_MEMBER(PF_LayerDef, origin_y, A_long, 108, 4);
TESSEL_ABI_MEMBER(PF_LayerDef, reserved_long3, A_long, 112, 4);
// Spelled this way throughout because default is a C++ keyword. The member ends at exactly 120, a
// multiple of 8, so the record has no padding at its end.
TESSEL_ABI_MEMBER(PF_LayerDef, dephault, A_long, 116, 4);

// ---------------------------------------------------------------------------
// Parameter definitions
// ---------------------------------------------------------------------------
TESSEL_ABI_RECORD(PF_ParamDef, 176, 8);
TESSEL_ABI_UNION(PF_ParamDef, uu, 0, 4);
// The id and the change flags occupy the same 4 bytes. Storing one overwrites the other, so code
// must know which meaning applies to the command it is handling.
TESSEL_ABI_MEMBER(PF_ParamDef, uu.id, A_long, 0, 4);
TESSEL_ABI_MEMBER(PF_ParamDef, uu.change_flags, PF_ChangeFlags, 0, 4);
TESSEL_ABI_MEMBER(PF_ParamDef, ui_flags, PF_ParamUIFlags, 4, 4);
TESSEL_ABI_MEMBER(PF_ParamDef, ui_width, A_short, 8, 2);
TESSEL_ABI_MEMBER(PF_ParamDef, ui_height, A_short, 10, 2);
TESSEL_ABI_MEMBER(PF_ParamDef, param_type, PF_ParamType, 12, 4);
// The characters lie inside the record, with no pointer to outside text. The 32 bytes hold the 31
// characters of PF_MAX_EFFECT_PARAM_NAME_LEN and a terminator.
TESSEL_ABI_MEMBER(PF_ParamDef, name, A_char[32], 16, 32);
TESSEL_ABI_MEMBER(PF_ParamDef, flags, PF_ParamFlags, 48, 4);
// Fills bytes 52 to 55, which bring the union behind it to a multiple of 8. Without this member
// the compiler would pad the same gap, so the union's offset would not show that it was gone.
TESSEL_ABI_MEMBER(PF_ParamDef, unused, A_long, 52, 4);
// The union takes the record from 56 to its full 176 bytes. Its size comes from its largest
// alternative, the 120-byte layer definition, so a change to PF_LayerDef also changes the size of
// each parameter definition.
TESSEL_ABI_MEMBER(PF_ParamDef, u, PF_ParamDefUnion, 56, 120);

TESSEL_ABI_RECORD(PF_ParamDefUnion, 120, 8);
TESSEL_ABI_MEMBER(PF_ParamDefUnion, ld, PF_LayerDef, 0, 120);
// The alternatives all start at offset 0 and overlap. Their sizes differ widely, from 8 bytes for
// a colour to 120 for a layer, so writing through one and reading through another gives unrelated
// bytes. The param_type member outside the union tells which alternative applies.
TESSEL_ABI_MEMBER(PF_ParamDefUnion, sd, PF_SliderDef, 0, 88);
TESSEL_ABI_MEMBER(PF_ParamDefUnion, fd, PF_FixedSliderDef, 0, 92);
TESSEL_ABI_MEMBER(PF_ParamDefUnion, ad, PF_AngleDef, 0, 16);
TESSEL_ABI_MEMBER(PF_ParamDefUnion, bd, PF_CheckBoxDef, 0, 16);
TESSEL_ABI_MEMBER(PF_ParamDefUnion, cd, PF_ColorDef, 0, 8);
TESSEL_ABI_MEMBER(PF_ParamDefUnion, td, PF_PointDef, 0, 20);
TESSEL_ABI_MEMBER(PF_ParamDefUnion, pd, PF_PopupDef, 0, 16);
TESSEL_ABI_MEMBER(PF_ParamDefUnion, fs_d, PF_FloatSliderDef, 0, 88);
TESSEL_ABI_MEMBER(PF_ParamDefUnion, arb_d, PF_ArbitraryDef, 0, 32);
TESSEL_ABI_MEMBER(PF_ParamDefUnion, path_d, PF_PathDef, 0, 12);
TESSEL_ABI_MEMBER(PF_ParamDefUnion, button_d, PF_ButtonDef, 0, 16);
TESSEL_ABI_MEMBER(PF_ParamDefUnion, point3d_d, PF_Point3DDef, 0, 64);

TESSEL_ABI_RECORD(PF_SliderDef, 88, 4);
TESSEL_ABI_MEMBER(PF_SliderDef, value, PF_ParamValue, 0, 4);
TESSEL_ABI_MEMBER(PF_SliderDef, value_str, A_char[32], 4, 32);
TESSEL_ABI_MEMBER(PF_SliderDef, value_desc, A_char[32], 36, 32);
// The two 32-byte texts end at 68, and five 4-byte values follow: 68 + 5 x 4 = 88. The valid range
// comes before the slider range, and since both use one type, only the offsets tell them apart.
TESSEL_ABI_MEMBER(PF_SliderDef, valid_min, PF_ParamValue, 68, 4);
TESSEL_ABI_MEMBER(PF_SliderDef, valid_max, PF_ParamValue, 72, 4);
TESSEL_ABI_MEMBER(PF_SliderDef, slider_min, PF_ParamValue, 76, 4);
TESSEL_ABI_MEMBER(PF_SliderDef, slider_max, PF_ParamValue, 80, 4);
TESSEL_ABI_MEMBER(PF_SliderDef, dephault, PF_ParamValue, 84, 4);

// Repeats the layout of PF_SliderDef up to byte 88 with fixed-point values in place of integers,
// then adds two 16-bit members, which gives 92. A value of 1 here means 1/65536, not one.
TESSEL_ABI_RECORD(PF_FixedSliderDef, 92, 4);
TESSEL_ABI_MEMBER(PF_FixedSliderDef, value, PF_Fixed, 0, 4);
TESSEL_ABI_MEMBER(PF_FixedSliderDef, value_str, A_char[32], 4, 32);
TESSEL_ABI_MEMBER(PF_FixedSliderDef, value_desc, A_char[32], 36, 32);
TESSEL_ABI_MEMBER(PF_FixedSliderDef, valid_min, PF_Fixed, 68, 4);
TESSEL_ABI_MEMBER(PF_FixedSliderDef, valid_max, PF_Fixed, 72, 4);
TESSEL_ABI_MEMBER(PF_FixedSliderDef, slider_min, PF_Fixed, 76, 4);
TESSEL_ABI_MEMBER(PF_FixedSliderDef, slider_max, PF_Fixed, 80, 4);
TESSEL_ABI_MEMBER(PF_FixedSliderDef, dephault, PF_Fixed, 84, 4);
TESSEL_ABI_MEMBER(PF_FixedSliderDef, precision, A_short, 88, 2);
TESSEL_ABI_MEMBER(PF_FixedSliderDef, display_flags, PF_ValueDisplayFlags, 90, 2);

TESSEL_ABI_RECORD(PF_FloatSliderDef, 88, 8);
// The value is a double, which raises the record's alignment to 8. The fixed-point and integer
// sliders have an alignment of 4.
TESSEL_ABI_MEMBER(PF_FloatSliderDef, value, PF_FpLong, 0, 8);
TESSEL_ABI_MEMBER(PF_FloatSliderDef, phase, PF_FpLong, 8, 8);
TESSEL_ABI_MEMBER(PF_FloatSliderDef, value_desc, A_char[32], 16, 32);
// The limits and the default are single precision although the value is double. A limit of 0.1 is
// held as about 0.1000000015, so comparing it for equality with the double 0.1 fails.
TESSEL_ABI_MEMBER(PF_FloatSliderDef, valid_min, PF_FpShort, 48, 4);
TESSEL_ABI_MEMBER(PF_FloatSliderDef, valid_max, PF_FpShort, 52, 4);
TESSEL_ABI_MEMBER(PF_FloatSliderDef, slider_min, PF_FpShort, 56, 4);
TESSEL_ABI_MEMBER(PF_FloatSliderDef, slider_max, PF_FpShort, 60, 4);
TESSEL_ABI_MEMBER(PF_FloatSliderDef, dephault, PF_FpShort, 64, 4);
TESSEL_ABI_MEMBER(PF_FloatSliderDef, precision, A_short, 68, 2);
TESSEL_ABI_MEMBER(PF_FloatSliderDef, display_flags, PF_ValueDisplayFlags, 70, 2);
TESSEL_ABI_MEMBER(PF_FloatSliderDef, fs_flags, PF_FSliderFlags, 72, 4);
TESSEL_ABI_MEMBER(PF_FloatSliderDef, curve_tolerance, PF_FpShort, 76, 4);
// One byte, followed by 3 bytes of padding that bring exponent to 84. That padding has no member
// name, so only clearing the whole record sets it.
TESSEL_ABI_MEMBER(PF_FloatSliderDef, useExponent, PF_Boolean, 80, 1);
TESSEL_ABI_MEMBER(PF_FloatSliderDef, exponent, PF_FpShort, 84, 4);

TESSEL_ABI_RECORD(PF_AngleDef, 16, 4);
TESSEL_ABI_MEMBER(PF_AngleDef, value, PF_Fixed, 0, 4);
// The default directly follows the value here, while the slider records place it after the limits.
// The four members share one type, so a copy made in slider order would compile and mix up the
// limits.
TESSEL_ABI_MEMBER(PF_AngleDef, dephault, PF_Fixed, 4, 4);
TESSEL_ABI_MEMBER(PF_AngleDef, valid_min, PF_Fixed, 8, 4);
TESSEL_ABI_MEMBER(PF_AngleDef, valid_max, PF_Fixed, 12, 4);

TESSEL_ABI_RECORD(PF_CheckBoxDef, 16, 8);
TESSEL_ABI_MEMBER(PF_CheckBoxDef, value, PF_ParamValue, 0, 4);
TESSEL_ABI_MEMBER(PF_CheckBoxDef, dephault, PF_Boolean, 4, 1);
// This byte and the 16-bit member after it fill bytes 5 to 7, so the union with the label pointer
// starts at 8 without hidden padding.
TESSEL_ABI_MEMBER(PF_CheckBoxDef, reserved, A_char, 5, 1);
TESSEL_ABI_MEMBER(PF_CheckBoxDef, reserved1, A_short, 6, 2);
TESSEL_ABI_UNION(PF_CheckBoxDef, u, 8, 8);
// Stores only the address of the label, unlike the parameter's name, whose characters are held
// inside PF_ParamDef.
TESSEL_ABI_MEMBER(PF_CheckBoxDef, u.nameptr, const A_char*, 8, 8);

TESSEL_ABI_RECORD(PF_ColorDef, 8, 1);
// Made of byte channels, so the alignment is 1 and the record can sit at an odd address. The
// current colour and the default are both 4-byte pixels with 8 bits per channel.
TESSEL_ABI_MEMBER(PF_ColorDef, value, PF_UnionablePixel, 0, 4);
TESSEL_ABI_MEMBER(PF_ColorDef, dephault, PF_UnionablePixel, 4, 4);

TESSEL_ABI_RECORD(PF_PointDef, 20, 4);
TESSEL_ABI_MEMBER(PF_PointDef, x_value, PF_Fixed, 0, 4);
TESSEL_ABI_MEMBER(PF_PointDef, y_value, PF_Fixed, 4, 4);
TESSEL_ABI_MEMBER(PF_PointDef, reserved, A_char[3], 8, 3);
// The three reserved bytes before it put this flag in the last byte of its word. Without them it
// would move to 8 while x_dephault stayed at 12 and the size at 20, so only this member's offset
// would reveal the change.
TESSEL_ABI_MEMBER(PF_PointDef, restrict_bounds, PF_Boolean, 11, 1);
TESSEL_ABI_MEMBER(PF_PointDef, x_dephault, PF_Fixed, 12, 4);
TESSEL_ABI_MEMBER(PF_PointDef, y_dephault, PF_Fixed, 16, 4);

TESSEL_ABI_RECORD(PF_PopupDef, 16, 8);
TESSEL_ABI_MEMBER(PF_PopupDef, value, PF_ParamValue, 0, 4);
// The entry count and the default are 16-bit while the chosen value is 32-bit. Together they take
// 4 + 2 + 2 = 8 bytes, so the pointer to the entry names follows directly. A count above 32767
// cannot be stored.
TESSEL_ABI_MEMBER(PF_PopupDef, num_choices, A_short, 4, 2);
TESSEL_ABI_MEMBER(PF_PopupDef, dephault, A_short, 6, 2);
TESSEL_ABI_UNION(PF_PopupDef, u, 8, 8);
TESSEL_ABI_MEMBER(PF_PopupDef, u.namesptr, const A_char*, 8, 8);

TESSEL_ABI_RECORD(PF_ButtonDef, 16, 8);
TESSEL_ABI_MEMBER(PF_ButtonDef, value, PF_ParamValue, 0, 4);
// The value ends at 4 and the pointer needs a multiple of 8, which leaves bytes 4 to 7 as padding.
// In PF_PopupDef the same bytes hold the count and the default.
TESSEL_ABI_UNION(PF_ButtonDef, u, 8, 8);
TESSEL_ABI_MEMBER(PF_ButtonDef, u.namesptr, const A_char*, 8, 8);

TESSEL_ABI_RECORD(PF_ArbitraryDef, 32, 8);
TESSEL_ABI_MEMBER(PF_ArbitraryDef, id, A_short, 0, 2);
// Names just 2 of the 6 bytes between id and the first handle; bytes 4 to 7 are padding added by
// the compiler.
TESSEL_ABI_MEMBER(PF_ArbitraryDef, pad, A_short, 2, 2);
TESSEL_ABI_MEMBER(PF_ArbitraryDef, dephault, PF_ArbitraryH, 8, 8);
TESSEL_ABI_MEMBER(PF_ArbitraryDef, value, PF_ArbitraryH, 16, 8);
TESSEL_ABI_MEMBER(PF_ArbitraryDef, refconPV, void*, 24, 8);

TESSEL_ABI_RECORD(PF_PathDef, 12, 4);
TESSEL_ABI_MEMBER(PF_PathDef, path_id, PF_PathID, 0, 4);
TESSEL_ABI_MEMBER(PF_PathDef, reserved0, A_long, 4, 4);
TESSEL_ABI_MEMBER(PF_PathDef, dephault, A_long, 8, 4);

TESSEL_ABI_RECORD(PF_Point3DDef, 64, 8);
// Coordinates are doubles here, while PF_PointDef stores fixed-point numbers. Code that handles
// both kinds of point has to divide the 2D values by 65536 and must not do so with these.
TESSEL_ABI_MEMBER(PF_Point3DDef, x_value, PF_FpLong, 0, 8);
TESSEL_ABI_MEMBER(PF_Point3DDef, y_value, PF_FpLong, 8, 8);
TESSEL_ABI_MEMBER(PF_Point3DDef, z_value, PF_FpLong, 16, 8);
TESSEL_ABI_MEMBER(PF_Point3DDef, x_dephault, PF_FpLong, 24, 8);
TESSEL_ABI_MEMBER(PF_Point3DDef, y_dephault, PF_FpLong, 32, 8);
TESSEL_ABI_MEMBER(PF_Point3DDef, z_dephault, PF_FpLong, 40, 8);
TESSEL_ABI_MEMBER(PF_Point3DDef, reserved, char[16], 48, 16);

// ---------------------------------------------------------------------------
// Command records
// ---------------------------------------------------------------------------
TESSEL_ABI_RECORD(PF_InData, 408, 8);
// The callback block is embedded by value and not pointed to, so its 176 bytes set the position of
// everything after it. Adding one slot to PF_InteractCallbacks would push utils from 176 to 184
// and shift the rest.
TESSEL_ABI_MEMBER(PF_InData, inter, PF_InteractCallbacks, 0, 176);
TESSEL_ABI_MEMBER(PF_InData, utils, PF_UtilCallbacks*, 176, 8);
TESSEL_ABI_MEMBER(PF_InData, effect_ref, PF_ProgPtr, 184, 8);
TESSEL_ABI_MEMBER(PF_InData, quality, PF_Quality, 192, 4);
TESSEL_ABI_MEMBER(PF_InData, version, PF_SpecVersion, 196, 4);
TESSEL_ABI_MEMBER(PF_InData, serial_num, A_long, 200, 4);
TESSEL_ABI_MEMBER(PF_InData, appl_id, A_long, 204, 4);
TESSEL_ABI_MEMBER(PF_InData, num_params, A_long, 208, 4);
TESSEL_ABI_MEMBER(PF_InData, reserved, A_long, 212, 4);
TESSEL_ABI_MEMBER(PF_InData, what_cpu, A_long, 216, 4);
TESSEL_ABI_MEMBER(PF_InData, what_fpu, A_long, 220, 4);
TESSEL_ABI_MEMBER(PF_InData, current_time, A_long, 224, 4);
TESSEL_ABI_MEMBER(PF_InData, time_step, A_long, 228, 4);
TESSEL_ABI_MEMBER(PF_InData, total_time, A_long, 232, 4);
TESSEL_ABI_MEMBER(PF_InData, local_time_step, A_long, 236, 4);
// Unsigned, while current_time and the other times are signed. Times count in units of one over
// this scale, so 60 at a scale of 30 is 2 seconds. An integer division of -30 by 30 here would
// give 143165575 instead of -1.
TESSEL_ABI_MEMBER(PF_InData, time_scale, A_u_long, 240, 4);
TESSEL_ABI_MEMBER(PF_InData, field, PF_Field, 244, 4);
TESSEL_ABI_MEMBER(PF_InData, shutter_angle, PF_Fixed, 248, 4);
TESSEL_ABI_MEMBER(PF_InData, width, A_long, 252, 4);
TESSEL_ABI_MEMBER(PF_InData, height, A_long, 256, 4);
// Offset 260 is a multiple of 4 but not of 8, so this rectangle has to consist of members no wider
// than 4 bytes, or padding would appear before it.
TESSEL_ABI_MEMBER(PF_InData, extent_hint, PF_Rect, 260, 16);
TESSEL_ABI_MEMBER(PF_InData, output_origin_x, A_long, 276, 4);
TESSEL_ABI_MEMBER(PF_InData, output_origin_y, A_long, 280, 4);
TESSEL_ABI_MEMBER(PF_InData, downsample_x, PF_RationalScale, 284, 8);
TESSEL_ABI_MEMBER(PF_InData, downsample_y, PF_RationalScale, 292, 8);
TESSEL_ABI_MEMBER(PF_InData, pixel_aspect_ratio, PF_RationalScale, 300, 8);
TESSEL_ABI_MEMBER(PF_InData, in_flags, PF_InFlags, 308, 4);
TESSEL_ABI_MEMBER(PF_InData, global_data, PF_Handle, 312, 8);
TESSEL_ABI_MEMBER(PF_InData, sequence_data, PF_Handle, 320, 8);
TESSEL_ABI_MEMBER(PF_InData, frame_data, PF_Handle, 328, 8);
TESSEL_ABI_MEMBER(PF_InData, start_sampL, A_long, 336, 4);
TESSEL_ABI_MEMBER(PF_InData, dur_sampL, A_long, 340, 4);
TESSEL_ABI_MEMBER(PF_InData, total_sampL, A_long, 344, 4);
// The three sample counts end at 348, and 4 bytes of padding bring the sound record to 352 because
// it contains a double and a pointer. Its 32 bytes then lead exactly to the next pointer at 384.
TESSEL_ABI_MEMBER(PF_InData, src_snd, PF_SoundWorld, 352, 32);
// The way to the suites: AboutCommand hands this pointer to its SuiteCache before it asks for the
// ANSI suite. If the offset were wrong, the module would take unrelated bytes for a table of
// functions.
TESSEL_ABI_MEMBER(PF_InData, pica_basicP, SPBasicSuite*, 384, 8);
TESSEL_ABI_MEMBER(PF_InData, pre_effect_source_origin_x, A_long, 392, 4);
TESSEL_ABI_MEMBER(PF_InData, pre_effect_source_origin_y, A_long, 396, 4);
// Ends at 404, and 4 bytes of padding round the record up to 408. A further 4-byte member added
// here would leave the size unchanged, so the size row would not report it.
TESSEL_ABI_MEMBER(PF_InData, shutter_phase, PF_Fixed, 400, 4);

TESSEL_ABI_RECORD(PF_InteractCallbacks, 176, 8);
TESSEL_ABI_SLOT(PF_InteractCallbacks, checkout_param, 0);
TESSEL_ABI_SLOT(PF_InteractCallbacks, checkin_param, 8);
TESSEL_ABI_SLOT(PF_InteractCallbacks, add_param, 16);
TESSEL_ABI_SLOT(PF_InteractCallbacks, abort, 24);
TESSEL_ABI_SLOT(PF_InteractCallbacks, progress, 32);
TESSEL_ABI_SLOT(PF_InteractCallbacks, register_ui, 40);
TESSEL_ABI_SLOT(PF_InteractCallbacks, checkout_layer_audio, 48);
TESSEL_ABI_SLOT(PF_InteractCallbacks, checkin_layer_audio, 56);
TESSEL_ABI_SLOT(PF_InteractCallbacks, get_audio_data, 64);
// Nine slots end at 72. The two reserved arrays add 3 x 8 and 10 x 8 bytes, which gives the 176
// that PF_InData counts on; changing an element count shifts that whole record.
TESSEL_ABI_MEMBER(PF_InteractCallbacks, reserved_str, void* [3], 72, 24);
TESSEL_ABI_MEMBER(PF_InteractCallbacks, reserved, void* [10], 96, 80);

TESSEL_ABI_RECORD(PF_SpecVersion, 4, 2);
// Two 16-bit halves, so the record is aligned to 2 and fits into 4 bytes at offset 196 of
// PF_InData. Reading it as one 32-bit integer on x86-64 would put the minor number in the upper
// half.
TESSEL_ABI_MEMBER(PF_SpecVersion, major, A_short, 0, 2);
TESSEL_ABI_MEMBER(PF_SpecVersion, minor, A_short, 2, 2);

TESSEL_ABI_RECORD(PF_SoundWorld, 32, 8);
TESSEL_ABI_MEMBER(PF_SoundWorld, fi, PF_SoundFormatInfo, 0, 16);
TESSEL_ABI_MEMBER(PF_SoundWorld, num_samples, A_long, 16, 4);
// The sample count ends at 20, so 4 bytes of padding come before this pointer. The pointer is
// untyped; how to read the samples depends on the format record at the start.
TESSEL_ABI_MEMBER(PF_SoundWorld, dataP, void*, 24, 8);

TESSEL_ABI_RECORD(PF_SoundFormatInfo, 16, 8);
TESSEL_ABI_MEMBER(PF_SoundFormatInfo, rateF, PF_FpLong, 0, 8);
TESSEL_ABI_MEMBER(PF_SoundFormatInfo, num_channels, PF_SoundChannels, 8, 2);
TESSEL_ABI_MEMBER(PF_SoundFormatInfo, format, PF_SoundFormat, 10, 2);
// Ends at 14; the double at the start forces the size up to 16, which is where num_samples begins
// in PF_SoundWorld.
TESSEL_ABI_MEMBER(PF_SoundFormatInfo, sample_size, PF_SoundSampleSize, 12, 2);

TESSEL_ABI_RECORD(PF_OutData, 408, 8);
TESSEL_ABI_MEMBER(PF_OutData, my_version, A_u_long, 0, 4);
TESSEL_ABI_MEMBER(PF_OutData, name, A_char[32], 4, 32);
// The 32-character name starts at 4 and ends at 36, so the compiler adds 4 bytes to reach 40. The
// same kind of gap follows num_params and flat_sdata_size, which each stand before a handle.
TESSEL_ABI_MEMBER(PF_OutData, global_data, PF_Handle, 40, 8);
TESSEL_ABI_MEMBER(PF_OutData, num_params, A_long, 48, 4);
TESSEL_ABI_MEMBER(PF_OutData, sequence_data, PF_Handle, 56, 8);
TESSEL_ABI_MEMBER(PF_OutData, flat_sdata_size, A_long, 64, 4);
TESSEL_ABI_MEMBER(PF_OutData, frame_data, PF_Handle, 72, 8);
TESSEL_ABI_MEMBER(PF_OutData, width, A_long, 80, 4);
TESSEL_ABI_MEMBER(PF_OutData, height, A_long, 84, 4);
TESSEL_ABI_MEMBER(PF_OutData, origin, PF_Point, 88, 8);
TESSEL_ABI_MEMBER(PF_OutData, out_flags, PF_OutFlags, 96, 4);
// The About handler formats its text straight into this array. The formatted result and its
// terminator must fit into 256 bytes, because sprintf takes no buffer length.
TESSEL_ABI_MEMBER(PF_OutData, return_msg, A_char[256], 100, 256);
TESSEL_ABI_MEMBER(PF_OutData, start_sampL, A_long, 356, 4);
TESSEL_ABI_MEMBER(PF_OutData, dur_sampL, A_long, 360, 4);
TESSEL_ABI_MEMBER(PF_OutData, dest_snd, PF_SoundWorld, 368, 32);
// Lies far behind out_flags, which is at 96, and ends at 404 with 4 bytes of padding after it. The
// total equals that of PF_InData although the layouts differ, so a matching size alone proves
// nothing about which record a pointer refers to.
TESSEL_ABI_MEMBER(PF_OutData, out_flags2, PF_OutFlags2, 400, 4);

// ---------------------------------------------------------------------------
// Extra records of the user-changed-parameter and smart render commands
// ---------------------------------------------------------------------------
TESSEL_ABI_RECORD(PF_UserChangedParamExtra, 4, 4);
// The record holds just this index. RouteClassic casts its untyped extra pointer to this type for
// the user-changed command only, so the cast is tied to that one selector.
TESSEL_ABI_MEMBER(PF_UserChangedParamExtra, param_index, PF_ParamIndex, 0, 4);

TESSEL_ABI_RECORD(PF_RenderRequest, 44, 4);
TESSEL_ABI_MEMBER(PF_RenderRequest, rect, PF_LRect, 0, 16);
TESSEL_ABI_MEMBER(PF_RenderRequest, field, PF_Field, 16, 4);
TESSEL_ABI_MEMBER(PF_RenderRequest, channel_mask, PF_ChannelMask, 20, 4);
TESSEL_ABI_MEMBER(PF_RenderRequest, preserve_rgb_of_zero_alpha, PF_Boolean, 24, 1);
// Rounds the one-byte flag before it up to a full word: 24 + 1 + 3 = 28, where the reserved
// integers begin.
TESSEL_ABI_MEMBER(PF_RenderRequest, unused, char[3], 25, 3);
TESSEL_ABI_MEMBER(PF_RenderRequest, reserved, A_long[4], 28, 16);

TESSEL_ABI_RECORD(PF_PreRenderInput, 64, 8);
TESSEL_ABI_MEMBER(PF_PreRenderInput, output_request, PF_RenderRequest, 0, 44);
// Sits at 44, directly behind the request, which works because the request is aligned to 4 and has
// no padding at its end. Two bytes of padding follow before the GPU pointer at 48.
TESSEL_ABI_MEMBER(PF_PreRenderInput, bitdepth, std::int16_t, 44, 2);
TESSEL_ABI_MEMBER(PF_PreRenderInput, gpu_data, const void*, 48, 8);
TESSEL_ABI_MEMBER(PF_PreRenderInput, what_gpu, PF_GPU_Framework, 56, 4);
TESSEL_ABI_MEMBER(PF_PreRenderInput, device_index, A_u_long, 60, 4);

TESSEL_ABI_RECORD(PF_PreRenderOutput, 56, 8);
TESSEL_ABI_MEMBER(PF_PreRenderOutput, result_rect, PF_LRect, 0, 16);
TESSEL_ABI_MEMBER(PF_PreRenderOutput, max_result_rect, PF_LRect, 16, 16);
TESSEL_ABI_MEMBER(PF_PreRenderOutput, solid, PF_Boolean, 32, 1);
TESSEL_ABI_MEMBER(PF_PreRenderOutput, reserved, PF_Boolean, 33, 1);
// The two one-byte members at 32 and 33 leave this one at an even offset. It ends at 36, and 4
// bytes of padding precede the data pointer at 40.
TESSEL_ABI_MEMBER(PF_PreRenderOutput, flags, PF_RenderOutputFlags, 34, 2);
TESSEL_ABI_MEMBER(PF_PreRenderOutput, pre_render_data, void*, 40, 8);
// Checked as a slot although this is a data record, because the macro only needs a function
// pointer at a known offset. It stands next to pre_render_data, the memory it is meant to release.
TESSEL_ABI_SLOT(PF_PreRenderOutput, delete_pre_render_data_func, 48);

TESSEL_ABI_RECORD(PF_CheckoutResult, 76, 4);
TESSEL_ABI_MEMBER(PF_CheckoutResult, result_rect, PF_LRect, 0, 16);
TESSEL_ABI_MEMBER(PF_CheckoutResult, max_result_rect, PF_LRect, 16, 16);
TESSEL_ABI_MEMBER(PF_CheckoutResult, par, PF_RationalScale, 32, 8);
TESSEL_ABI_MEMBER(PF_CheckoutResult, solid, PF_Boolean, 40, 1);
TESSEL_ABI_MEMBER(PF_CheckoutResult, reservedB, PF_Boolean[3], 41, 3);
// The solid flag and three reserved bytes fill one word, so this starts at 44. The remaining sum
// is 44 + 4 + 4 + 24 = 76, which with 4-byte alignment needs no padding at the end.
TESSEL_ABI_MEMBER(PF_CheckoutResult, ref_width, A_long, 44, 4);
TESSEL_ABI_MEMBER(PF_CheckoutResult, ref_height, A_long, 48, 4);
TESSEL_ABI_MEMBER(PF_CheckoutResult, reserved, A_long[6], 52, 24);

TESSEL_ABI_RECORD(PF_PreRenderCallbacks, 16, 8);
TESSEL_ABI_SLOT(PF_PreRenderCallbacks, checkout_layer, 0);
TESSEL_ABI_SLOT(PF_PreRenderCallbacks, GuidMixInPtr, 8);

TESSEL_ABI_RECORD(PF_PreRenderExtra, 24, 8);
// The record contains only three pointers, so the input, output and callbacks are checked as
// records of their own. Nothing they hold affects the 24 bytes here.
TESSEL_ABI_MEMBER(PF_PreRenderExtra, input, PF_PreRenderInput*, 0, 8);
TESSEL_ABI_MEMBER(PF_PreRenderExtra, output, PF_PreRenderOutput*, 8, 8);
TESSEL_ABI_MEMBER(PF_PreRenderExtra, cb, PF_PreRenderCallbacks*, 16, 8);

TESSEL_ABI_RECORD(PF_SmartRenderInput, 72, 8);
TESSEL_ABI_MEMBER(PF_SmartRenderInput, output_request, PF_RenderRequest, 0, 44);
TESSEL_ABI_MEMBER(PF_SmartRenderInput, bitdepth, std::int16_t, 44, 2);
// Inserted before the GPU pointer, which moves gpu_data from 48 in PF_PreRenderInput to 56 here.
// The two inputs agree up to bitdepth only, so one cannot be read through the other's type.
TESSEL_ABI_MEMBER(PF_SmartRenderInput, pre_render_data, void*, 48, 8);
TESSEL_ABI_MEMBER(PF_SmartRenderInput, gpu_data, const void*, 56, 8);
TESSEL_ABI_MEMBER(PF_SmartRenderInput, what_gpu, PF_GPU_Framework, 64, 4);
TESSEL_ABI_MEMBER(PF_SmartRenderInput, device_index, A_u_long, 68, 4);

TESSEL_ABI_RECORD(PF_SmartRenderCallbacks, 24, 8);
TESSEL_ABI_SLOT(PF_SmartRenderCallbacks, checkout_layer_pixels, 0);
TESSEL_ABI_SLOT(PF_SmartRenderCallbacks, checkin_layer_pixels, 8);
TESSEL_ABI_SLOT(PF_SmartRenderCallbacks, checkout_output, 16);

TESSEL_ABI_RECORD(PF_SmartRenderExtra, 16, 8);
TESSEL_ABI_MEMBER(PF_SmartRenderExtra, input, PF_SmartRenderInput*, 0, 8);
// The callbacks come second here but third in PF_PreRenderExtra, since this command has no output
// record. The dispatcher casts extra to one type or the other according to the selector, and
// mixing them up would take a wrong pointer for the callbacks.
TESSEL_ABI_MEMBER(PF_SmartRenderExtra, cb, PF_SmartRenderCallbacks*, 8, 8);

// ---------------------------------------------------------------------------
// Suites: record (size, alignment), then every slot at its offset
// ---------------------------------------------------------------------------
TESSEL_ABI_RECORD(SPBasicSuite, 56, 8);
// In these tables a function is found by its position and not by its name. Two exchanged slots
// would call the wrong function without a compile error at the call when their signatures agree,
// so each slot has its own offset row.
TESSEL_ABI_SLOT(SPBasicSuite, AcquireSuite, 0);
TESSEL_ABI_SLOT(SPBasicSuite, ReleaseSuite, 8);
TESSEL_ABI_SLOT(SPBasicSuite, IsEqual, 16);
TESSEL_ABI_SLOT(SPBasicSuite, AllocateBlock, 24);
TESSEL_ABI_SLOT(SPBasicSuite, FreeBlock, 32);
TESSEL_ABI_SLOT(SPBasicSuite, ReallocateBlock, 40);
TESSEL_ABI_SLOT(SPBasicSuite, Undefined, 48);

TESSEL_ABI_RECORD(PF_ANSICallbacksSuite1, 152, 8);
TESSEL_ABI_SLOT(PF_ANSICallbacksSuite1, atan, 0);
TESSEL_ABI_SLOT(PF_ANSICallbacksSuite1, atan2, 8);
TESSEL_ABI_SLOT(PF_ANSICallbacksSuite1, ceil, 16);
TESSEL_ABI_SLOT(PF_ANSICallbacksSuite1, cos, 24);
TESSEL_ABI_SLOT(PF_ANSICallbacksSuite1, exp, 32);
TESSEL_ABI_SLOT(PF_ANSICallbacksSuite1, fabs, 40);
TESSEL_ABI_SLOT(PF_ANSICallbacksSuite1, floor, 48);
TESSEL_ABI_SLOT(PF_ANSICallbacksSuite1, fmod, 56);
TESSEL_ABI_SLOT(PF_ANSICallbacksSuite1, hypot, 64);
TESSEL_ABI_SLOT(PF_ANSICallbacksSuite1, log, 72);
TESSEL_ABI_SLOT(PF_ANSICallbacksSuite1, log10, 80);
TESSEL_ABI_SLOT(PF_ANSICallbacksSuite1, pow, 88);
TESSEL_ABI_SLOT(PF_ANSICallbacksSuite1, sin, 96);
TESSEL_ABI_SLOT(PF_ANSICallbacksSuite1, sqrt, 104);
TESSEL_ABI_SLOT(PF_ANSICallbacksSuite1, tan, 112);
// The slot AboutCommand calls for the version text. The rows confirm a function pointer at the
// right place but not its parameters, so a wrong argument list in host_api.h would still pass
// here.
TESSEL_ABI_SLOT(PF_ANSICallbacksSuite1, sprintf, 120);
TESSEL_ABI_SLOT(PF_ANSICallbacksSuite1, strcpy, 128);
TESSEL_ABI_SLOT(PF_ANSICallbacksSuite1, asin, 136);
TESSEL_ABI_SLOT(PF_ANSICallbacksSuite1, acos, 144);

TESSEL_ABI_RECORD(PF_WorldSuite2, 24, 8);
// The host's table in world_suite.cpp fills these same three slots, so one definition serves both
// the caller and the provider.
TESSEL_ABI_SLOT(PF_WorldSuite2, PF_NewWorld, 0);
TESSEL_ABI_SLOT(PF_WorldSuite2, PF_DisposeWorld, 8);
TESSEL_ABI_SLOT(PF_WorldSuite2, PF_GetPixelFormat, 16);

TESSEL_ABI_RECORD(PF_Iterate8Suite2, 40, 8);
TESSEL_ABI_SLOT(PF_Iterate8Suite2, iterate, 0);
TESSEL_ABI_SLOT(PF_Iterate8Suite2, iterate_origin, 8);
// Exists only in the 8-bit table. The 16-bit and float tables leave it out, which puts their
// iterate_origin_non_clip_src at 16 instead of 24.
TESSEL_ABI_SLOT(PF_Iterate8Suite2, iterate_lut, 16);
TESSEL_ABI_SLOT(PF_Iterate8Suite2, iterate_origin_non_clip_src, 24);
TESSEL_ABI_SLOT(PF_Iterate8Suite2, iterate_generic, 32);

TESSEL_ABI_RECORD(PF_iterate16Suite2, 24, 8);
TESSEL_ABI_SLOT(PF_iterate16Suite2, iterate, 0);
TESSEL_ABI_SLOT(PF_iterate16Suite2, iterate_origin, 8);
TESSEL_ABI_SLOT(PF_iterate16Suite2, iterate_origin_non_clip_src, 16);

// Same slot names and offsets as the 16-bit table. These rows would not notice if the two were
// confused; only the parameter types of the function pointers can tell them apart.
TESSEL_ABI_RECORD(PF_iterateFloatSuite1, 24, 8);
TESSEL_ABI_SLOT(PF_iterateFloatSuite1, iterate, 0);
TESSEL_ABI_SLOT(PF_iterateFloatSuite1, iterate_origin, 8);
TESSEL_ABI_SLOT(PF_iterateFloatSuite1, iterate_origin_non_clip_src, 16);

TESSEL_ABI_RECORD(PF_ParamUtilsSuite3, 72, 8);
// The slot names begin with PF_ as part of the member names. Nine slots of 8 bytes give the
// record's 72.
TESSEL_ABI_SLOT(PF_ParamUtilsSuite3, PF_UpdateParamUI, 0);
TESSEL_ABI_SLOT(PF_ParamUtilsSuite3, PF_GetCurrentState, 8);
TESSEL_ABI_SLOT(PF_ParamUtilsSuite3, PF_AreStatesIdentical, 16);
TESSEL_ABI_SLOT(PF_ParamUtilsSuite3, PF_IsIdenticalCheckout, 24);
TESSEL_ABI_SLOT(PF_ParamUtilsSuite3, PF_FindKeyframeTime, 32);
TESSEL_ABI_SLOT(PF_ParamUtilsSuite3, PF_GetKeyframeCount, 40);
TESSEL_ABI_SLOT(PF_ParamUtilsSuite3, PF_CheckoutKeyframe, 48);
TESSEL_ABI_SLOT(PF_ParamUtilsSuite3, PF_CheckinKeyframe, 56);
TESSEL_ABI_SLOT(PF_ParamUtilsSuite3, PF_KeyIndexToTime, 64);

TESSEL_ABI_RECORD(AEGP_PFInterfaceSuite1, 40, 8);
TESSEL_ABI_SLOT(AEGP_PFInterfaceSuite1, AEGP_GetEffectLayer, 0);
TESSEL_ABI_SLOT(AEGP_PFInterfaceSuite1, AEGP_GetNewEffectForEffect, 8);
TESSEL_ABI_SLOT(AEGP_PFInterfaceSuite1, AEGP_ConvertEffectToCompTime, 16);
TESSEL_ABI_SLOT(AEGP_PFInterfaceSuite1, AEGP_GetEffectCamera, 24);
TESSEL_ABI_SLOT(AEGP_PFInterfaceSuite1, AEGP_GetEffectCameraMatrix, 32);

// "AEGP Stream Suite" version 11.
TESSEL_ABI_RECORD(AEGP_StreamSuite6, 184, 8);
// The record covers 23 slots, 23 x 8 = 184 bytes. Even slots the effect does not call must be
// declared, because leaving one out would move each later function 8 bytes forward.
TESSEL_ABI_SLOT(AEGP_StreamSuite6, AEGP_IsStreamLegal, 0);
TESSEL_ABI_SLOT(AEGP_StreamSuite6, AEGP_CanVaryOverTime, 8);
TESSEL_ABI_SLOT(AEGP_StreamSuite6, AEGP_GetValidInterpolations, 16);
TESSEL_ABI_SLOT(AEGP_StreamSuite6, AEGP_GetNewLayerStream, 24);
TESSEL_ABI_SLOT(AEGP_StreamSuite6, AEGP_GetEffectNumParamStreams, 32);
TESSEL_ABI_SLOT(AEGP_StreamSuite6, AEGP_GetNewEffectStreamByIndex, 40);
TESSEL_ABI_SLOT(AEGP_StreamSuite6, AEGP_GetNewMaskStream, 48);
TESSEL_ABI_SLOT(AEGP_StreamSuite6, AEGP_DisposeStream, 56);
TESSEL_ABI_SLOT(AEGP_StreamSuite6, AEGP_GetStreamName, 64);
TESSEL_ABI_SLOT(AEGP_StreamSuite6, AEGP_GetStreamUnitsText, 72);
TESSEL_ABI_SLOT(AEGP_StreamSuite6, AEGP_GetStreamProperties, 80);
TESSEL_ABI_SLOT(AEGP_StreamSuite6, AEGP_IsStreamTimevarying, 88);
TESSEL_ABI_SLOT(AEGP_StreamSuite6, AEGP_GetStreamType, 96);
TESSEL_ABI_SLOT(AEGP_StreamSuite6, AEGP_GetNewStreamValue, 104);
TESSEL_ABI_SLOT(AEGP_StreamSuite6, AEGP_DisposeStreamValue, 112);
TESSEL_ABI_SLOT(AEGP_StreamSuite6, AEGP_SetStreamValue, 120);
TESSEL_ABI_SLOT(AEGP_StreamSuite6, AEGP_GetLayerStreamValue, 128);
TESSEL_ABI_SLOT(AEGP_StreamSuite6, AEGP_GetExpressionState, 136);
TESSEL_ABI_SLOT(AEGP_StreamSuite6, AEGP_SetExpressionState, 144);
TESSEL_ABI_SLOT(AEGP_StreamSuite6, AEGP_GetExpression, 152);
TESSEL_ABI_SLOT(AEGP_StreamSuite6, AEGP_SetExpression, 160);
TESSEL_ABI_SLOT(AEGP_StreamSuite6, AEGP_DuplicateStreamRef, 168);
TESSEL_ABI_SLOT(AEGP_StreamSuite6, AEGP_GetUniqueStreamID, 176);

// "AEGP Dynamic Stream Suite" version 5.
TESSEL_ABI_RECORD(AEGP_DynamicStreamSuite4, 208, 8);
// Twenty-six slots make 208 bytes. This table and the one above are separate suites, each asked
// for under its own name and version.
TESSEL_ABI_SLOT(AEGP_DynamicStreamSuite4, AEGP_GetNewStreamRefForLayer, 0);
TESSEL_ABI_SLOT(AEGP_DynamicStreamSuite4, AEGP_GetNewStreamRefForMask, 8);
TESSEL_ABI_SLOT(AEGP_DynamicStreamSuite4, AEGP_GetStreamDepth, 16);
TESSEL_ABI_SLOT(AEGP_DynamicStreamSuite4, AEGP_GetStreamGroupingType, 24);
TESSEL_ABI_SLOT(AEGP_DynamicStreamSuite4, AEGP_GetNumStreamsInGroup, 32);
TESSEL_ABI_SLOT(AEGP_DynamicStreamSuite4, AEGP_GetDynamicStreamFlags, 40);
TESSEL_ABI_SLOT(AEGP_DynamicStreamSuite4, AEGP_SetDynamicStreamFlag, 48);
TESSEL_ABI_SLOT(AEGP_DynamicStreamSuite4, AEGP_GetNewStreamRefByIndex, 56);
TESSEL_ABI_SLOT(AEGP_DynamicStreamSuite4, AEGP_GetNewStreamRefByMatchname, 64);
TESSEL_ABI_SLOT(AEGP_DynamicStreamSuite4, AEGP_DeleteStream, 72);
TESSEL_ABI_SLOT(AEGP_DynamicStreamSuite4, AEGP_ReorderStream, 80);
TESSEL_ABI_SLOT(AEGP_DynamicStreamSuite4, AEGP_DuplicateStream, 88);
TESSEL_ABI_SLOT(AEGP_DynamicStreamSuite4, AEGP_SetStreamName, 96);
TESSEL_ABI_SLOT(AEGP_DynamicStreamSuite4, AEGP_CanAddStream, 104);
TESSEL_ABI_SLOT(AEGP_DynamicStreamSuite4, AEGP_AddStream, 112);
TESSEL_ABI_SLOT(AEGP_DynamicStreamSuite4, AEGP_GetMatchName, 120);
TESSEL_ABI_SLOT(AEGP_DynamicStreamSuite4, AEGP_GetNewParentStreamRef, 128);
TESSEL_ABI_SLOT(AEGP_DynamicStreamSuite4, AEGP_GetStreamIsModified, 136);
TESSEL_ABI_SLOT(AEGP_DynamicStreamSuite4, AEGP_GetStreamIndexInParent, 144);
TESSEL_ABI_SLOT(AEGP_DynamicStreamSuite4, AEGP_IsSeparationLeader, 152);
TESSEL_ABI_SLOT(AEGP_DynamicStreamSuite4, AEGP_AreDimensionsSeparated, 160);
TESSEL_ABI_SLOT(AEGP_DynamicStreamSuite4, AEGP_SetDimensionsSeparated, 168);
TESSEL_ABI_SLOT(AEGP_DynamicStreamSuite4, AEGP_GetSeparationFollower, 176);
TESSEL_ABI_SLOT(AEGP_DynamicStreamSuite4, AEGP_IsSeparationFollower, 184);
TESSEL_ABI_SLOT(AEGP_DynamicStreamSuite4, AEGP_GetSeparationLeader, 192);
TESSEL_ABI_SLOT(AEGP_DynamicStreamSuite4, AEGP_GetSeparationDimension, 200);

// "AEGP Effect Suite" version 4, the layout the effect's version 5 keeps.
TESSEL_ABI_RECORD(AEGP_EffectSuite4, 176, 8);
// Twenty-two slots, 176 bytes in total. Because the table is requested under a different version
// number than its type name shows, these offsets are what ties the declared order to the functions
// called.
TESSEL_ABI_SLOT(AEGP_EffectSuite4, AEGP_GetLayerNumEffects, 0);
TESSEL_ABI_SLOT(AEGP_EffectSuite4, AEGP_GetLayerEffectByIndex, 8);
TESSEL_ABI_SLOT(AEGP_EffectSuite4, AEGP_GetInstalledKeyFromLayerEffect, 16);
TESSEL_ABI_SLOT(AEGP_EffectSuite4, AEGP_GetEffectParamUnionByIndex, 24);
TESSEL_ABI_SLOT(AEGP_EffectSuite4, AEGP_GetEffectFlags, 32);
TESSEL_ABI_SLOT(AEGP_EffectSuite4, AEGP_SetEffectFlags, 40);
TESSEL_ABI_SLOT(AEGP_EffectSuite4, AEGP_ReorderEffect, 48);
TESSEL_ABI_SLOT(AEGP_EffectSuite4, AEGP_EffectCallGeneric, 56);
TESSEL_ABI_SLOT(AEGP_EffectSuite4, AEGP_DisposeEffect, 64);
TESSEL_ABI_SLOT(AEGP_EffectSuite4, AEGP_ApplyEffect, 72);
TESSEL_ABI_SLOT(AEGP_EffectSuite4, AEGP_DeleteLayerEffect, 80);
TESSEL_ABI_SLOT(AEGP_EffectSuite4, AEGP_GetNumInstalledEffects, 88);
TESSEL_ABI_SLOT(AEGP_EffectSuite4, AEGP_GetNextInstalledEffect, 96);
TESSEL_ABI_SLOT(AEGP_EffectSuite4, AEGP_GetEffectName, 104);
TESSEL_ABI_SLOT(AEGP_EffectSuite4, AEGP_GetEffectMatchName, 112);
TESSEL_ABI_SLOT(AEGP_EffectSuite4, AEGP_GetEffectCategory, 120);
TESSEL_ABI_SLOT(AEGP_EffectSuite4, AEGP_DuplicateEffect, 128);
TESSEL_ABI_SLOT(AEGP_EffectSuite4, AEGP_NumEffectMask, 136);
TESSEL_ABI_SLOT(AEGP_EffectSuite4, AEGP_GetEffectMaskID, 144);
TESSEL_ABI_SLOT(AEGP_EffectSuite4, AEGP_AddEffectMask, 152);
TESSEL_ABI_SLOT(AEGP_EffectSuite4, AEGP_RemoveEffectMask, 160);
TESSEL_ABI_SLOT(AEGP_EffectSuite4, AEGP_SetEffectMask, 168);

// ---------------------------------------------------------------------------
// Constants: name, value
// ---------------------------------------------------------------------------
TESSEL_ABI_CONSTANT(PF_Cmd_ABOUT, 0);
TESSEL_ABI_CONSTANT(PF_Cmd_GLOBAL_SETUP, 1);
TESSEL_ABI_CONSTANT(PF_Cmd_UNUSED_0, 2);
TESSEL_ABI_CONSTANT(PF_Cmd_GLOBAL_SETDOWN, 3);
TESSEL_ABI_CONSTANT(PF_Cmd_PARAMS_SETUP, 4);
TESSEL_ABI_CONSTANT(PF_Cmd_SEQUENCE_SETUP, 5);
TESSEL_ABI_CONSTANT(PF_Cmd_SEQUENCE_RESETUP, 6);
TESSEL_ABI_CONSTANT(PF_Cmd_SEQUENCE_FLATTEN, 7);
TESSEL_ABI_CONSTANT(PF_Cmd_SEQUENCE_SETDOWN, 8);
TESSEL_ABI_CONSTANT(PF_Cmd_DO_DIALOG, 9);
TESSEL_ABI_CONSTANT(PF_Cmd_FRAME_SETUP, 10);
TESSEL_ABI_CONSTANT(PF_Cmd_RENDER, 11);
TESSEL_ABI_CONSTANT(PF_Cmd_FRAME_SETDOWN, 12);
TESSEL_ABI_CONSTANT(PF_Cmd_USER_CHANGED_PARAM, 13);
// This is the upper end of the range test in DispatchCommand, so the numeric order matters and not
// only the single values. Selectors 0 to 14 go through RouteClassic; 15 to 22 fall past the test
// and return PF_Err_NONE.
TESSEL_ABI_CONSTANT(PF_Cmd_UPDATE_PARAMS_UI, 14);
TESSEL_ABI_CONSTANT(PF_Cmd_EVENT, 15);
TESSEL_ABI_CONSTANT(PF_Cmd_GET_EXTERNAL_DEPENDENCIES, 16);
TESSEL_ABI_CONSTANT(PF_Cmd_COMPLETELY_GENERAL, 17);
TESSEL_ABI_CONSTANT(PF_Cmd_QUERY_DYNAMIC_FLAGS, 18);
TESSEL_ABI_CONSTANT(PF_Cmd_AUDIO_RENDER, 19);
TESSEL_ABI_CONSTANT(PF_Cmd_AUDIO_SETUP, 20);
TESSEL_ABI_CONSTANT(PF_Cmd_AUDIO_SETDOWN, 21);
TESSEL_ABI_CONSTANT(PF_Cmd_ARBITRARY_CALLBACK, 22);
// Lies above the classic range together with PF_Cmd_SMART_RENDER, which is why the dispatcher
// compares these two by equality before it tests the range.
TESSEL_ABI_CONSTANT(PF_Cmd_SMART_PRE_RENDER, 23);
TESSEL_ABI_CONSTANT(PF_Cmd_SMART_RENDER, 24);

TESSEL_ABI_CONSTANT(PF_Err_NONE, 0);
TESSEL_ABI_CONSTANT(PF_Err_OUT_OF_MEMORY, 4);
// The code the dispatcher returns for a thrown object that is not a PF_Err, so this number can
// reach the host without a handler having returned it.
TESSEL_ABI_CONSTANT(PF_Err_INTERNAL_STRUCT_DAMAGED, 512);
TESSEL_ABI_CONSTANT(PF_Err_INVALID_INDEX, 513);
TESSEL_ABI_CONSTANT(PF_Err_UNRECOGNIZED_PARAM_TYPE, 514);
TESSEL_ABI_CONSTANT(PF_Err_INVALID_CALLBACK, 515);
TESSEL_ABI_CONSTANT(PF_Err_BAD_CALLBACK_PARAM, 516);
// Shares the number range of the errors and follows directly after 516. It is nonzero, so code
// that tests a result only against PF_Err_NONE treats a cancelled render like a failure.
TESSEL_ABI_CONSTANT(PF_Interrupt_CANCEL, 517);
// Success is 0 in the three families checked here, so comparing a result with zero works across
// them. The failure codes do not correspond: a bad parameter is 3 here but 516 among the PF codes.
TESSEL_ABI_CONSTANT(A_Err_NONE, 0);
TESSEL_ABI_CONSTANT(A_Err_GENERIC, 1);
TESSEL_ABI_CONSTANT(A_Err_PARAMETER, 3);
TESSEL_ABI_CONSTANT(kSPNoError, 0);
TESSEL_ABI_CONSTANT(kSPSuiteNotFoundError, 1394689636);
TESSEL_ABI_CONSTANT(kSPBadParameterError, 1348563565);
TESSEL_ABI_CONSTANT(kSPUnimplementedError, 558452048);

TESSEL_ABI_CONSTANT(PF_OutFlag_NONE, 0);
TESSEL_ABI_CONSTANT(PF_OutFlag_DEEP_COLOR_AWARE, 33554432);
// One bit, 2 to the power 26 or 0x04000000. It is the only flag in kEffectOutFlags, whose value is
// asserted in effect_identity.h.
TESSEL_ABI_CONSTANT(PF_OutFlag_SEND_UPDATE_PARAMS_UI, 67108864);
TESSEL_ABI_CONSTANT(PF_OutFlag2_NONE, 0);
TESSEL_ABI_CONSTANT(PF_OutFlag2_PARAM_GROUP_START_COLLAPSED_FLAG, 8);
TESSEL_ABI_CONSTANT(PF_OutFlag2_SUPPORTS_SMART_RENDER, 1024);
TESSEL_ABI_CONSTANT(PF_OutFlag2_FLOAT_COLOR_AWARE, 4096);
// The four named out_flags2 values are separate bits, so they can be combined with OR: 8 + 1024 +
// 4096 + 134217728 = 134222856, or 0x08001408, the value asserted for kEffectOutFlags2.
TESSEL_ABI_CONSTANT(PF_OutFlag2_SUPPORTS_THREADED_RENDERING, 134217728);

TESSEL_ABI_CONSTANT(PF_Quality_LO, 0);
TESSEL_ABI_CONSTANT(PF_Quality_HI, 1);
TESSEL_ABI_CONSTANT(PF_Field_FRAME, 0);
TESSEL_ABI_CONSTANT(PF_InFlag_NONE, 0);
TESSEL_ABI_CONSTANT(PF_WorldFlag_DEEP, 1);
// Separate bits, so a world can be both deep and writeable with the value 3. Test them with a mask
// and not by equality.
TESSEL_ABI_CONSTANT(PF_WorldFlag_WRITEABLE, 2);
TESSEL_ABI_CONSTANT(PF_ChannelMask_ARGB, 15);
TESSEL_ABI_CONSTANT(PF_GPU_Framework_NONE, 0);

// Layer is 0, so a parameter definition that was cleared and not given a type reads as a layer.
TESSEL_ABI_CONSTANT(PF_Param_LAYER, 0);
TESSEL_ABI_CONSTANT(PF_Param_SLIDER, 1);
TESSEL_ABI_CONSTANT(PF_Param_FIX_SLIDER, 2);
TESSEL_ABI_CONSTANT(PF_Param_ANGLE, 3);
TESSEL_ABI_CONSTANT(PF_Param_CHECKBOX, 4);
TESSEL_ABI_CONSTANT(PF_Param_COLOR, 5);
TESSEL_ABI_CONSTANT(PF_Param_POINT, 6);
TESSEL_ABI_CONSTANT(PF_Param_POPUP, 7);
TESSEL_ABI_CONSTANT(PF_Param_CUSTOM, 8);
TESSEL_ABI_CONSTANT(PF_Param_NO_DATA, 9);
TESSEL_ABI_CONSTANT(PF_Param_FLOAT_SLIDER, 10);
TESSEL_ABI_CONSTANT(PF_Param_ARBITRARY_DATA, 11);
TESSEL_ABI_CONSTANT(PF_Param_PATH, 12);
TESSEL_ABI_CONSTANT(PF_Param_GROUP_START, 13);
TESSEL_ABI_CONSTANT(PF_Param_GROUP_END, 14);
TESSEL_ABI_CONSTANT(PF_Param_BUTTON, 15);
TESSEL_ABI_CONSTANT(PF_ParamFlag_NONE, 0);  // our name
TESSEL_ABI_CONSTANT(PF_ParamFlag_START_COLLAPSED, 32);
TESSEL_ABI_CONSTANT(PF_ParamFlag_SUPERVISE, 64);
TESSEL_ABI_CONSTANT(PF_PUI_NONE, 0);
// The same number as PF_ParamFlag_START_COLLAPSED, but meant for ui_flags at offset 4 and not for
// flags at 48. Both fields are 32-bit integers, so a value put in the wrong one compiles and sets
// a different option.
TESSEL_ABI_CONSTANT(PF_PUI_DISABLED, 32);
TESSEL_ABI_CONSTANT(PF_ChangeFlag_NONE, 0);
// Belongs in uu.change_flags, which shares its bytes with uu.id; setting it replaces the id stored
// there.
TESSEL_ABI_CONSTANT(PF_ChangeFlag_CHANGED_VALUE, 1);
TESSEL_ABI_CONSTANT(PF_ValueDisplayFlag_NONE, 0);
TESSEL_ABI_CONSTANT(PF_ValueDisplayFlag_PERCENT, 1);
// Negative, so it cannot equal a real index, which counts up from 0. This relies on PF_ParamIndex
// being signed.
TESSEL_ABI_CONSTANT(PF_ParamIndex_APPEND, -1);  // our name
// Counts characters without the terminator. An array for such a name needs 31 + 1 = 32 bytes, the
// size of the name arrays above; in the same way the message limit of 255 matches the 256-byte
// return_msg.
TESSEL_ABI_CONSTANT(PF_MAX_EFFECT_NAME_LEN, 31);
TESSEL_ABI_CONSTANT(PF_MAX_EFFECT_PARAM_NAME_LEN, 31);
TESSEL_ABI_CONSTANT(PF_MAX_EFFECT_MSG_LEN, 255);

// The scale for the fixed-point members above: multiply by it to store a number and divide by it
// to read one. For example, 0.25 becomes 16384.
TESSEL_ABI_CONSTANT(A_Fixed_ONE, 65536);
TESSEL_ABI_CONSTANT(PF_AE_PLUG_IN_VERSION, 13);
TESSEL_ABI_CONSTANT(PF_AE_PLUG_IN_SUBVERS, 28);
// The three formats use 32, 64 and 128 bits per pixel, matching the 4, 8 and 16 bytes of the pixel
// records above. The codes are not ordered by depth, so compare them by equality and not by size.
TESSEL_ABI_CONSTANT(PF_PixelFormat_ARGB32, 1650946657);
TESSEL_ABI_CONSTANT(PF_PixelFormat_ARGB64, 909206881);
TESSEL_ABI_CONSTANT(PF_PixelFormat_ARGB128, 842229089);
TESSEL_ABI_CONSTANT(AEGP_DynStreamFlag_ACTIVE_EYEBALL, 1u);
TESSEL_ABI_CONSTANT(AEGP_DynStreamFlag_HIDDEN, 2u);
TESSEL_ABI_CONSTANT(AEGP_DynStreamFlag_DISABLED, 16u);
// The four characters are packed with the first in the highest byte: 0x65, 0x46, 0x4B and 0x54
// give 0x65464B54, which is 1699105620. The decimal form avoids a multi-character literal, whose
// value C++ leaves to the implementation.
TESSEL_ABI_CONSTANT(PF_PluginKind_EFFECT, 1699105620);  // our name for 'eFKT'

// Suite names and the versions asked for. "AEGP Effect Suite" is asked for
// at version 5, laid out as the host's version 4 (see host_api.h).
TESSEL_ABI_STRING(kPFANSISuite, "PF ANSI Suite");
// A suite is requested by name and version together, so a name that matches does not help if this
// number is wrong.
TESSEL_ABI_CONSTANT(kPFANSISuiteVersion1, 1);
TESSEL_ABI_STRING(kPFWorldSuite, "PF World Suite");
TESSEL_ABI_CONSTANT(kPFWorldSuiteVersion2, 2);
TESSEL_ABI_STRING(kPFIterate8Suite, "PF Iterate8 Suite");
TESSEL_ABI_CONSTANT(kPFIterate8SuiteVersion2, 2);
// Spelled with a small i, unlike "PF Iterate8 Suite" above. SameText respects case, so making the
// two names look alike fails the build.
TESSEL_ABI_STRING(kPFIterate16Suite, "PF iterate16 Suite");
TESSEL_ABI_CONSTANT(kPFIterate16SuiteVersion2, 2);
TESSEL_ABI_STRING(kPFIterateFloatSuite, "PF iterateFloat Suite");
TESSEL_ABI_CONSTANT(kPFIterateFloatSuiteVersion1, 1);
TESSEL_ABI_STRING(kPFParamUtilsSuite, "PF Param Utils Suite");
TESSEL_ABI_CONSTANT(kPFParamUtilsSuiteVersion3, 3);
TESSEL_ABI_STRING(kAEGPPFInterfaceSuite, "AEGP PF Interface Suite");
TESSEL_ABI_CONSTANT(kAEGPPFInterfaceSuiteVersion1, 1);
TESSEL_ABI_STRING(kAEGPStreamSuite, "AEGP Stream Suite");
// The constant's name ends in 6 but its value is 11. The number in the name follows the record
// type AEGP_StreamSuite6; the value is what gets requested, so the one cannot be derived from the
// other.
TESSEL_ABI_CONSTANT(kAEGPStreamSuiteVersion6, 11);
TESSEL_ABI_STRING(kAEGPDynamicStreamSuite, "AEGP Dynamic Stream Suite");
// Here too the name and the value differ: the table type ends in 4 and the requested version is 5.
TESSEL_ABI_CONSTANT(kAEGPDynamicStreamSuiteVersion4, 5);
TESSEL_ABI_STRING(kAEGPEffectSuite, "AEGP Effect Suite");
TESSEL_ABI_CONSTANT(kAEGPEffectSuiteVersion5, 5);
// Matches, letter for letter, the function that effect_main.cpp exports with C linkage. Renaming
// that function means changing this text as well, since a lookup by name compares exact
// characters.
TESSEL_ABI_STRING(kPluginDataEntryFunction2Name, "PluginDataEntryFunction2");
