// The slice of the host's effect protocol that Vexa Tessel speaks: records,
// callbacks, worlds, pixels and the named suites it asks for. The effect
// module and the stand-in host both compile against this one header, so the
// two sides can never disagree about a layout.
//
// Written for this project from the protocol's documented names and values.
// Only what the module or the stand-in host uses is declared.
#pragma once

#if defined(TESSEL_PURE_KERNELS)
#error "per-pixel kernels must not include the host interface"
#endif

#include <cstdint>

// ---------------------------------------------------------------------------
// Scalars
// ---------------------------------------------------------------------------
using A_char = char;
using A_u_char = std::uint8_t;
using A_short = std::int16_t;
using A_u_short = std::uint16_t;
using A_long = std::int32_t;
using A_u_long = std::uint32_t;
using A_Boolean = std::uint8_t;
using PF_Boolean = std::uint8_t;
using PF_Fixed = std::int32_t;  // signed 16.16 fixed point
using PF_Err = A_long;
using PF_ParamIndex = A_long;
using PF_ParamType = A_long;
using PF_ParamFlags = A_long;
using PF_ParamUIFlags = A_long;
using PF_ChangeFlags = A_long;
using PF_ValueDisplayFlags = A_short;
using PF_FSliderFlags = A_long;
using PF_PixelFormat = A_u_long;
using SPErr = std::int32_t;

// Opaque handle the host passes to every callback.
struct PF_ProgressInfo;
using PF_ProgPtr = PF_ProgressInfo*;

constexpr PF_Fixed kPFFixedOne = 0x00010000;

// ---------------------------------------------------------------------------
// Command selectors. Saved with nothing, but spoken by every host, so the
// numbers are spelled out.
// ---------------------------------------------------------------------------
enum PF_Cmd : A_long {
    PF_Cmd_ABOUT = 0,
    PF_Cmd_GLOBAL_SETUP = 1,
    PF_Cmd_UNUSED_0 = 2,
    PF_Cmd_GLOBAL_SETDOWN = 3,
    PF_Cmd_PARAMS_SETUP = 4,
    PF_Cmd_SEQUENCE_SETUP = 5,
    PF_Cmd_SEQUENCE_RESETUP = 6,
    PF_Cmd_SEQUENCE_FLATTEN = 7,
    PF_Cmd_SEQUENCE_SETDOWN = 8,
    PF_Cmd_DO_DIALOG = 9,
    PF_Cmd_FRAME_SETUP = 10,
    PF_Cmd_RENDER = 11,
    PF_Cmd_FRAME_SETDOWN = 12,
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
    PF_Cmd_SMART_PRE_RENDER = 23,
    PF_Cmd_SMART_RENDER = 24,
};

// ---------------------------------------------------------------------------
// Error codes
// ---------------------------------------------------------------------------
enum : PF_Err {
    PF_Err_NONE = 0,
    PF_Err_OUT_OF_MEMORY = 4,
    PF_Err_INTERNAL_STRUCT_DAMAGED = 512,
    PF_Err_INVALID_INDEX = 513,
    PF_Err_UNRECOGNIZED_PARAM_TYPE = 514,
    PF_Err_INVALID_CALLBACK = 515,
    PF_Err_BAD_CALLBACK_PARAM = 516,
    PF_Interrupt_CANCEL = 517,
};

// ---------------------------------------------------------------------------
// Out flags (global setup)
// ---------------------------------------------------------------------------
enum : A_long {
    PF_OutFlag_NONE = 0,
    PF_OutFlag_DEEP_COLOR_AWARE = 1 << 25,
    PF_OutFlag_SEND_UPDATE_PARAMS_UI = 1 << 26,
};

enum : A_long {
    PF_OutFlag2_NONE = 0,
    PF_OutFlag2_PARAM_GROUP_START_COLLAPSED_FLAG = 1 << 3,
    PF_OutFlag2_SUPPORTS_SMART_RENDER = 1 << 10,
    PF_OutFlag2_FLOAT_COLOR_AWARE = 1 << 12,
    PF_OutFlag2_SUPPORTS_THREADED_RENDERING = 1 << 27,
};

// ---------------------------------------------------------------------------
// Parameter types, flags and UI flags
// ---------------------------------------------------------------------------
enum : PF_ParamType {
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
    PF_Param_GROUP_START = 13,
    PF_Param_GROUP_END = 14,
    PF_Param_BUTTON = 15,
};

enum : PF_ParamFlags {
    PF_ParamFlag_NONE = 0,
    PF_ParamFlag_START_COLLAPSED = 1 << 5,
    PF_ParamFlag_SUPERVISE = 1 << 6,
};

enum : PF_ParamUIFlags {
    PF_PUI_NONE = 0,
    PF_PUI_DISABLED = 1 << 5,
};

enum : PF_ChangeFlags {
    PF_ChangeFlag_NONE = 0,
    PF_ChangeFlag_CHANGED_VALUE = 1,
};

enum : PF_ValueDisplayFlags {
    PF_ValueDisplayFlag_NONE = 0,
    PF_ValueDisplayFlag_PERCENT = 1,
};

// Appends a parameter after the last one when given to add_param.
constexpr PF_ParamIndex PF_ParamIndex_APPEND = -1;

constexpr int PF_MAX_EFFECT_PARAM_NAME_LEN = 31;
constexpr int PF_MAX_EFFECT_MSG_LEN = 255;

// ---------------------------------------------------------------------------
// Geometry
// ---------------------------------------------------------------------------
struct PF_LRect {
    A_long left;
    A_long top;
    A_long right;   // exclusive
    A_long bottom;  // exclusive
};
using PF_Rect = PF_LRect;
using PF_UnionableRect = PF_LRect;

struct PF_RationalScale {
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

struct PF_Pixel16 {
    A_u_short alpha;
    A_u_short red;
    A_u_short green;
    A_u_short blue;
};

struct PF_PixelFloat {
    float alpha;
    float red;
    float green;
    float blue;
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
// rowbytes may exceed width times the pixel size.
struct PF_LayerDef {
    void* data;
    A_long rowbytes;
    A_long width;
    A_long height;
    PF_UnionableRect extent_hint;
    A_long world_flags;
    PF_RationalScale pix_aspect_ratio;
    A_long origin_x;
    A_long origin_y;
    void* host_reserved;  // the host's own bookkeeping; the effect never reads it
};
using PF_EffectWorld = PF_LayerDef;

// ---------------------------------------------------------------------------
// Parameter definitions
// ---------------------------------------------------------------------------
struct PF_SliderDef {
    A_long value;
    A_char value_str[32];
    A_char value_desc[32];
    A_long valid_min;
    A_long valid_max;
    A_long slider_min;
    A_long slider_max;
    A_long dephault;
};

struct PF_FloatSliderDef {
    double value;
    double phase;
    A_char value_desc[32];
    float valid_min;
    float valid_max;
    float slider_min;
    float slider_max;
    float dephault;
    A_short precision;
    PF_ValueDisplayFlags display_flags;
    PF_FSliderFlags fs_flags;
    float curve_tolerance;
    PF_Boolean useExponent;
    float exponent;
};

struct PF_AngleDef {
    PF_Fixed value;  // degrees
    PF_Fixed dephault;
    PF_Fixed valid_min;
    PF_Fixed valid_max;
};

struct PF_CheckBoxDef {
    A_long value;
    A_long dephault;
    const A_char* nameptr;  // the label beside the box
};

struct PF_ColorDef {
    PF_Pixel value;
    PF_Pixel dephault;
};

struct PF_PointDef {
    PF_Fixed x_value;
    PF_Fixed y_value;
    PF_Boolean restrict_bounds;
    PF_Fixed x_dephault;  // per cent of the layer width at setup
    PF_Fixed y_dephault;  // per cent of the layer height at setup
};

struct PF_PopupDef {
    A_long value;  // 1-based choice
    A_short num_choices;
    A_short dephault;
    const A_char* namesptr;  // choices separated by '|'; "(-" is a separator
};

struct PF_ButtonDef {
    A_long value;
    const A_char* namesptr;  // the button's label
};

union PF_ParamDefUnion {
    PF_LayerDef ld;
    PF_SliderDef sd;
    PF_FloatSliderDef fs_d;
    PF_AngleDef ad;
    PF_CheckBoxDef bd;
    PF_ColorDef cd;
    PF_PointDef td;
    PF_PopupDef pd;
    PF_ButtonDef button_d;
};

struct PF_ParamDef {
    union {
        A_long id;                    // at parameter setup
        PF_ChangeFlags change_flags;  // when the effect hands values back
    } uu;
    PF_ParamUIFlags ui_flags;
    A_short ui_width;
    A_short ui_height;
    PF_ParamType param_type;
    A_char name[32];
    PF_ParamFlags flags;
    PF_ParamDefUnion u;
};
using PF_ParamDefPtr = PF_ParamDef*;
using PF_ParamList = PF_ParamDef**;

// ---------------------------------------------------------------------------
// Input and output records
// ---------------------------------------------------------------------------
struct SPBasicSuite;

struct PF_InteractCallbacks {
    PF_Err (*checkout_param)(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long what_time,
                             A_long time_step, A_u_long time_scale, PF_ParamDef* param);
    PF_Err (*checkin_param)(PF_ProgPtr effect_ref, PF_ParamDef* param);
    PF_Err (*add_param)(PF_ProgPtr effect_ref, PF_ParamIndex index, PF_ParamDefPtr def);
};

struct PF_InData {
    PF_InteractCallbacks inter;
    PF_ProgPtr effect_ref;
    A_long current_time;
    A_long time_step;
    A_u_long time_scale;
    A_long width;   // the layer at full resolution
    A_long height;
    A_long output_origin_x;
    A_long output_origin_y;
    PF_RationalScale downsample_x;
    PF_RationalScale downsample_y;
    PF_RationalScale pixel_aspect_ratio;
    A_long version_major;
    A_long version_minor;
    SPBasicSuite* pica_basicP;
};

struct PF_OutData {
    A_u_long my_version;
    A_long num_params;
    A_long out_flags;
    A_long out_flags2;
    A_long width;
    A_long height;
    A_char return_msg[PF_MAX_EFFECT_MSG_LEN + 1];
};

// ---------------------------------------------------------------------------
// Extra records
// ---------------------------------------------------------------------------
struct PF_UserChangedParamExtra {
    PF_ParamIndex param_index;
};

struct PF_RenderRequest {
    PF_LRect rect;
    A_long field;
    A_long channel_mask;
    PF_Boolean preserve_rgb_of_zero_alpha;
};

struct PF_CheckoutResult {
    PF_LRect result_rect;
    PF_LRect max_result_rect;
    PF_RationalScale par;
    A_long solid;
    A_long ref_width;
    A_long ref_height;
};

using PF_DeletePreRenderDataFunc = void (*)(void* pre_render_data);

struct PF_PreRenderInput {
    PF_RenderRequest output_request;
    A_short bitdepth;
};

struct PF_PreRenderOutput {
    PF_LRect result_rect;
    PF_LRect max_result_rect;
    PF_Boolean solid;
    void* pre_render_data;
    PF_DeletePreRenderDataFunc delete_pre_render_data_func;
};

struct PF_PreRenderCallbacks {
    PF_Err (*checkout_layer)(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long checkout_idL,
                             const PF_RenderRequest* req, A_long what_time, A_long time_step,
                             A_u_long time_scale, PF_CheckoutResult* checkout_result);
};

struct PF_PreRenderExtra {
    PF_PreRenderInput* input;
    PF_PreRenderOutput* output;
    PF_PreRenderCallbacks* cb;
};

struct PF_SmartRenderInput {
    PF_RenderRequest output_request;
    A_short bitdepth;
    void* pre_render_data;
};

struct PF_SmartRenderCallbacks {
    PF_Err (*checkout_layer_pixels)(PF_ProgPtr effect_ref, A_long checkout_idL,
                                    PF_EffectWorld** pixels);
    PF_Err (*checkin_layer_pixels)(PF_ProgPtr effect_ref, A_long checkout_idL);
    PF_Err (*checkout_output)(PF_ProgPtr effect_ref, PF_EffectWorld** output);
};

struct PF_SmartRenderExtra {
    PF_SmartRenderInput* input;
    PF_SmartRenderCallbacks* cb;
};

// ---------------------------------------------------------------------------
// The basic suite and the named suites
// ---------------------------------------------------------------------------
struct SPBasicSuite {
    SPErr (*AcquireSuite)(const char* name, std::int32_t version, const void** suite);
    SPErr (*ReleaseSuite)(const char* name, std::int32_t version);
};

inline constexpr const char kPFANSISuite[] = "PF ANSI Suite";
constexpr std::int32_t kPFANSISuiteVersion1 = 1;
struct PF_ANSICallbacksSuite1 {
    // Formats into a return-message buffer; the host never writes more than
    // PF_MAX_EFFECT_MSG_LEN characters plus the terminating zero.
    A_long (*sprintf)(A_char* buffer, const A_char* format, ...);
};

inline constexpr const char kPFWorldSuite[] = "PF World Suite";
constexpr std::int32_t kPFWorldSuiteVersion2 = 2;
struct PF_WorldSuite2 {
    PF_Err (*PF_GetPixelFormat)(const PF_EffectWorld* world, PF_PixelFormat* pixel_format);
};

using PF_IteratePixel8Func = PF_Err (*)(void* refcon, A_long x, A_long y, PF_Pixel* in,
                                        PF_Pixel* out);
using PF_IteratePixel16Func = PF_Err (*)(void* refcon, A_long x, A_long y, PF_Pixel16* in,
                                         PF_Pixel16* out);
using PF_IteratePixelFloatFunc = PF_Err (*)(void* refcon, A_long x, A_long y,
                                            PF_PixelFloat* in, PF_PixelFloat* out);

inline constexpr const char kPFIterate8Suite[] = "PF Iterate8 Suite";
constexpr std::int32_t kPFIterate8SuiteVersion2 = 2;
struct PF_Iterate8Suite2 {
    PF_Err (*iterate)(PF_InData* in_data, A_long progress_base, A_long progress_final,
                      PF_EffectWorld* src, const PF_Rect* area, void* refcon,
                      PF_IteratePixel8Func pix_fn, PF_EffectWorld* dst);
};

inline constexpr const char kPFIterate16Suite[] = "PF iterate16 Suite";
constexpr std::int32_t kPFIterate16SuiteVersion2 = 2;
struct PF_iterate16Suite2 {
    PF_Err (*iterate)(PF_InData* in_data, A_long progress_base, A_long progress_final,
                      PF_EffectWorld* src, const PF_Rect* area, void* refcon,
                      PF_IteratePixel16Func pix_fn, PF_EffectWorld* dst);
};

inline constexpr const char kPFIterateFloatSuite[] = "PF iterateFloat Suite";
constexpr std::int32_t kPFIterateFloatSuiteVersion1 = 1;
struct PF_iterateFloatSuite1 {
    PF_Err (*iterate)(PF_InData* in_data, A_long progress_base, A_long progress_final,
                      PF_EffectWorld* src, const PF_Rect* area, void* refcon,
                      PF_IteratePixelFloatFunc pix_fn, PF_EffectWorld* dst);
};

inline constexpr const char kPFParamUtilsSuite[] = "PF Param Utils Suite";
constexpr std::int32_t kPFParamUtilsSuiteVersion3 = 3;
struct PF_ParamUtilsSuite3 {
    PF_Err (*PF_UpdateParamUI)(PF_ProgPtr effect_ref, PF_ParamIndex param_index,
                               const PF_ParamDef* defP);
};

// AEGP handles are opaque to the effect.
struct AEGP_EffectRefOpaque;
struct AEGP_StreamRefOpaque;
using AEGP_EffectRefH = AEGP_EffectRefOpaque*;
using AEGP_StreamRefH = AEGP_StreamRefOpaque*;
using AEGP_PluginID = A_long;
using A_Err = A_long;
using AEGP_DynStreamFlags = A_long;

enum : AEGP_DynStreamFlags {
    AEGP_DynStreamFlag_ACTIVE_EYEBALL = 1 << 0,
    AEGP_DynStreamFlag_HIDDEN = 1 << 1,
    AEGP_DynStreamFlag_DISABLED = 1 << 4,
};

inline constexpr const char kAEGPPFInterfaceSuite[] = "AEGP PF Interface Suite";
constexpr std::int32_t kAEGPPFInterfaceSuiteVersion1 = 1;
struct AEGP_PFInterfaceSuite1 {
    A_Err (*AEGP_GetNewEffectForEffect)(AEGP_PluginID aegp_plugin_id, PF_ProgPtr effect_ref,
                                        AEGP_EffectRefH* effectPH);
};

inline constexpr const char kAEGPStreamSuite[] = "AEGP Stream Suite";
constexpr std::int32_t kAEGPStreamSuiteVersion11 = 11;
struct AEGP_StreamSuite11 {
    A_Err (*AEGP_GetNewEffectStreamByIndex)(AEGP_PluginID aegp_plugin_id,
                                            AEGP_EffectRefH effectH, PF_ParamIndex param_index,
                                            AEGP_StreamRefH* streamPH);
    A_Err (*AEGP_DisposeStream)(AEGP_StreamRefH streamH);
};

inline constexpr const char kAEGPDynamicStreamSuite[] = "AEGP Dynamic Stream Suite";
constexpr std::int32_t kAEGPDynamicStreamSuiteVersion5 = 5;
struct AEGP_DynamicStreamSuite5 {
    A_Err (*AEGP_SetDynamicStreamFlag)(AEGP_StreamRefH streamH, AEGP_DynStreamFlags one_flag,
                                       A_Boolean undoableB, A_Boolean setB);
};

inline constexpr const char kAEGPEffectSuite[] = "AEGP Effect Suite";
constexpr std::int32_t kAEGPEffectSuiteVersion5 = 5;
struct AEGP_EffectSuite5 {
    A_Err (*AEGP_DisposeEffect)(AEGP_EffectRefH effectH);
};

// ---------------------------------------------------------------------------
// Registration and the two entry points
// ---------------------------------------------------------------------------
using PF_PluginDataPtr = void*;

// The ten registration arguments, in the order the host expects them.
using PF_PluginDataCB2 = PF_Err (*)(PF_PluginDataPtr inPtr, const A_u_char* inNameZ,
                                    const A_u_char* inMatchNameZ, const A_u_char* inCategoryZ,
                                    const A_u_char* inEntryPointNameZ, A_long inType,
                                    A_long inAPIVersionMajor, A_long inAPIVersionMinor,
                                    A_long inReservedInfo, const A_u_char* inSupportURLZ);

constexpr A_long PF_PluginKind_EFFECT = 0x65464B54;  // 'eFKT'

extern "C" {
using PF_EffectMainFunc = PF_Err (*)(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data,
                                     PF_ParamDef* params[], PF_LayerDef* output, void* extra);
using PF_PluginDataEntryFunc2 = PF_Err (*)(PF_PluginDataPtr inPtr,
                                           PF_PluginDataCB2 inPluginDataCallBackPtr,
                                           SPBasicSuite* inSPBasicSuitePtr,
                                           const char* inHostName, const char* inHostVersion);
}

inline constexpr const char kEffectMainName[] = "EffectMain";
inline constexpr const char kPluginDataEntryFunction2Name[] = "PluginDataEntryFunction2";
