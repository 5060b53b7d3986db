// The host's effect protocol as Vexa Tessel speaks it: records, callbacks,
// worlds, pixels and the named suites it asks for. The effect module and the
// stand-in host both compile against this one header.
//
// Every record here is laid out exactly as the host lays it out on x86-64
// Windows (protocol 13.28), member for member, with the host's names: the
// host fills and reads these bytes, so an offset that is off by one member
// is a crash or a silently lost flag. Unused members are declared too, since
// each one moves the members after it. Fixed-width types keep the same
// layout on x86-64 Linux, where the stand-in host runs; never use `long`
// here, which is 4 bytes on Windows and 8 on Linux.
//
// host_abi_check.cpp holds every size, alignment, offset, slot and constant
// value as a table of static_asserts, compiled into the module on both
// targets. Change a layout here and that table must agree, figure by figure.
//
// Written for this project from the host's published names, layouts and
// values; no header of the host is copied.
#pragma once

#if defined(TESSEL_PURE_KERNELS)
#error "per-pixel kernels must not include the host interface"
#endif

#include <cstdint>

// ---------------------------------------------------------------------------
// Base types
// ---------------------------------------------------------------------------
using A_char = char;
using A_u_char = std::uint8_t;
using A_short = std::int16_t;
using A_u_short = std::uint16_t;
using A_long = std::int32_t;
using A_u_long = std::uint32_t;
using A_Boolean = unsigned char;  // the AEGP side's boolean: unsigned
using A_Err = A_long;
using A_Fixed = A_long;  // signed 16.16 fixed point
using A_UFixed = A_u_long;
using A_FpLong = double;
using A_FpShort = float;
using A_intptr_t = std::int64_t;
using A_u_longlong = std::uint64_t;
using A_HandleSize = A_u_longlong;
using A_Handle = void*;
using A_UTF16Char = A_u_short;

using PF_Boolean = A_char;  // the effect side's boolean: plain (signed) char
using PF_Fixed = A_long;    // signed 16.16 fixed point
using PF_UFixed = A_u_long;
using PF_FpLong = A_FpLong;
using PF_FpShort = A_FpShort;
using PF_Err = A_long;
using PF_Handle = void**;
using PF_ParamIndex = A_long;
using PF_ParamValue = A_long;
using PF_ParamType = A_long;
using PF_ParamFlags = A_long;
using PF_ParamUIFlags = A_long;
using PF_ChangeFlags = A_long;
using PF_ValueDisplayFlags = A_short;
using PF_FSliderFlags = A_u_long;
using PF_PixelFormat = A_long;
using PF_Quality = A_long;
using PF_Field = A_long;
using PF_ModeFlags = A_long;
using PF_ChannelMask = A_long;
using PF_WorldFlags = A_long;
using PF_InFlags = A_long;
using PF_OutFlags = A_long;
using PF_OutFlags2 = A_long;
using PF_Cmd = A_long;
using PF_RenderOutputFlags = A_short;
using PF_GPU_Framework = A_long;
using PF_ArbitraryH = PF_Handle;
using PF_PathID = A_u_long;
using PF_KeyIndex = A_long;
using PF_TimeDir = A_long;
using PF_SoundChannels = A_short;
using PF_SoundFormat = A_short;
using PF_SoundSampleSize = A_short;
using PF_SndSamplePtr = void*;

using SPErr = std::int32_t;
using SPBoolean = std::int32_t;

using AEGP_PluginID = A_long;
using AEGP_DynStreamFlags = A_u_long;
using AEGP_EffectFlags = A_long;
using AEGP_EffectIndex = A_long;
using AEGP_InstalledEffectKey = A_long;
using AEGP_KeyInterpolationMask = A_long;
using AEGP_LTimeMode = A_short;
using AEGP_LayerStream = A_long;
using AEGP_MaskIDVal = A_long;
using AEGP_MaskStream = A_long;
using AEGP_StreamFlags = A_long;
using AEGP_StreamGroupingType = A_long;
using AEGP_StreamType = A_long;

// Handles and records the effect only ever passes back to the host, or that
// appear only behind pointers of functions it never calls: opaque here.
struct PF_ProgressInfo;
using PF_ProgPtr = PF_ProgressInfo*;  // the host's token for one effect call
// This tag and the other *Opaque tags are declared but left without members, so code can hold and
// compare the pointers but cannot read through them. Giving each handle kind its own tag also
// makes the compiler refuse a layer handle where a stream handle is expected.
struct PF_LayerAudioOpaque;
using PF_LayerAudio = PF_LayerAudioOpaque*;
struct PF_CustomUIInfo;
struct PF_UtilCallbacks;
struct PF_State;
// A_Time stays incomplete here, as do A_Matrix4, PF_State and the two stream value records. A
// pointer to one can be passed along, but a local variable of the type will not compile until its
// members are declared. Calls that take these records need that layout first.
struct A_Time;
struct A_Matrix4;
struct AEGP_StreamValue2;
struct AEGP_StreamVal2;
struct AEGP_EffectRefOpaque;
struct AEGP_StreamRefOpaque;
struct AEGP_LayerOpaque;
struct AEGP_MaskRefOpaque;
struct AEGP_MemHandleOpaque;
using AEGP_EffectRefH = AEGP_EffectRefOpaque*;
using AEGP_StreamRefH = AEGP_StreamRefOpaque*;
using AEGP_LayerH = AEGP_LayerOpaque*;
using AEGP_MaskRefH = AEGP_MaskRefOpaque*;
using AEGP_MemHandle = AEGP_MemHandleOpaque*;

// One in 16.16 form is 65536. A value is converted by multiplying or dividing by this constant:
// 2.5 becomes 163840, and 163840 / 65536.0 gives 2.5 back. Dividing by the integer constant would
// drop the fraction and give 2. Whole values run from -32768 to 32767, so a larger product no
// longer fits A_Fixed.
constexpr A_Fixed A_Fixed_ONE = 0x00010000;

// The protocol version whose layouts this header declares.
constexpr A_long PF_AE_PLUG_IN_VERSION = 13;
// Major and minor are separate numbers, not a decimal fraction: subversion 28 is later than 9.
// Compare the majors first and the minors only when the majors are equal.
constexpr A_long PF_AE_PLUG_IN_SUBVERS = 28;

// ---------------------------------------------------------------------------
// Command selectors. Spoken by every host, so the numbers are spelled out.
// ---------------------------------------------------------------------------
enum : PF_Cmd {
    // The selector also decides what the entry point's untyped `extra` argument points to. Casting
    // `extra` before looking at the selector would read one record through the layout of another.
    PF_Cmd_ABOUT = 0,
    PF_Cmd_GLOBAL_SETUP = 1,
    // A placeholder that keeps number 2 taken, so that GLOBAL_SETDOWN stays at 3.
    PF_Cmd_UNUSED_0 = 2,
    PF_Cmd_GLOBAL_SETDOWN = 3,
    // Parameters are declared during this command through PF_InData::inter.add_param.
    // PF_OutData::num_params must then count the input layer at index 0 as well as the added ones,
    // so ten added parameters are reported as 11.
    PF_Cmd_PARAMS_SETUP = 4,
    PF_Cmd_SEQUENCE_SETUP = 5,
    PF_Cmd_SEQUENCE_RESETUP = 6,
    PF_Cmd_SEQUENCE_FLATTEN = 7,
    PF_Cmd_SEQUENCE_SETDOWN = 8,
    PF_Cmd_DO_DIALOG = 9,
    PF_Cmd_FRAME_SETUP = 10,
    PF_Cmd_RENDER = 11,
    PF_Cmd_FRAME_SETDOWN = 12,
    // Here `extra` is a PF_UserChangedParamExtra naming the parameter that moved. The command is
    // sent for parameters declared with PF_ParamFlag_SUPERVISE.
    PF_Cmd_USER_CHANGED_PARAM = 13,
    PF_Cmd_UPDATE_PARAMS_UI = 14,
    PF_Cmd_EVENT = 15,
    PF_Cmd_GET_EXTERNAL_DEPENDENCIES = 16,
    PF_Cmd_COMPLETELY_GENERAL = 17,
    PF_Cmd_QUERY_DYNAMIC_FLAGS = 18,
    PF_Cmd_AUDIO_RENDER = 19,
    PF_Cmd_AUDIO_SETUP = 20,
    PF_Cmd_AUDIO_SETDOWN = 21,
    PF_Cmd_ARBITRARY_CALLBACK = 22,
    // Here `extra` is a PF_PreRenderExtra. This pass settles rectangles and declares the layers
    // that are needed; no pixels are handed out yet. Its pre_render_data reappears in the matching
    // SMART_RENDER call.
    PF_Cmd_SMART_PRE_RENDER = 23,
    // Here `extra` is a PF_SmartRenderExtra. Only layers checked out in the pre-render pass can
    // have their pixels checked out now, under the ids given to them then.
    PF_Cmd_SMART_RENDER = 24,
};

// ---------------------------------------------------------------------------
// Error codes: the effect's, the AEGP suites' and the basic suite's
// ---------------------------------------------------------------------------
enum : PF_Err {
    // PF_Err, A_Err and SPErr are all aliases of the same 32-bit integer type, so the compiler
    // does not notice when a code from one family is returned as another. Zero means success in
    // all three, but a nonzero code only has a meaning within its own family.
    PF_Err_NONE = 0,
    PF_Err_OUT_OF_MEMORY = 4,
    PF_Err_INTERNAL_STRUCT_DAMAGED = 512,
    PF_Err_INVALID_INDEX = 513,
    PF_Err_UNRECOGNIZED_PARAM_TYPE = 514,
    PF_Err_INVALID_CALLBACK = 515,
    PF_Err_BAD_CALLBACK_PARAM = 516,
    // A stop asked for by the user, not a failure. It travels through the same return values as
    // the errors, so code that sees it from a callback should release what it has checked out and
    // pass the code on unchanged.
    PF_Interrupt_CANCEL = 517,
};

// These values overlap neither PF_Err's failure codes nor the four-character SPErr codes below.
// Testing against A_Err_NONE is enough to detect failure; naming the cause needs the enum of the
// suite that was called.
enum : A_Err {
    A_Err_NONE = 0,
    A_Err_GENERIC = 1,
    A_Err_PARAMETER = 3,
};

// Four-character codes, first character in the most significant byte.
enum : SPErr {
    // Success is plain zero, not a four-character code. In the others the text can be read
    // straight from the hex: 0x53 'S', 0x21 '!', 0x46 'F', 0x64 'd'. The pixel-format codes
    // further down use the opposite byte order, so a value cannot be built by the same rule for
    // both.
    kSPNoError = 0,
    kSPSuiteNotFoundError = 0x53214664,  // 'S!Fd'
    kSPBadParameterError = 0x5061726D,   // 'Parm'
    kSPUnimplementedError = 0x21494D50,  // '!IMP'
};

// ---------------------------------------------------------------------------
// Out flags (global setup)
// ---------------------------------------------------------------------------
enum : PF_OutFlags {
    PF_OutFlag_NONE = 0,
    // Tells the host that the effect handles 16-bit worlds. The bit belongs to out_flags; the
    // second flag word, out_flags2, has its own numbering, and as both words are A_long the
    // compiler accepts a bit placed in the wrong one.
    PF_OutFlag_DEEP_COLOR_AWARE = 1 << 25,
    // Asks the host to send PF_Cmd_UPDATE_PARAMS_UI, the command in which an effect can refresh
    // which of its controls are enabled.
    PF_OutFlag_SEND_UPDATE_PARAMS_UI = 1 << 26,
};

// Each flag is a single bit, so they are joined with |. All four together give 0x8 + 0x400 +
// 0x1000 + 0x8000000 = 0x08001408.
enum : PF_OutFlags2 {
    PF_OutFlag2_NONE = 0,
    // The host honours PF_ParamFlag_START_COLLAPSED on a group only when this bit is set as well.
    // Setting just one of the two leaves the group open.
    PF_OutFlag2_PARAM_GROUP_START_COLLAPSED_FLAG = 1 << 3,
    // Selects the pre-render and smart-render pair of commands in place of the older frame setup
    // and PF_Cmd_RENDER path.
    PF_OutFlag2_SUPPORTS_SMART_RENDER = 1 << 10,
    // Tells the host that the effect handles 32-bit float worlds. Float pixels arrive by way of
    // smart rendering, so this bit goes together with PF_OutFlag2_SUPPORTS_SMART_RENDER.
    PF_OutFlag2_FLOAT_COLOR_AWARE = 1 << 12,
    // With this bit set the host may run several render calls of the effect at the same time. Data
    // shared between calls then has to be read-only or guarded, including what hangs from
    // global_data and sequence_data.
    PF_OutFlag2_SUPPORTS_THREADED_RENDERING = 1 << 27,
};

// ---------------------------------------------------------------------------
// What the host states about a call: quality, field, world and channel bits
// ---------------------------------------------------------------------------
enum : PF_Quality {
    PF_Quality_LO = 0,
    PF_Quality_HI = 1,
};

enum : PF_Field {
    // The whole frame rather than one of its two interlaced fields. It is also what a zero-filled
    // request means.
    PF_Field_FRAME = 0,
};

enum : PF_InFlags {
    PF_InFlag_NONE = 0,
};

enum : PF_WorldFlags {
    // This bit only separates 16-bit worlds from the rest. With it clear the world may hold 8-bit
    // or float pixels, so the depth has to come from PF_GetPixelFormat or from the bitdepth of the
    // render input.
    PF_WorldFlag_DEEP = 1 << 0,  // 16 bits per channel
    PF_WorldFlag_WRITEABLE = 1 << 1,
};

enum : PF_ChannelMask {
    // One bit for each of the four channels: 1 + 2 + 4 + 8 = 15. A mask of zero would ask for no
    // channels at all.
    PF_ChannelMask_ARGB = 0xF,  // alpha, red, green and blue
};

enum : PF_GPU_Framework {
    PF_GPU_Framework_NONE = 0,
};

// ---------------------------------------------------------------------------
// Parameter types, flags and UI flags
// ---------------------------------------------------------------------------
enum : PF_ParamType {
    // LAYER is zero, so a PF_ParamDef that has been cleared but not given a type reads as a layer
    // parameter. Set param_type explicitly, because it is also what tells which member of the
    // PF_ParamDefUnion is in use.
    PF_Param_LAYER = 0,
    PF_Param_SLIDER = 1,
    PF_Param_FIX_SLIDER = 2,
    PF_Param_ANGLE = 3,
    PF_Param_CHECKBOX = 4,
    PF_Param_COLOR = 5,
    PF_Param_POINT = 6,
    PF_Param_POPUP = 7,
    PF_Param_CUSTOM = 8,
    PF_Param_NO_DATA = 9,
    PF_Param_FLOAT_SLIDER = 10,
    PF_Param_ARBITRARY_DATA = 11,
    PF_Param_PATH = 12,
    // Opens a group in the parameter list; the parameters added after it belong to the group until
    // the matching PF_Param_GROUP_END. Both markers are parameters themselves and take up an index
    // each, which shifts the index of everything after them.
    PF_Param_GROUP_START = 13,
    PF_Param_GROUP_END = 14,
    PF_Param_BUTTON = 15,
};

enum : PF_ParamFlags {
    PF_ParamFlag_NONE = 0,  // our name: the host names no empty set of flags
    // Same bit, 32, as PF_PUI_DISABLED. The two belong to different members of PF_ParamDef,
    // `flags` and `ui_flags`, which have the same integer type. A mix-up compiles without a
    // warning and turns a greyed-out control into a collapsed one or the reverse.
    PF_ParamFlag_START_COLLAPSED = 1 << 5,
    // Makes a change by the user arrive as PF_Cmd_USER_CHANGED_PARAM. Without it the effect only
    // sees the new value the next time it reads its parameters.
    PF_ParamFlag_SUPERVISE = 1 << 6,
};

enum : PF_ParamUIFlags {
    PF_PUI_NONE = 0,
    // Greys the control out but leaves it in the panel. Removing it from view goes by another
    // route, AEGP_DynStreamFlag_HIDDEN on the parameter's stream.
    PF_PUI_DISABLED = 1 << 5,
};

enum : PF_ChangeFlags {
    PF_ChangeFlag_NONE = 0,
    // Goes into uu.change_flags once the effect has written a new value into a parameter. Without
    // it the host does not take the written value over.
    PF_ChangeFlag_CHANGED_VALUE = 1,
};

enum : PF_ValueDisplayFlags {
    PF_ValueDisplayFlag_NONE = 0,
    // Affects how the number is shown, not what it is: a slider at 50 still hands over 50, and the
    // effect divides by 100 itself if it wants a fraction.
    PF_ValueDisplayFlag_PERCENT = 1,
};

// Our name for the index that appends a parameter after the last one when
// given to add_param.
constexpr PF_ParamIndex PF_ParamIndex_APPEND = -1;

// These lengths leave out the terminating zero. A buffer therefore needs one more, as PF_OutData
// does with `+ 1`: 32 bytes for the name and 256 for the message. Since the arrays there are sized
// from these constants, changing a value also moves every member behind them.
constexpr int PF_MAX_EFFECT_NAME_LEN = 31;
constexpr int PF_MAX_EFFECT_PARAM_NAME_LEN = 31;
constexpr int PF_MAX_EFFECT_MSG_LEN = 255;

// ---------------------------------------------------------------------------
// Geometry
// ---------------------------------------------------------------------------
struct PF_LRect {
    // With the far edges exclusive, width is right - left and height is bottom - top. The
    // rectangle 10, 20, 110, 70 covers 100 by 50 pixels, the last of them at column 109 and row
    // 69. It is empty when right <= left or bottom <= top, and loops must cope with that.
    A_long left;
    A_long top;
    A_long right;   // exclusive
    A_long bottom;  // exclusive
};
using PF_Rect = PF_LRect;
using PF_UnionableRect = PF_LRect;

struct PF_Point {
    // Horizontal comes first here. Some other interfaces put the vertical member first, so fill
    // this record by member name rather than by position.
    A_long h;
    A_long v;
};

struct PF_RationalScale {
    // The signed and unsigned members make num / den an unsigned integer division. Half
    // resolution, 1 / 2, would give 0, and a negative numerator would wrap to a huge value.
    // Convert to double first, which gives 0.5, and guard against a zero den when the record may
    // have been left cleared.
    A_long num;
    A_u_long den;
};

// ---------------------------------------------------------------------------
// Pixels and worlds. Every depth stores its channels alpha, red, green, blue.
// ---------------------------------------------------------------------------
struct PF_Pixel {
    A_u_char alpha;
    A_u_char red;
    A_u_char green;
    A_u_char blue;
};
using PF_Pixel8 = PF_Pixel;
using PF_UnionablePixel = PF_Pixel;
using PF_PixelPtr = PF_Pixel*;

// Eight bytes per pixel, twice the 8-bit record. In this protocol full scale at this depth is
// 32768 rather than 65535, so 8-bit white, 255, corresponds to 32768. Scaling by 65535 would make
// everything about twice as bright.
struct PF_Pixel16 {
    A_u_short alpha;
    A_u_short red;
    A_u_short green;
    A_u_short blue;
};

// Sixteen bytes per pixel. Full scale is 1.0, but values above 1.0 and below 0.0 are legal here,
// so clamping them discards picture data that the integer depths could not have held.
struct PF_PixelFloat {
    PF_FpShort alpha;
    PF_FpShort red;
    PF_FpShort green;
    PF_FpShort blue;
};
using PF_Pixel32 = PF_PixelFloat;

// Pixel-format codes: the four characters in memory order, read as a
// little-endian 32-bit integer.
enum : PF_PixelFormat {
    PF_PixelFormat_ARGB32 = 0x62677261,   // "argb", 8 bits per channel
    PF_PixelFormat_ARGB64 = 0x36316561,   // "ae16", 16 bits per channel
    PF_PixelFormat_ARGB128 = 0x32336561,  // "ae32", 32-bit float per channel
};

// A host world. The first pixel of row y starts at data + y * rowbytes;
// rowbytes may exceed width times the pixel size. `data` points at pixels
// of the world's depth whatever its declared type says.
struct PF_LayerDef {
    void* reserved0;  // the host's own; the effect never reads them
    void* reserved1;
    PF_WorldFlags world_flags;
    // Stepping this pointer directly moves 4 bytes per element, which is wrong for the deeper
    // formats and for rows. Go to a byte pointer, add the row offset, then cast to the pixel type
    // of the world's depth.
    PF_PixelPtr data;
    // The unit is bytes, not pixels. Widen before multiplying by the row: a float world 16384
    // pixels wide has at least 262144 bytes per row, and 8192 * 262144 is 2147483648, one more
    // than A_long can hold.
    A_long rowbytes;
    A_long width;
    A_long height;
    // In the coordinates of this world's own pixels. The four longs end at offset 60, so 4 bytes
    // of padding come before platform_ref at 64.
    PF_UnionableRect extent_hint;
    void* platform_ref;
    A_long reserved_long1;
    void* reserved_long4;
    PF_RationalScale pix_aspect_ratio;
    void* reserved_long2;
    // Places the world's first pixel in a larger frame. Two worlds of different size line up only
    // after the difference of their origins is applied, so equal x and y in both need not be the
    // same spot of the picture.
    A_long origin_x;
    A_long origin_y;
    A_long reserved_long3;
    // The last member, at offset 116, which brings the record to 120 bytes. This is the largest
    // member of PF_ParamDefUnion and so fixes the size of every PF_ParamDef.
    A_long dephault;  // as a layer parameter: the default layer
};
using PF_EffectWorld = PF_LayerDef;

// ---------------------------------------------------------------------------
// Parameter definitions
// ---------------------------------------------------------------------------
struct PF_SliderDef {
    // The two text arrays sit between value and the limits, so valid_min starts at offset 68. The
    // valid limits bound what can be entered, while the slider limits bound only the travel of the
    // control; a typed value can therefore lie outside slider_min to slider_max.
    PF_ParamValue value;
    A_char value_str[32];
    A_char value_desc[32];
    PF_ParamValue valid_min;
    PF_ParamValue valid_max;
    PF_ParamValue slider_min;
    PF_ParamValue slider_max;
    PF_ParamValue dephault;
};

// Follows PF_SliderDef member for member up to offset 88, but its numbers are 16.16. A limit of
// 100 is stored as 6553600; a plain 100 would mean about 0.0015.
struct PF_FixedSliderDef {
    PF_Fixed value;
    A_char value_str[32];
    A_char value_desc[32];
    PF_Fixed valid_min;
    PF_Fixed valid_max;
    PF_Fixed slider_min;
    PF_Fixed slider_max;
    PF_Fixed dephault;
    A_short precision;
    PF_ValueDisplayFlags display_flags;
};

// Unlike the two sliders above, this one has no value_str. The doubles come first, value_desc
// starts at 16 and the limits at 48, so code written for one slider record cannot be reused on
// another by a cast.
struct PF_FloatSliderDef {
    PF_FpLong value;
    PF_FpLong phase;
    A_char value_desc[32];
    // The limits are float while value is double. 0.1f is slightly larger than 0.1, so a value of
    // 0.1 tests as below a limit of 0.1f. Compare with a tolerance, or clamp with limits the
    // effect keeps as double.
    PF_FpShort valid_min;
    PF_FpShort valid_max;
    PF_FpShort slider_min;
    PF_FpShort slider_max;
    PF_FpShort dephault;
    A_short precision;
    PF_ValueDisplayFlags display_flags;
    PF_FSliderFlags fs_flags;
    PF_FpShort curve_tolerance;
    // One byte, followed by three of padding that put exponent at offset 84 and the end of the
    // record at 88.
    PF_Boolean useExponent;
    PF_FpShort exponent;
};

struct PF_AngleDef {
    // In 16.16, so 90 degrees is 5898240. Full turns are kept: 450 degrees is a valid value and
    // differs from 90, which matters when the angle is animated or scaled.
    PF_Fixed value;  // degrees
    PF_Fixed dephault;
    PF_Fixed valid_min;
    PF_Fixed valid_max;
};

struct PF_CheckBoxDef {
    PF_ParamValue value;
    PF_Boolean dephault;
    // The two reserved members fill bytes 5 to 7, so the pointer in `u` lands on offset 8 without
    // hidden padding.
    A_char reserved;
    A_short reserved1;
    union {
        const A_char* nameptr;  // the label beside the box
    } u;
};

struct PF_ColorDef {
    PF_UnionablePixel value;
    PF_UnionablePixel dephault;
};

// The values are 16.16 pixels, while the defaults are percentages in 16.16. On a layer 1920 wide,
// a default of 50 per cent is stored as 50 * 65536 = 3276800 and arrives in x_value as 960 * 65536
// = 62914560. Copying one into the other mixes the units.
struct PF_PointDef {
    PF_Fixed x_value;
    PF_Fixed y_value;
    A_char reserved[3];
    PF_Boolean restrict_bounds;
    PF_Fixed x_dephault;  // per cent of the layer width at setup
    PF_Fixed y_dephault;  // per cent of the layer height at setup
};

struct PF_PopupDef {
    // With "Low|Medium|High" there are three choices, and picking Medium gives 2. Subtract 1
    // before using the value as an index into an array or a zero-based enum. `dephault` counts
    // from 1 too, so a cleared record has no valid default.
    PF_ParamValue value;  // 1-based choice
    A_short num_choices;
    A_short dephault;
    union {
        const A_char* namesptr;  // choices separated by '|'; "(-" is a separator
    } u;
};

struct PF_ArbitraryDef {
    A_short id;
    A_short pad;
    // Both handles are pointers to pointers. The data is reached by dereferencing twice, and its
    // size and contents are the effect's own business, so the host relies on
    // PF_Cmd_ARBITRARY_CALLBACK to have it copied, compared or disposed of.
    PF_ArbitraryH dephault;
    PF_ArbitraryH value;
    void* refconPV;
};

struct PF_PathDef {
    PF_PathID path_id;
    A_long reserved0;
    A_long dephault;
};

struct PF_ButtonDef {
    // Four bytes of padding follow, because the pointer in `u` needs an 8-byte boundary. A click
    // is reported as a change of this parameter, not as a number worth reading here.
    PF_ParamValue value;
    union {
        const A_char* namesptr;  // the button's label
    } u;
};

struct PF_Point3DDef {
    PF_FpLong x_value;
    PF_FpLong y_value;
    PF_FpLong z_value;
    PF_FpLong x_dephault;
    PF_FpLong y_dephault;
    PF_FpLong z_dephault;
    char reserved[16];
};

// The members share the same 120 bytes, and param_type alone says which one is valid. Clear the
// whole record before filling one member, or bytes left over from another kind turn up as limits,
// flags or pointers.
union PF_ParamDefUnion {
    PF_LayerDef ld;
    PF_SliderDef sd;
    PF_FixedSliderDef fd;
    PF_AngleDef ad;
    PF_CheckBoxDef bd;
    PF_ColorDef cd;
    PF_PointDef td;
    PF_PopupDef pd;
    PF_FloatSliderDef fs_d;
    PF_ArbitraryDef arb_d;
    PF_PathDef path_d;
    PF_ButtonDef button_d;
    PF_Point3DDef point3d_d;
};

// The fixed part takes 56 bytes and the union 120, 176 in all. Index 0 of a PF_ParamList is the
// input layer, so the first added parameter is at index 1.
struct PF_ParamDef {
    union {
        // Shares its four bytes with change_flags. An id of 1 has the same bits as
        // PF_ChangeFlag_CHANGED_VALUE, so assign change_flags afresh before handing values back
        // instead of adding a bit to what is there.
        A_long id;                    // at parameter setup
        PF_ChangeFlags change_flags;  // when the effect hands values back
    } uu;
    PF_ParamUIFlags ui_flags;
    A_short ui_width;
    A_short ui_height;
    PF_ParamType param_type;
    A_char name[32];
    PF_ParamFlags flags;
    A_long unused;
    PF_ParamDefUnion u;
};
using PF_ParamDefPtr = PF_ParamDef*;
using PF_ParamDefH = PF_ParamDef**;
using PF_ParamList = PF_ParamDef**;

// ---------------------------------------------------------------------------
// Input and output records
// ---------------------------------------------------------------------------
struct SPBasicSuite;

// The table is embedded in PF_InData by value rather than pointed to. Its nine functions and
// thirteen reserved pointers take 176 bytes, so dropping a reserved slot would move every member
// of PF_InData after it.
struct PF_InteractCallbacks {
    // Fills a record supplied by the caller with the parameter's value at the given time. The time
    // is what_time / time_scale seconds: 36 at scale 24 is 1.5 seconds. A successful checkout
    // needs one checkin_param with the same record, on the error paths as well.
    PF_Err (*checkout_param)(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long what_time,
                             A_long time_step, A_u_long time_scale, PF_ParamDef* param);
    PF_Err (*checkin_param)(PF_ProgPtr effect_ref, PF_ParamDef* param);
    // Returns an error code, not the index given to the parameter. The effect's own index list has
    // to match the order of its add_param calls; inserting a call in the middle renumbers
    // everything after it.
    PF_Err (*add_param)(PF_ProgPtr effect_ref, PF_ParamIndex index, PF_ParamDefPtr def);
    // Nonzero means that rendering should stop. Return that code from the command, so that the
    // host learns the frame was abandoned and does not take a half-filled output for a finished
    // one.
    PF_Err (*abort)(PF_ProgPtr effect_ref);
    // Reports current out of total and, like abort, can return a nonzero code that means stop.
    // Ignoring the result makes a long render impossible to cancel at that point.
    PF_Err (*progress)(PF_ProgPtr effect_ref, A_long current, A_long total);
    PF_Err (*register_ui)(PF_ProgPtr effect_ref, PF_CustomUIInfo* cust_info);
    PF_Err (*checkout_layer_audio)(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long start_time,
                                   A_long duration, A_u_long time_scale, PF_UFixed rate,
                                   A_long bytes_per_sample, A_long num_channels, A_long fmt_signed,
                                   PF_LayerAudio* audio);
    PF_Err (*checkin_layer_audio)(PF_ProgPtr effect_ref, PF_LayerAudio audio);
    PF_Err (*get_audio_data)(PF_ProgPtr effect_ref, PF_LayerAudio audio, PF_SndSamplePtr* data,
                             A_long* num_samples, PF_UFixed* rate, A_long* bytes_per_sample,
                             A_long* num_channels, A_long* fmt_signed);
    void* reserved_str[3];
    void* reserved[10];
};

struct PF_SpecVersion {
    A_short major;
    A_short minor;
};

// The three shorts end at offset 14 and the record is rounded up to 16 by the double's alignment.
// PF_SoundWorld relies on this to place num_samples at 16 and dataP at 24.
struct PF_SoundFormatInfo {
    PF_FpLong rateF;
    PF_SoundChannels num_channels;
    PF_SoundFormat format;
    PF_SoundSampleSize sample_size;
};

struct PF_SoundWorld {
    PF_SoundFormatInfo fi;
    A_long num_samples;
    void* dataP;
};

struct PF_InData {
    PF_InteractCallbacks inter;
    PF_UtilCallbacks* utils;  // the module calls none of them
    // The token passed as first argument to the callbacks and to many suite calls. It stands for
    // the current call, so it must not be kept for use after the command returns.
    PF_ProgPtr effect_ref;
    PF_Quality quality;
    PF_SpecVersion version;  // the protocol version the host speaks
    A_long serial_num;
    A_long appl_id;
    A_long num_params;
    A_long reserved;
    A_long what_cpu;
    A_long what_fpu;
    // The times from here to local_time_step are counts in units of 1 / time_scale second, so they
    // mean nothing without that divisor. time_scale is unsigned while the times are signed;
    // convert both to double before dividing, or a negative time turns into a large positive one.
    A_long current_time;
    A_long time_step;
    A_long total_time;
    A_long local_time_step;
    A_u_long time_scale;
    PF_Field field;
    PF_Fixed shutter_angle;
    // Not the size of the world being rendered. With downsample_x at 1 / 2, a layer 1920 wide is
    // rendered 960 pixels wide, and lengths given in layer pixels have to be scaled by the same
    // factor.
    A_long width;  // the layer at full resolution
    A_long height;
    PF_Rect extent_hint;
    A_long output_origin_x;
    A_long output_origin_y;
    PF_RationalScale downsample_x;
    PF_RationalScale downsample_y;
    PF_RationalScale pixel_aspect_ratio;
    PF_InFlags in_flags;
    // This handle, sequence_data and frame_data carry the effect's memory from one command to the
    // next. They come in here and are set or replaced through the members of the same names in
    // PF_OutData.
    PF_Handle global_data;
    PF_Handle sequence_data;
    PF_Handle frame_data;
    A_long start_sampL;
    A_long dur_sampL;
    A_long total_sampL;
    PF_SoundWorld src_snd;
    // The way into all the named suites below: AcquireSuite is called through it. It sits at
    // offset 384, behind the sound record, so the audio members matter even to an effect that
    // handles no sound.
    SPBasicSuite* pica_basicP;
    A_long pre_effect_source_origin_x;
    A_long pre_effect_source_origin_y;
    PF_Fixed shutter_phase;
};

// The effect writes its answers here and the host reads them after the command returns. Which
// members are read depends on the command: the flag words at global setup, num_params at parameter
// setup, return_msg after commands in general.
struct PF_OutData {
    A_u_long my_version;
    A_char name[PF_MAX_EFFECT_NAME_LEN + 1];
    PF_Handle global_data;
    A_long num_params;
    PF_Handle sequence_data;
    A_long flat_sdata_size;
    PF_Handle frame_data;
    A_long width;
    A_long height;
    PF_Point origin;
    PF_OutFlags out_flags;
    // Takes up 256 bytes from offset 100. A text of exactly 255 characters still fits with its
    // zero; longer text must be cut first, since an overrun would go into the sample counts and
    // dest_snd right behind.
    A_char return_msg[PF_MAX_EFFECT_MSG_LEN + 1];
    A_long start_sampL;
    A_long dur_sampL;
    PF_SoundWorld dest_snd;
    // Apart from out_flags, at the very end of the record at offset 400. An error in the size of
    // any member above would put these bits where the host does not look, and capabilities such as
    // smart rendering would silently vanish.
    PF_OutFlags2 out_flags2;
};

// ---------------------------------------------------------------------------
// Extra records
// ---------------------------------------------------------------------------
struct PF_UserChangedParamExtra {
    PF_ParamIndex param_index;
};

// Two requests can be copied whole, which is the usual way to derive a layer request from
// output_request: copy it, then enlarge `rect` by what the effect needs around each pixel. A blur
// reaching 8 pixels turns 0, 0, 100, 50 into -8, -8, 108, 58.
struct PF_RenderRequest {
    PF_LRect rect;
    PF_Field field;
    PF_ChannelMask channel_mask;
    // When set, colour under fully transparent pixels has to survive. An effect that skips pixels
    // with zero alpha, or clears them, must then copy their colour channels.
    PF_Boolean preserve_rgb_of_zero_alpha;
    char unused[3];
    A_long reserved[4];
};

// result_rect is what the layer can supply for this request and may be smaller than asked or
// empty; max_result_rect is the largest it could supply for any request. The effect's own output
// rectangles are derived from these, so read them only after checkout_layer has succeeded.
struct PF_CheckoutResult {
    PF_LRect result_rect;
    PF_LRect max_result_rect;
    PF_RationalScale par;
    PF_Boolean solid;
    PF_Boolean reservedB[3];
    A_long ref_width;
    A_long ref_height;
    A_long reserved[6];
};

using PF_DeletePreRenderDataFunc = void (*)(void* pre_render_data);

struct PF_PreRenderInput {
    PF_RenderRequest output_request;
    // Ends at offset 46, so 2 bytes of padding put gpu_data at 48. PF_SmartRenderInput has
    // pre_render_data in that place instead, which is why the two input records cannot stand in
    // for each other.
    A_short bitdepth;  // 8, 16 or 32 bits per channel
    const void* gpu_data;
    PF_GPU_Framework what_gpu;
    A_u_long device_index;
};

struct PF_PreRenderOutput {
    // Must lie inside max_result_rect. Growing the first without the second breaks that rule, so
    // both are worked out together, normally from the rectangles of the checked-out layers.
    PF_LRect result_rect;
    PF_LRect max_result_rect;
    PF_Boolean solid;
    PF_Boolean reserved;
    PF_RenderOutputFlags flags;
    // The effect's own memory, kept by the host until the render that belongs to it.
    // delete_pre_render_data_func has to free it in the same way it was allocated, because a frame
    // can be dropped between the two passes and the render code then gets no chance to.
    void* pre_render_data;
    PF_DeletePreRenderDataFunc delete_pre_render_data_func;
};

struct PF_PreRenderCallbacks {
    // checkout_idL is a number picked by the effect, and checkout_layer_pixels later asks for the
    // pixels by it. Ids must differ within one pre-render call: the same layer at two times needs
    // two ids, even though `index` is equal.
    PF_Err (*checkout_layer)(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long checkout_idL,
                             const PF_RenderRequest* req, A_long what_time, A_long time_step,
                             A_u_long time_scale, PF_CheckoutResult* checkout_result);
    // Mixes bytes into the identity under which the host caches the frame. State that changes the
    // picture but is not a parameter has to go in, or an old cached frame is shown. Fill padding
    // bytes beforehand, since undefined bytes would give equal states different identities.
    PF_Err (*GuidMixInPtr)(PF_ProgPtr effect_ref, A_u_long buf_sizeLu, const void* buf);
};

struct PF_PreRenderExtra {
    PF_PreRenderInput* input;
    PF_PreRenderOutput* output;
    PF_PreRenderCallbacks* cb;
};

struct PF_SmartRenderInput {
    PF_RenderRequest output_request;
    A_short bitdepth;  // 8, 16 or 32 bits per channel
    void* pre_render_data;
    const void* gpu_data;
    PF_GPU_Framework what_gpu;
    A_u_long device_index;
};

struct PF_SmartRenderCallbacks {
    // The world belongs to the host; only the pointer to it is written here. Neither the pointer
    // nor its pixels may be used after checkin_layer_pixels for the same id.
    PF_Err (*checkout_layer_pixels)(PF_ProgPtr effect_ref, A_long checkout_idL,
                                    PF_EffectWorld** pixels);
    PF_Err (*checkin_layer_pixels)(PF_ProgPtr effect_ref, A_long checkout_idL);
    // Has no counterpart for checking in: the host keeps hold of the output world. Its size
    // follows the result_rect given in the pre-render pass, not the layer's full size.
    PF_Err (*checkout_output)(PF_ProgPtr effect_ref, PF_EffectWorld** output);
};

struct PF_SmartRenderExtra {
    PF_SmartRenderInput* input;
    PF_SmartRenderCallbacks* cb;
};

// ---------------------------------------------------------------------------
// The basic suite and the named suites. A suite is asked for by its name
// and version number; each record lists every slot in the host's order,
// used or not, since a slot's place is its offset.
// ---------------------------------------------------------------------------
struct SPBasicSuite {
    // The result comes back as an untyped pointer, and the caller casts it to a suite record.
    // Nothing verifies the cast, so the name, the version and the record type must be changed
    // together. With a wrong record, a call goes through whatever function sits at that offset.
    SPErr (*AcquireSuite)(const char* name, std::int32_t version, const void** suite);
    // Takes the name and version, not the pointer, so both must be the ones used to acquire. Pair
    // each successful acquire with one release; a failed acquire has nothing to release.
    SPErr (*ReleaseSuite)(const char* name, std::int32_t version);
    SPBoolean (*IsEqual)(const char* token1, const char* token2);
    SPErr (*AllocateBlock)(std::uint64_t size, void** block);
    SPErr (*FreeBlock)(void* block);
    // The new address is returned through new_block and may differ from the old one. Keep the old
    // pointer until success is known, because overwriting it first would lose the block on
    // failure.
    SPErr (*ReallocateBlock)(void* block, std::uint64_t new_size, void** new_block);
    SPErr (*Undefined)();
};

inline constexpr const char kPFANSISuite[] = "PF ANSI Suite";
constexpr std::int32_t kPFANSISuiteVersion1 = 1;
struct PF_ANSICallbacksSuite1 {
    A_FpLong (*atan)(A_FpLong);
    A_FpLong (*atan2)(A_FpLong y, A_FpLong x);
    A_FpLong (*ceil)(A_FpLong);
    A_FpLong (*cos)(A_FpLong);
    A_FpLong (*exp)(A_FpLong);
    A_FpLong (*fabs)(A_FpLong);
    A_FpLong (*floor)(A_FpLong);
    A_FpLong (*fmod)(A_FpLong x, A_FpLong y);
    A_FpLong (*hypot)(A_FpLong x, A_FpLong y);
    A_FpLong (*log)(A_FpLong);
    A_FpLong (*log10)(A_FpLong);
    A_FpLong (*pow)(A_FpLong x, A_FpLong y);
    A_FpLong (*sin)(A_FpLong);
    A_FpLong (*sqrt)(A_FpLong);
    A_FpLong (*tan)(A_FpLong);
    // Formats into a return-message buffer; the host never writes more than
    // PF_MAX_EFFECT_MSG_LEN characters plus the terminating zero.
    int (*sprintf)(A_char* buffer, const A_char* format, ...);
    // Takes no buffer size, so dst must have room for the text and its zero.
    A_char* (*strcpy)(A_char* dst, const A_char* src);
    A_FpLong (*asin)(A_FpLong);
    A_FpLong (*acos)(A_FpLong);
};

inline constexpr const char kPFWorldSuite[] = "PF World Suite";
constexpr std::int32_t kPFWorldSuiteVersion2 = 2;
// Worlds made here are for the effect's scratch use. The PF_EffectWorld record is the caller's,
// while the pixel memory behind `data` is the host's, so the record must stay intact until it is
// disposed of.
struct PF_WorldSuite2 {
    // pixel_format must match the pixel type the effect later casts to. If clear_pix is zero, the
    // pixels have no defined contents and each one has to be written before it is read.
    PF_Err (*PF_NewWorld)(PF_ProgPtr effect_ref, A_long width, A_long height, PF_Boolean clear_pix,
                          PF_PixelFormat pixel_format, PF_EffectWorld* world);
    // Needed once for every world PF_NewWorld has created, including when a later step fails or
    // the user cancels. Worlds handed out by the smart-render callbacks are not disposed of here
    // but checked in.
    PF_Err (*PF_DisposeWorld)(PF_ProgPtr effect_ref, PF_EffectWorld* world);
    PF_Err (*PF_GetPixelFormat)(const PF_EffectWorld* world, PF_PixelFormat* pixel_format);
};

using PF_IteratePixel8Func = PF_Err (*)(void* refcon, A_long x, A_long y, PF_Pixel* in,
                                        PF_Pixel* out);
using PF_IteratePixel16Func = PF_Err (*)(void* refcon, A_long x, A_long y, PF_Pixel16* in,
                                         PF_Pixel16* out);
using PF_IteratePixelFloatFunc = PF_Err (*)(void* refcon, A_long x, A_long y, PF_PixelFloat* in,
                                            PF_PixelFloat* out);
// One call of iterate_generic's function: thread thread_index runs pass i.
using PF_IterateGenericFunc = PF_Err (*)(void* refcon, A_long thread_index, A_long i,
                                         A_long iterations);

inline constexpr const char kPFIterate8Suite[] = "PF Iterate8 Suite";
constexpr std::int32_t kPFIterate8SuiteVersion2 = 2;
// The host splits the area among threads, so pix_fn can run several times at once with the same
// refcon. What refcon points to must be read-only or kept apart per thread. The five slots take 40
// bytes.
struct PF_Iterate8Suite2 {
    PF_Err (*iterate)(PF_InData* in_data, A_long progress_base, A_long progress_final,
                      PF_EffectWorld* src, const PF_Rect* area, void* refcon,
                      PF_IteratePixel8Func pix_fn, PF_EffectWorld* dst);
    PF_Err (*iterate_origin)(PF_InData* in_data, A_long progress_base, A_long progress_final,
                             PF_EffectWorld* src, const PF_Rect* area, const PF_Point* origin,
                             void* refcon, PF_IteratePixel8Func pix_fn, PF_EffectWorld* dst);
    PF_Err (*iterate_lut)(PF_InData* in_data, A_long progress_base, A_long progress_final,
                          PF_EffectWorld* src, const PF_Rect* area, A_u_char* a_lut,
                          A_u_char* r_lut, A_u_char* g_lut, A_u_char* b_lut, PF_EffectWorld* dst);
    PF_Err (*iterate_origin_non_clip_src)(PF_InData* in_data, A_long progress_base,
                                          A_long progress_final, PF_EffectWorld* src,
                                          const PF_Rect* area, const PF_Point* origin, void* refcon,
                                          PF_IteratePixel8Func pix_fn, PF_EffectWorld* dst);
    // Has no world, area or progress arguments: the function gets only a pass number and works out
    // its own share, such as one row per pass. It is the same for all depths, and only this suite
    // carries it, so 16-bit and float code can acquire the 8-bit suite for it.
    PF_Err (*iterate_generic)(A_long iterations, void* refcon, PF_IterateGenericFunc fn);
};

// The name has a small i where the 8-bit suite has a capital one. The text must be kept exactly as
// it is, since tidying it up would ask for a suite the host does not know.
inline constexpr const char kPFIterate16Suite[] = "PF iterate16 Suite";
constexpr std::int32_t kPFIterate16SuiteVersion2 = 2;
// Has no iterate_lut, so iterate_origin_non_clip_src sits at offset 16, against 24 in the 8-bit
// suite. Treating the two records as one would call the wrong function.
struct PF_iterate16Suite2 {
    PF_Err (*iterate)(PF_InData* in_data, A_long progress_base, A_long progress_final,
                      PF_EffectWorld* src, const PF_Rect* area, void* refcon,
                      PF_IteratePixel16Func pix_fn, PF_EffectWorld* dst);
    PF_Err (*iterate_origin)(PF_InData* in_data, A_long progress_base, A_long progress_final,
                             PF_EffectWorld* src, const PF_Rect* area, const PF_Point* origin,
                             void* refcon, PF_IteratePixel16Func pix_fn, PF_EffectWorld* dst);
    PF_Err (*iterate_origin_non_clip_src)(PF_InData* in_data, A_long progress_base,
                                          A_long progress_final, PF_EffectWorld* src,
                                          const PF_Rect* area, const PF_Point* origin, void* refcon,
                                          PF_IteratePixel16Func pix_fn, PF_EffectWorld* dst);
};
using PF_Iterate16Suite2 = PF_iterate16Suite2;

inline constexpr const char kPFIterateFloatSuite[] = "PF iterateFloat Suite";
// Version 1, where the 8-bit and 16-bit suites use 2. A shared version constant for the three
// would fail for one of them.
constexpr std::int32_t kPFIterateFloatSuiteVersion1 = 1;
struct PF_iterateFloatSuite1 {
    PF_Err (*iterate)(PF_InData* in_data, A_long progress_base, A_long progress_final,
                      PF_EffectWorld* src, const PF_Rect* area, void* refcon,
                      PF_IteratePixelFloatFunc pix_fn, PF_EffectWorld* dst);
    PF_Err (*iterate_origin)(PF_InData* in_data, A_long progress_base, A_long progress_final,
                             PF_EffectWorld* src, const PF_Rect* area, const PF_Point* origin,
                             void* refcon, PF_IteratePixelFloatFunc pix_fn, PF_EffectWorld* dst);
    PF_Err (*iterate_origin_non_clip_src)(PF_InData* in_data, A_long progress_base,
                                          A_long progress_final, PF_EffectWorld* src,
                                          const PF_Rect* area, const PF_Point* origin, void* refcon,
                                          PF_IteratePixelFloatFunc pix_fn, PF_EffectWorld* dst);
};
using PF_IterateFloatSuite1 = PF_iterateFloatSuite1;

inline constexpr const char kPFParamUtilsSuite[] = "PF Param Utils Suite";
constexpr std::int32_t kPFParamUtilsSuiteVersion3 = 3;
struct PF_ParamUtilsSuite3 {
    // Applies the interface side of a definition, such as ui_flags and the name. Work on a copy of
    // the current PF_ParamDef and change just those members, so that the rest of the definition
    // stays in step with the host's.
    PF_Err (*PF_UpdateParamUI)(PF_ProgPtr effect_ref, PF_ParamIndex param_index,
                               const PF_ParamDef* defP);
    PF_Err (*PF_GetCurrentState)(PF_ProgPtr effect_ref, PF_ParamIndex param_index,
                                 const A_Time* startPT, const A_Time* durationPT, PF_State* stateP);
    // Writes an A_Boolean, while PF_IsIdenticalCheckout below writes a PF_Boolean. These are
    // different types, so a single result variable cannot serve both calls without a cast.
    PF_Err (*PF_AreStatesIdentical)(PF_ProgPtr effect_ref, const PF_State* state1P,
                                    const PF_State* state2P, A_Boolean* samePB);
    PF_Err (*PF_IsIdenticalCheckout)(PF_ProgPtr effect_ref, PF_ParamIndex param_index,
                                     A_long what_time1, A_long time_step1, A_u_long time_scale1,
                                     A_long what_time2, A_long time_step2, A_u_long time_scale2,
                                     PF_Boolean* identicalPB);
    // foundPB is a separate answer from the error code: a search that finds no keyframe is no
    // failure. Read the index and time outputs only when it is nonzero.
    PF_Err (*PF_FindKeyframeTime)(PF_ProgPtr effect_ref, PF_ParamIndex param_index,
                                  A_long what_time, A_u_long time_scale, PF_TimeDir time_dir,
                                  PF_Boolean* foundPB, PF_KeyIndex* key_indexP, A_long* key_timeP,
                                  A_u_long* key_timescaleP);
    PF_Err (*PF_GetKeyframeCount)(PF_ProgPtr effect_ref, PF_ParamIndex param_index,
                                  PF_KeyIndex* key_countP);
    // Follows the same rule as checkout_param: the filled record goes back through
    // PF_CheckinKeyframe, one checkin for each success.
    PF_Err (*PF_CheckoutKeyframe)(PF_ProgPtr effect_ref, PF_ParamIndex param_index,
                                  PF_KeyIndex key_index, A_long* key_timeP,
                                  A_u_long* key_timescaleP, PF_ParamDef* paramP);
    PF_Err (*PF_CheckinKeyframe)(PF_ProgPtr effect_ref, PF_ParamDef* paramP);
    PF_Err (*PF_KeyIndexToTime)(PF_ProgPtr effect_ref, PF_ParamIndex param_index,
                                PF_KeyIndex key_index, A_long* key_timeP, A_u_long* key_timescaleP);
};

inline constexpr const char kAEGPPFInterfaceSuite[] = "AEGP PF Interface Suite";
constexpr std::int32_t kAEGPPFInterfaceSuiteVersion1 = 1;
// Bridges the two sides of the protocol: it takes the effect-side PF_ProgPtr and gives back AEGP
// handles, which the stream and effect suites below require.
struct AEGP_PFInterfaceSuite1 {
    A_Err (*AEGP_GetEffectLayer)(PF_ProgPtr effect_ref, AEGP_LayerH* layerPH);
    // The reference is a new one owned by the caller and is given back with AEGP_DisposeEffect.
    // From it, AEGP_GetNewEffectStreamByIndex leads to a parameter's stream, and
    // AEGP_SetDynamicStreamFlag can then act on that stream.
    A_Err (*AEGP_GetNewEffectForEffect)(AEGP_PluginID aegp_plugin_id, PF_ProgPtr effect_ref,
                                        AEGP_EffectRefH* effectPH);
    A_Err (*AEGP_ConvertEffectToCompTime)(PF_ProgPtr effect_ref, A_long what_time,
                                          A_u_long time_scale, A_Time* comp_timePT);
    A_Err (*AEGP_GetEffectCamera)(PF_ProgPtr effect_ref, const A_Time* comp_timePT,
                                  AEGP_LayerH* camera_layerPH);
    A_Err (*AEGP_GetEffectCameraMatrix)(PF_ProgPtr effect_ref, const A_Time* comp_timePT,
                                        A_Matrix4* camera_matrixP, A_FpLong* dist_to_planePF,
                                        A_short* plane_widthPL, A_short* plane_heightPL);
};

// "AEGP Stream Suite" version 11 is the record the host calls
// AEGP_StreamSuite6.
inline constexpr const char kAEGPStreamSuite[] = "AEGP Stream Suite";
// The 6 in the name is the record's number, and the value 11 is what AcquireSuite has to be given.
// Asking for 6 would request an earlier suite, whose slots need not match this record.
constexpr std::int32_t kAEGPStreamSuiteVersion6 = 11;
// 23 slots, 184 bytes. Calls with New in their names create something the caller has to give back:
// stream references through AEGP_DisposeStream, stream values through AEGP_DisposeStreamValue.
struct AEGP_StreamSuite6 {
    A_Err (*AEGP_IsStreamLegal)(AEGP_LayerH layerH, AEGP_LayerStream which_stream,
                                A_Boolean* is_legalP);
    A_Err (*AEGP_CanVaryOverTime)(AEGP_StreamRefH streamH, A_Boolean* can_varyPB);
    A_Err (*AEGP_GetValidInterpolations)(AEGP_StreamRefH streamH,
                                         AEGP_KeyInterpolationMask* valid_interpP);
    A_Err (*AEGP_GetNewLayerStream)(AEGP_PluginID aegp_plugin_id, AEGP_LayerH layerH,
                                    AEGP_LayerStream which_stream, AEGP_StreamRefH* streamPH);
    A_Err (*AEGP_GetEffectNumParamStreams)(AEGP_EffectRefH effect_refH, A_long* num_paramsPL);
    // param_index counts as in the effect's own parameter list, with the input layer at 0. At
    // offset 40, this slot depends on the five before it being declared, whether they are called
    // or not.
    A_Err (*AEGP_GetNewEffectStreamByIndex)(AEGP_PluginID aegp_plugin_id, AEGP_EffectRefH effectH,
                                            PF_ParamIndex param_index, AEGP_StreamRefH* streamPH);
    A_Err (*AEGP_GetNewMaskStream)(AEGP_PluginID aegp_plugin_id, AEGP_MaskRefH mask_refH,
                                   AEGP_MaskStream which_stream, AEGP_StreamRefH* mask_strmPH);
    // Releases the reference, not the stream: the parameter itself stays. AEGP_DeleteStream in the
    // dynamic stream suite is the call that removes a stream.
    A_Err (*AEGP_DisposeStream)(AEGP_StreamRefH streamH);
    A_Err (*AEGP_GetStreamName)(AEGP_PluginID aegp_plugin_id, AEGP_StreamRefH streamH,
                                A_Boolean force_englishB, AEGP_MemHandle* utf_stream_namePH);
    A_Err (*AEGP_GetStreamUnitsText)(AEGP_StreamRefH streamH, A_Boolean force_englishB,
                                     A_char* unitsZ);
    A_Err (*AEGP_GetStreamProperties)(AEGP_StreamRefH streamH, AEGP_StreamFlags* flagsP,
                                      A_FpLong* minP, A_FpLong* maxP);
    A_Err (*AEGP_IsStreamTimevarying)(AEGP_StreamRefH streamH, A_Boolean* is_timevaryPB);
    A_Err (*AEGP_GetStreamType)(AEGP_StreamRefH streamH, AEGP_StreamType* stream_typeP);
    A_Err (*AEGP_GetNewStreamValue)(AEGP_PluginID aegp_plugin_id, AEGP_StreamRefH streamH,
                                    AEGP_LTimeMode time_mode, const A_Time* timePT,
                                    A_Boolean pre_expressionB, AEGP_StreamValue2* valueP);
    A_Err (*AEGP_DisposeStreamValue)(AEGP_StreamValue2* valueP);
    A_Err (*AEGP_SetStreamValue)(AEGP_PluginID aegp_plugin_id, AEGP_StreamRefH streamH,
                                 AEGP_StreamValue2* valueP);
    A_Err (*AEGP_GetLayerStreamValue)(AEGP_LayerH layerH, AEGP_LayerStream which_stream,
                                      AEGP_LTimeMode time_mode, const A_Time* timePT,
                                      A_Boolean pre_expressionB, AEGP_StreamVal2* stream_valP,
                                      AEGP_StreamType* stream_typeP);
    A_Err (*AEGP_GetExpressionState)(AEGP_PluginID aegp_plugin_id, AEGP_StreamRefH streamH,
                                     A_Boolean* enabledPB);
    A_Err (*AEGP_SetExpressionState)(AEGP_PluginID aegp_plugin_id, AEGP_StreamRefH streamH,
                                     A_Boolean enabledB);
    A_Err (*AEGP_GetExpression)(AEGP_PluginID aegp_plugin_id, AEGP_StreamRefH streamH,
                                AEGP_MemHandle* unicodeHZ);
    A_Err (*AEGP_SetExpression)(AEGP_PluginID aegp_plugin_id, AEGP_StreamRefH streamH,
                                const A_UTF16Char* expressionP);
    A_Err (*AEGP_DuplicateStreamRef)(AEGP_PluginID aegp_plugin_id, AEGP_StreamRefH streamH,
                                     AEGP_StreamRefH* dup_streamPH);
    A_Err (*AEGP_GetUniqueStreamID)(AEGP_StreamRefH streamH, std::int32_t* outID);
};

// "AEGP Dynamic Stream Suite" version 5 is the record the host calls
// AEGP_DynamicStreamSuite4.
inline constexpr const char kAEGPDynamicStreamSuite[] = "AEGP Dynamic Stream Suite";
// The same mismatch as in the stream suite: record 4 is requested as version 5.
constexpr std::int32_t kAEGPDynamicStreamSuiteVersion4 = 5;
// 26 slots, 208 bytes. It works on the same AEGP_StreamRefH handles as the stream suite but has no
// call to release one, so code that obtains references here also needs AEGP_DisposeStream.
struct AEGP_DynamicStreamSuite4 {
    A_Err (*AEGP_GetNewStreamRefForLayer)(AEGP_PluginID aegp_plugin_id, AEGP_LayerH layerH,
                                          AEGP_StreamRefH* streamPH);
    A_Err (*AEGP_GetNewStreamRefForMask)(AEGP_PluginID aegp_plugin_id, AEGP_MaskRefH maskH,
                                         AEGP_StreamRefH* streamPH);
    A_Err (*AEGP_GetStreamDepth)(AEGP_StreamRefH streamH, A_long* depthPL);
    A_Err (*AEGP_GetStreamGroupingType)(AEGP_StreamRefH streamH,
                                        AEGP_StreamGroupingType* group_typeP);
    A_Err (*AEGP_GetNumStreamsInGroup)(AEGP_StreamRefH streamH, A_long* num_streamsPL);
    A_Err (*AEGP_GetDynamicStreamFlags)(AEGP_StreamRefH streamH, AEGP_DynStreamFlags* flagsP);
    // Changes one flag per call, with setB choosing between setting and clearing. Hiding and
    // disabling a stream therefore takes two calls, and flags that are not named keep their state.
    A_Err (*AEGP_SetDynamicStreamFlag)(AEGP_StreamRefH streamH, AEGP_DynStreamFlags one_flag,
                                       A_Boolean undoableB, A_Boolean setB);
    A_Err (*AEGP_GetNewStreamRefByIndex)(AEGP_PluginID aegp_plugin_id,
                                         AEGP_StreamRefH parent_groupH, A_long indexL,
                                         AEGP_StreamRefH* streamPH);
    A_Err (*AEGP_GetNewStreamRefByMatchname)(AEGP_PluginID aegp_plugin_id,
                                             AEGP_StreamRefH parent_groupH,
                                             const A_char* match_nameZ, AEGP_StreamRefH* streamPH);
    A_Err (*AEGP_DeleteStream)(AEGP_StreamRefH streamH);
    A_Err (*AEGP_ReorderStream)(AEGP_StreamRefH streamH, A_long new_indexL);
    A_Err (*AEGP_DuplicateStream)(AEGP_PluginID aegp_plugin_id, AEGP_StreamRefH streamH,
                                  A_long* new_indexPL);
    A_Err (*AEGP_SetStreamName)(AEGP_StreamRefH streamH, const A_UTF16Char* nameZ);
    A_Err (*AEGP_CanAddStream)(AEGP_StreamRefH group_streamH, const A_char* match_nameZ,
                               A_Boolean* can_addPB);
    A_Err (*AEGP_AddStream)(AEGP_PluginID aegp_plugin_id, AEGP_StreamRefH indexed_grp_streamH,
                            const A_char* match_nameZ, AEGP_StreamRefH* streamPH);
    A_Err (*AEGP_GetMatchName)(AEGP_StreamRefH streamH, A_char* nameZ);
    A_Err (*AEGP_GetNewParentStreamRef)(AEGP_PluginID aegp_plugin_id, AEGP_StreamRefH streamH,
                                        AEGP_StreamRefH* parent_streamPH);
    A_Err (*AEGP_GetStreamIsModified)(AEGP_StreamRefH streamH, A_Boolean* modifiedPB);
    A_Err (*AEGP_GetStreamIndexInParent)(AEGP_StreamRefH streamH, A_long* indexPL);
    A_Err (*AEGP_IsSeparationLeader)(AEGP_StreamRefH streamH, A_Boolean* leaderPB);
    A_Err (*AEGP_AreDimensionsSeparated)(AEGP_StreamRefH streamH, A_Boolean* separatedPB);
    A_Err (*AEGP_SetDimensionsSeparated)(AEGP_StreamRefH streamH, A_Boolean separatedB);
    A_Err (*AEGP_GetSeparationFollower)(AEGP_StreamRefH streamH, A_short dimS,
                                        AEGP_StreamRefH* follower_streamPH);
    A_Err (*AEGP_IsSeparationFollower)(AEGP_StreamRefH streamH, A_Boolean* followerPB);
    A_Err (*AEGP_GetSeparationLeader)(AEGP_StreamRefH streamH, AEGP_StreamRefH* leader_streamPH);
    A_Err (*AEGP_GetSeparationDimension)(AEGP_StreamRefH streamH, A_short* dimS);
};

// The effect asks for "AEGP Effect Suite" version 5. Protocol 13.28 defines
// the suite only up to version 4, AEGP_EffectSuite4; the host's later
// versions keep the slots of the earlier ones and add theirs after them, so
// version 5 is laid out here as version 4, which has every slot the effect
// calls. A host without version 5 simply does not hand it out, and the one
// step that needs it is skipped.
inline constexpr const char kAEGPEffectSuite[] = "AEGP Effect Suite";
// This number and the record name differ on purpose, so do not align them: the request is for
// version 5, the slots are those of AEGP_EffectSuite4. Code that acquires it has to treat failure
// as an ordinary outcome.
constexpr std::int32_t kAEGPEffectSuiteVersion5 = 5;
struct AEGP_EffectSuite4 {
    A_Err (*AEGP_GetLayerNumEffects)(AEGP_LayerH layerH, A_long* num_effectsPL);
    A_Err (*AEGP_GetLayerEffectByIndex)(AEGP_PluginID aegp_plugin_id, AEGP_LayerH layerH,
                                        AEGP_EffectIndex layer_effect_index,
                                        AEGP_EffectRefH* effectPH);
    A_Err (*AEGP_GetInstalledKeyFromLayerEffect)(AEGP_EffectRefH effect_refH,
                                                 AEGP_InstalledEffectKey* installed_keyP);
    // Writes a whole PF_ParamDefUnion, so uP0 must point to all 120 bytes even for a small kind
    // such as a checkbox. param_typeP then tells which member to read.
    A_Err (*AEGP_GetEffectParamUnionByIndex)(AEGP_PluginID aegp_plugin_id, AEGP_EffectRefH effectH,
                                             PF_ParamIndex param_index, PF_ParamType* param_typeP,
                                             PF_ParamDefUnion* uP0);
    A_Err (*AEGP_GetEffectFlags)(AEGP_EffectRefH effect_refH, AEGP_EffectFlags* effect_flagsP);
    A_Err (*AEGP_SetEffectFlags)(AEGP_EffectRefH effect_refH, AEGP_EffectFlags mask,
                                 AEGP_EffectFlags effect_flags);
    A_Err (*AEGP_ReorderEffect)(AEGP_EffectRefH effect_refH, A_long effect_indexL);
    A_Err (*AEGP_EffectCallGeneric)(AEGP_PluginID aegp_plugin_id, AEGP_EffectRefH effectH,
                                    const A_Time* timePT, PF_Cmd effect_cmd, void* effect_extraPV);
    // Gives back a reference from AEGP_GetNewEffectForEffect or AEGP_GetLayerEffectByIndex; the
    // effect stays on its layer. AEGP_DeleteLayerEffect is the call that takes it off. At offset
    // 64, the slot lies well within the first version-4 entries.
    A_Err (*AEGP_DisposeEffect)(AEGP_EffectRefH effectH);
    A_Err (*AEGP_ApplyEffect)(AEGP_PluginID aegp_plugin_id, AEGP_LayerH layerH,
                              AEGP_InstalledEffectKey installed_key, AEGP_EffectRefH* effect_refPH);
    A_Err (*AEGP_DeleteLayerEffect)(AEGP_EffectRefH effect_refH);
    A_Err (*AEGP_GetNumInstalledEffects)(A_long* num_installed_effectsPL);
    A_Err (*AEGP_GetNextInstalledEffect)(AEGP_InstalledEffectKey key,
                                         AEGP_InstalledEffectKey* next_keyPH);
    A_Err (*AEGP_GetEffectName)(AEGP_InstalledEffectKey installed_key, A_char* nameZ);
    A_Err (*AEGP_GetEffectMatchName)(AEGP_InstalledEffectKey installed_key, A_char* match_nameZ);
    A_Err (*AEGP_GetEffectCategory)(AEGP_InstalledEffectKey installed_key, A_char* categoryZ);
    A_Err (*AEGP_DuplicateEffect)(AEGP_EffectRefH orig_effect_refH, AEGP_EffectRefH* dupe_refPH);
    A_Err (*AEGP_NumEffectMask)(AEGP_EffectRefH effect_refH, A_u_long* num_masksPL);
    A_Err (*AEGP_GetEffectMaskID)(AEGP_EffectRefH effect_refH, A_u_long mask_indexL,
                                  AEGP_MaskIDVal* id_valP);
    A_Err (*AEGP_AddEffectMask)(AEGP_EffectRefH effect_refH, AEGP_MaskIDVal id_val,
                                AEGP_StreamRefH* streamPH0);
    A_Err (*AEGP_RemoveEffectMask)(AEGP_EffectRefH effect_refH, AEGP_MaskIDVal id_val);
    A_Err (*AEGP_SetEffectMask)(AEGP_EffectRefH effect_refH, A_u_long mask_indexL,
                                AEGP_MaskIDVal id_val, AEGP_StreamRefH* streamPH0);
};

// The underlying type is unsigned, unlike that of the parameter flags above. The numbering has a
// gap: bits 2 and 3 are not named here, so DISABLED is 16 and not 4.
enum : AEGP_DynStreamFlags {
    AEGP_DynStreamFlag_ACTIVE_EYEBALL = 1 << 0,
    // Takes the parameter's row out of view, while its value and index stay as they were.
    // Parameters after it are not renumbered.
    AEGP_DynStreamFlag_HIDDEN = 1 << 1,
    AEGP_DynStreamFlag_DISABLED = 1 << 4,
};

// ---------------------------------------------------------------------------
// Registration and the two entry points
// ---------------------------------------------------------------------------
struct PF_PluginData;  // the host's own; the effect passes it back unread
using PF_PluginDataPtr = PF_PluginData*;

// The ten registration arguments, in the order the host expects them.
using PF_PluginDataCB2 = A_Err (*)(PF_PluginDataPtr inPtr, const A_u_char* inNameZ,
                                   const A_u_char* inMatchNameZ, const A_u_char* inCategoryZ,
                                   const A_u_char* inEntryPointNameZ, A_long inType,
                                   A_long inAPIVersionMajor, A_long inAPIVersionMinor,
                                   A_long inReservedInfo, const A_u_char* inSupportURLZ);

// Our name for the registration kind of an effect.
constexpr A_long PF_PluginKind_EFFECT = 0x65464B54;  // 'eFKT'

extern "C" {
using PF_FilterProc = PF_Err (*)(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data,
                                 PF_ParamList params, PF_LayerDef* output, void* extra);
using PluginDataEntryFunction2Ptr = A_Err (*)(PF_PluginDataPtr inPtr,
                                              PF_PluginDataCB2 inPluginDataCallBackPtr,
                                              SPBasicSuite* inSPBasicSuitePtr,
                                              const char* inHostName, const char* inHostVersion);
}

// The entry point's name is the module's own choice, given at registration;
// the registration entry's is the one the host looks up.
inline constexpr const char kEffectMainName[] = "EffectMain";
// Looked up as text in the loaded module, so the function has to be exported with C linkage under
// exactly this name; a C++-mangled name would not be found. Its signature must match
// PluginDataEntryFunction2Ptr, which a lookup by name cannot check.
inline constexpr const char kPluginDataEntryFunction2Name[] = "PluginDataEntryFunction2";
