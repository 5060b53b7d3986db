// libFuzzer harness: the effect module driven through the stand-in host with
// whatever a host and a project can throw at it. Each input picks a command
// and everything around it: every parameter value (the extremes of each type,
// popups out of range, float sliders at the far ends of their valid ranges
// and beyond), downsampling factors including a zero denominator, request
// rectangles that are inverted, empty, huge or negative, worlds from 0 x 0 up
// with unusual row padding at every depth, float pixels that are NaN,
// infinite or huge, suites withheld and checkouts failing.
//
// The worlds handed to the effect are the harness's own, with guard bytes
// before the first row, after the last and in every row's padding. After
// each command the harness checks, and aborts on any breach:
//   - no byte outside the output pixels changed, and the input not at all;
//   - the command left no suite acquired, nothing checked out and no misuse;
//   - every suite acquired was released at its version;
//   - the layer pixels were checked in exactly when their checkout succeeded;
//   - pre-render data, when made, came with its deleter and held the
//     rectangle the host reported;
//   - the result code is one the protocol allows for what the host did;
//   - a successful render wrote every output pixel.
// The sanitizers the harness is built with catch the rest.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "host.h"
#include "host_suites.h"
#include "render_control.h"
#include "test_host.h"
#include "ui_suites.h"
#include "world.h"

namespace {

using vexa::host::CommandRequest;
using vexa::host::CommandResult;
using vexa::host::Host;
using vexa::host::PixelDepth;
using vexa::host::RenderControlOf;
using vexa::host::World;

[[noreturn]] void Breach(const std::string& what) {
    std::fprintf(stderr, "tessel_fuzz: invariant broken: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

void Check(bool ok, const std::string& what) {
    if (!ok) Breach(what);
}

// ---------------------------------------------------------------------------
// Guarded worlds
// ---------------------------------------------------------------------------

constexpr A_long kLargeSide = 256;       // 65536 pixels
constexpr std::size_t kGuardBytes = 64;  // before the first row and after the last
constexpr unsigned char kGuard = 0xA7;

// A world of the harness's own: rows `rowbytes` apart, with guard bytes
// around it and in the padding of every row. reserved0 is borrowed from
// a world the host made at the same depth, so the host's world and iterate
// suites know its depth.
class GuardedWorld {
public:
    GuardedWorld(A_long width, A_long height, PixelDepth depth, A_long rowbytes, void* host_tag)
        : depth_(depth), pixel_bytes_(vexa::host::BytesPerPixel(depth)) {
        const std::size_t rows = static_cast<std::size_t>(rowbytes) * height;
        storage_.assign(kGuardBytes + rows + kGuardBytes, kGuard);
        def_ = PF_EffectWorld{};
        def_.data = reinterpret_cast<PF_PixelPtr>(storage_.data() + kGuardBytes);
        def_.rowbytes = rowbytes;
        def_.width = width;
        def_.height = height;
        def_.extent_hint = PF_LRect{0, 0, width, height};
        def_.pix_aspect_ratio = PF_RationalScale{1, 1};
        def_.reserved0 = host_tag;
    }

    PF_EffectWorld* def() { return &def_; }
    PixelDepth depth() const { return depth_; }
    A_long width() const { return def_.width; }
    A_long height() const { return def_.height; }

    unsigned char* Pixel(A_long x, A_long y) {
        return storage_.data() + kGuardBytes + static_cast<std::size_t>(y) * def_.rowbytes +
               static_cast<std::size_t>(x) * pixel_bytes_;
    }

    // What the host fills an output with: a value the effect never writes
    // (16-bit channels above full scale, float NaN); 8-bit gets a magenta
    // with zero alpha.
    void FillSentinel() {
        for (A_long y = 0; y < height(); ++y) {
            for (A_long x = 0; x < width(); ++x) {
                unsigned char* p = Pixel(x, y);
                switch (depth_) {
                    case PixelDepth::k8: {
                        const PF_Pixel s = {0, 255, 0, 255};
                        std::memcpy(p, &s, sizeof s);
                        break;
                    }
                    case PixelDepth::k16: {
                        const PF_Pixel16 s = {0xDEAD, 0xDEAD, 0xDEAD, 0xDEAD};
                        std::memcpy(p, &s, sizeof s);
                        break;
                    }
                    case PixelDepth::kFloat: {
                        const float nan = std::numeric_limits<float>::quiet_NaN();
                        const PF_PixelFloat s = {nan, nan, nan, nan};
                        std::memcpy(p, &s, sizeof s);
                        break;
                    }
                }
            }
        }
    }

    // Pixels from the fuzzer: any bytes at 8 and 16 bits (16-bit channels
    // above full scale included), and at float the values that break
    // arithmetic.
    void FillFrom(FuzzedDataProvider& in) {
        static constexpr float kSpecial[] = {
            std::numeric_limits<float>::quiet_NaN(),
            -std::numeric_limits<float>::quiet_NaN(),
            std::numeric_limits<float>::infinity(),
            -std::numeric_limits<float>::infinity(),
            std::numeric_limits<float>::max(),
            -std::numeric_limits<float>::max(),
            std::numeric_limits<float>::denorm_min(),
            -0.0f,
            0.0f,
            1.0f,
            0.5f,
            1e30f,
            -1e30f,
            2.0f,
            -0.25f,
        };
        // The first pixels from the input; a large world repeats them.
        constexpr std::int64_t kDrawn = 64;
        for (A_long y = 0; y < height(); ++y) {
            for (A_long x = 0; x < width(); ++x) {
                unsigned char* p = Pixel(x, y);
                const std::int64_t index = std::int64_t{y} * width() + x;
                if (index >= kDrawn) {
                    const A_long from = static_cast<A_long>(index % kDrawn);
                    std::memcpy(p, Pixel(from % width(), from / width()), pixel_bytes_);
                    continue;
                }
                if (depth_ != PixelDepth::kFloat) {
                    for (std::size_t i = 0; i < pixel_bytes_; ++i) {
                        p[i] = in.ConsumeIntegral<unsigned char>();
                    }
                    continue;
                }
                for (int c = 0; c < 4; ++c) {
                    const float v = in.ConsumeBool() ? in.PickValueInArray(kSpecial)
                                                     : in.ConsumeFloatingPointInRange(-4.0f, 4.0f);
                    std::memcpy(p + c * sizeof(float), &v, sizeof v);
                }
            }
        }
    }

    // Every byte that is not pixel data still holds the guard.
    bool GuardsIntact() const {
        const std::size_t used = static_cast<std::size_t>(def_.width) * pixel_bytes_;
        for (std::size_t i = 0; i < storage_.size(); ++i) {
            if (i >= kGuardBytes && i < storage_.size() - kGuardBytes) {
                const std::size_t in_row = (i - kGuardBytes) % def_.rowbytes;
                if (in_row < used) continue;
            }
            if (storage_[i] != kGuard) return false;
        }
        return true;
    }

    // Pixels still holding the sentinel; only meaningful where the effect
    // cannot write it (16-bit and float).
    bool AnySentinel() {
        for (A_long y = 0; y < height(); ++y) {
            for (A_long x = 0; x < width(); ++x) {
                const unsigned char* p = Pixel(x, y);
                if (depth_ == PixelDepth::k16) {
                    PF_Pixel16 v;
                    std::memcpy(&v, p, sizeof v);
                    if (v.alpha == 0xDEAD) return true;
                } else if (depth_ == PixelDepth::kFloat) {
                    PF_PixelFloat v;
                    std::memcpy(&v, p, sizeof v);
                    if (std::isnan(v.alpha)) return true;
                }
            }
        }
        return false;
    }

    const std::vector<unsigned char>& bytes() const { return storage_; }

private:
    PixelDepth depth_;
    std::size_t pixel_bytes_;
    std::vector<unsigned char> storage_;
    PF_EffectWorld def_{};
};

// ---------------------------------------------------------------------------
// The host
// ---------------------------------------------------------------------------

using test_support::kHostSuites;

struct Fixture {
    std::unique_ptr<Host> host;
    // Worlds the host made, one per depth, for their depth tags.
    World tags[3];
    int param_count = 0;
};

Fixture* g_fixture = nullptr;

void* TagOf(PixelDepth depth) {
    switch (depth) {
        case PixelDepth::k8:
            return g_fixture->tags[0].def()->reserved0;
        case PixelDepth::k16:
            return g_fixture->tags[1].def()->reserved0;
        case PixelDepth::kFloat:
            return g_fixture->tags[2].def()->reserved0;
    }
    return nullptr;
}

// Row padding in bytes that keeps each depth's channels aligned: any at
// 8 bits (odd rowbytes), whole channels at 16 bits and float.
A_long RowBytes(FuzzedDataProvider& in, A_long width, PixelDepth depth) {
    const A_long pixel = static_cast<A_long>(vexa::host::BytesPerPixel(depth));
    const A_long align = depth == PixelDepth::k8 ? 1 : depth == PixelDepth::k16 ? 2 : 4;
    return width * pixel + align * in.ConsumeIntegralInRange<A_long>(0, 7);
}

PixelDepth PickDepth(FuzzedDataProvider& in) {
    static constexpr PixelDepth kDepths[] = {PixelDepth::k8, PixelDepth::k16, PixelDepth::kFloat};
    return in.PickValueInArray(kDepths);
}

A_long AnyLong(FuzzedDataProvider& in) {
    static constexpr A_long kEdges[] = {0,
                                        1,
                                        -1,
                                        2,
                                        7,
                                        std::numeric_limits<A_long>::max(),
                                        std::numeric_limits<A_long>::min(),
                                        std::numeric_limits<A_long>::max() - 1,
                                        std::numeric_limits<A_long>::min() + 1,
                                        1 << 16,
                                        -(1 << 16),
                                        1 << 30};
    return in.ConsumeBool() ? in.PickValueInArray(kEdges) : in.ConsumeIntegral<A_long>();
}

// A rectangle the host might ask for: inside the layer, inverted, empty,
// huge or negative.
PF_LRect AnyRect(FuzzedDataProvider& in, A_long width, A_long height) {
    if (in.ConsumeBool()) {
        const A_long left = in.ConsumeIntegralInRange<A_long>(-3, width + 3);
        const A_long top = in.ConsumeIntegralInRange<A_long>(-3, height + 3);
        return {left, top, in.ConsumeIntegralInRange<A_long>(-3, width + 3),
                in.ConsumeIntegralInRange<A_long>(-3, height + 3)};
    }
    return {AnyLong(in), AnyLong(in), AnyLong(in), AnyLong(in)};
}

// Downsampling factors: the usual ones, a zero numerator or denominator, and
// absurd ones either way, negative included.
PF_RationalScale AnyScale(FuzzedDataProvider& in) {
    static constexpr PF_RationalScale kUsual[] = {{1, 1},  {1, 2}, {1, 3}, {1, 4},
                                                  {1, 16}, {1, 0}, {0, 1}, {3, 2}};
    if (in.ConsumeBool()) return in.PickValueInArray(kUsual);
    return {AnyLong(in), in.ConsumeIntegral<A_u_long>()};
}

double AnyDouble(FuzzedDataProvider& in) {
    static constexpr double kEdges[] = {
        std::numeric_limits<double>::quiet_NaN(),
        std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::max(),
        -std::numeric_limits<double>::max(),
        std::numeric_limits<double>::denorm_min(),
        -0.0,
        1e300,
        -1e300,
        1e-300,
    };
    return in.ConsumeBool() ? in.PickValueInArray(kEdges) : in.ConsumeFloatingPoint<double>();
}

// Every parameter from the input. Mostly values a project can hold, at the
// edges of their ranges; now and then anything the type can carry.
void SetParameters(FuzzedDataProvider& in, Host& host) {
    auto& params = host.params();
    for (int position = 1; position < params.size(); ++position) {
        if (in.remaining_bytes() == 0) return;
        const PF_ParamDef def = params.At(position).def;
        PF_ParamDefUnion u = def.u;
        const int pick = in.ConsumeIntegralInRange<int>(0, 7);
        switch (def.param_type) {
            case PF_Param_POPUP:
                if (pick < 5) {
                    u.pd.value = in.ConsumeIntegralInRange<A_long>(1, def.u.pd.num_choices);
                } else if (pick == 5) {
                    u.pd.value = def.u.pd.num_choices + in.ConsumeIntegralInRange<A_long>(1, 3);
                } else {
                    u.pd.value = AnyLong(in);
                }
                break;
            case PF_Param_FLOAT_SLIDER: {
                const PF_FloatSliderDef& f = def.u.fs_d;
                if (pick < 2) {
                    u.fs_d.value = pick == 0 ? f.valid_min : f.valid_max;
                } else if (pick < 6) {
                    u.fs_d.value = in.ConsumeFloatingPointInRange<double>(f.valid_min, f.valid_max);
                } else if (pick == 6) {
                    // Just past either end, as a rounding host might store.
                    u.fs_d.value = in.ConsumeBool() ? std::nextafter(double(f.valid_max), 1e308)
                                                    : std::nextafter(double(f.valid_min), -1e308);
                } else {
                    u.fs_d.value = AnyDouble(in);
                }
                break;
            }
            case PF_Param_SLIDER:
                if (pick < 2) {
                    u.sd.value = pick == 0 ? def.u.sd.valid_min : def.u.sd.valid_max;
                } else if (pick < 6) {
                    u.sd.value =
                        in.ConsumeIntegralInRange<A_long>(def.u.sd.valid_min, def.u.sd.valid_max);
                } else {
                    u.sd.value = AnyLong(in);
                }
                break;
            case PF_Param_ANGLE:
                u.ad.value =
                    pick < 4 ? in.ConsumeIntegralInRange<A_long>(-360, 360) * 65536 : AnyLong(in);
                break;
            case PF_Param_POINT:
                if (pick < 4) {
                    u.td.x_value = in.ConsumeIntegralInRange<A_long>(-64, 64) * 65536;
                    u.td.y_value = in.ConsumeIntegralInRange<A_long>(-64, 64) * 65536;
                } else {
                    u.td.x_value = AnyLong(in);
                    u.td.y_value = AnyLong(in);
                }
                break;
            case PF_Param_COLOR:
                u.cd.value =
                    PF_Pixel{in.ConsumeIntegral<A_u_char>(), in.ConsumeIntegral<A_u_char>(),
                             in.ConsumeIntegral<A_u_char>(), in.ConsumeIntegral<A_u_char>()};
                break;
            case PF_Param_CHECKBOX:
                u.bd.value = pick < 6 ? pick % 2 : AnyLong(in);
                break;
            default:
                continue;  // groups and the button carry no value that is read
        }
        params.SetValue(position, u);
    }
}

// Host-side faults for one command, undone by Clear.
struct HostFaults {
    bool basic_withheld = false;
    int suite_withheld = -1;  // index into kHostSuites
    bool pixel_format_fails = false;
    int param_fails = 0;  // position whose checkout fails, 0 for none
    PF_Err param_code = 0;

    void Draw(FuzzedDataProvider& in, PixelDepth depth, int param_count) {
        const int pick = in.ConsumeIntegralInRange<int>(0, 15);
        if (pick == 0) basic_withheld = true;
        if (pick == 1 || pick == 2) {
            suite_withheld = in.ConsumeIntegralInRange<int>(0, std::size(kHostSuites) - 1);
        }
        // Without its format the effect takes the 8-bit path, which only an
        // 8-bit world can take.
        if (pick == 3 && depth == PixelDepth::k8) pixel_format_fails = true;
        if (pick == 4 || pick == 5) {
            param_fails = in.ConsumeIntegralInRange<int>(1, param_count - 1);
            param_code = in.ConsumeIntegralInRange<PF_Err>(1, 600);
        }
        if (suite_withheld >= 0 && depth != PixelDepth::k8 &&
            std::strcmp(kHostSuites[suite_withheld].name, kPFWorldSuite) == 0) {
            suite_withheld = -1;
        }
    }

    void Apply(Host& host) const {
        host.faults().withholdBasicSuite = basic_withheld;
        if (suite_withheld >= 0) {
            const test_support::SuiteRef& suite = kHostSuites[suite_withheld];
            host.suites().Withhold(suite.name, suite.version);
        }
        RenderControlOf(host).failPixelFormat = pixel_format_fails;
        if (param_fails > 0) host.faults().failCheckoutParam[param_fails] = param_code;
    }

    static void Clear(Host& host) {
        host.faults().withholdBasicSuite = false;
        host.suites().RestoreAll();
        RenderControlOf(host).failPixelFormat = false;
        host.faults().failCheckoutParam.clear();
        host.faults().failAddParamAt.clear();
    }

    bool Withheld(const char* name) const {
        return suite_withheld >= 0 && std::strcmp(kHostSuites[suite_withheld].name, name) == 0;
    }

    // The render cannot get at its iterate suite.
    bool IterateMissing(PixelDepth depth) const {
        return basic_withheld || Withheld(test_support::IterateSuiteFor(depth).name);
    }
};

// The command left nothing behind and every suite came back at its version.
// `effect_handle_kept`: the host withheld the suite that takes the AEGP
// effect handle back, so that handle alone may stay out.
void CheckBalanced(const CommandResult& result, const std::string& command,
                   bool effect_handle_kept = false) {
    const auto& report = result.report;
    const bool only_the_handle = effect_handle_kept && report.stillAcquired.empty() &&
                                 report.problems.empty() && report.stillCheckedOut.size() == 1;
    if (!report.clean() && !only_the_handle) {
        Breach(command + " left:\n" + report.ToString());
    }
    for (const std::string& unbalanced : test_support::UnbalancedSuites(*g_fixture->host)) {
        Breach(command + ": " + unbalanced);
    }
}

void AdjustFrameInput(FuzzedDataProvider& in, PF_InData& data) {
    data.downsample_x = AnyScale(in);
    data.downsample_y = in.ConsumeBool() ? data.downsample_x : AnyScale(in);
    if (in.ConsumeBool()) {
        data.output_origin_x = AnyLong(in);
        data.output_origin_y = AnyLong(in);
    }
    if (in.ConsumeBool()) {
        data.width = in.ConsumeBool() ? in.ConsumeIntegralInRange<A_long>(0, 40) : AnyLong(in);
        data.height = in.ConsumeBool() ? in.ConsumeIntegralInRange<A_long>(0, 40) : AnyLong(in);
    }
    if (in.ConsumeBool()) {
        data.current_time = AnyLong(in);
        data.time_step = AnyLong(in);
        data.time_scale = in.ConsumeIntegral<A_u_long>();
    }
}

// ---------------------------------------------------------------------------
// Commands
// ---------------------------------------------------------------------------

void ClassicRender(FuzzedDataProvider& in) {
    Host& host = *g_fixture->host;
    const PixelDepth depth = PickDepth(in);
    // Now and then an 8-bit frame large enough for the render's per-byte
    // tables; otherwise a few pixels.
    const bool large = depth == PixelDepth::k8 && in.ConsumeIntegralInRange<int>(0, 15) == 0;
    const A_long width = large ? kLargeSide : in.ConsumeIntegralInRange<A_long>(0, 9);
    const A_long height = large ? kLargeSide : in.ConsumeIntegralInRange<A_long>(0, 7);
    GuardedWorld input(width, height, depth, RowBytes(in, width, depth), TagOf(depth));
    GuardedWorld output(width, height, depth, RowBytes(in, width, depth), TagOf(depth));
    HostFaults faults;
    faults.Draw(in, depth, g_fixture->param_count);
    PF_InData adjust{};
    AdjustFrameInput(in, adjust);
    input.FillFrom(in);
    output.FillSentinel();
    const std::vector<unsigned char> input_before = input.bytes();

    faults.Apply(host);
    CommandRequest request;
    request.cmd = PF_Cmd_RENDER;
    request.inputLayer = input.def();
    request.output = output.def();
    request.adjust_in_data = [&adjust](PF_InData& data) {
        data.downsample_x = adjust.downsample_x;
        data.downsample_y = adjust.downsample_y;
        data.output_origin_x = adjust.output_origin_x;
        data.output_origin_y = adjust.output_origin_y;
    };
    const CommandResult result = host.Send(request);
    HostFaults::Clear(host);

    CheckBalanced(result, "render");
    Check(output.GuardsIntact(), "render wrote outside the output pixels");
    Check(input.bytes() == input_before, "render changed the input layer");
    const PF_Err expected = faults.IterateMissing(depth) ? PF_Err_BAD_CALLBACK_PARAM : PF_Err_NONE;
    Check(result.err == expected, "render returned " + std::to_string(result.err) + ", expected " +
                                      std::to_string(expected));
    if (result.err == PF_Err_NONE) Check(!output.AnySentinel(), "render left pixels unwritten");
}

// The host side of one smart command, served by the harness.
struct SmartHost {
    // Pre-render.
    PF_Err layer_err = PF_Err_NONE;
    PF_CheckoutResult layer_result{};
    int layer_calls = 0;
    bool layer_call_ok = true;
    PF_LRect layer_request{};
    // Smart render.
    PF_Err pixels_err = PF_Err_NONE;
    GuardedWorld* pixels = nullptr;  // null: success without a world
    int pixels_calls = 0;
    int pixels_checkins = 0;
    bool checkin_ok = true;
    PF_Err output_err = PF_Err_NONE;
    GuardedWorld* output = nullptr;
    int output_calls = 0;
};

SmartHost* g_smart = nullptr;

PF_Err CheckoutLayer(PF_ProgPtr, PF_ParamIndex index, A_long checkout_id,
                     const PF_RenderRequest* req, A_long, A_long time_step, A_u_long,
                     PF_CheckoutResult* result) {
    ++g_smart->layer_calls;
    g_smart->layer_call_ok =
        index == 0 && checkout_id == 0 && req != nullptr && result != nullptr && time_step > 0;
    if (req != nullptr) g_smart->layer_request = req->rect;
    if (result != nullptr) *result = g_smart->layer_result;
    return g_smart->layer_err;
}

PF_Err CheckoutLayerPixels(PF_ProgPtr, A_long checkout_id, PF_EffectWorld** pixels) {
    ++g_smart->pixels_calls;
    if (checkout_id != 0 || pixels == nullptr) {
        g_smart->checkin_ok = false;
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    *pixels = g_smart->pixels_err == PF_Err_NONE && g_smart->pixels != nullptr
                  ? g_smart->pixels->def()
                  : nullptr;
    return g_smart->pixels_err;
}

PF_Err CheckinLayerPixels(PF_ProgPtr, A_long checkout_id) {
    ++g_smart->pixels_checkins;
    if (checkout_id != 0) g_smart->checkin_ok = false;
    return PF_Err_NONE;
}

PF_Err CheckoutOutput(PF_ProgPtr, PF_EffectWorld** output) {
    ++g_smart->output_calls;
    if (output == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    *output = g_smart->output_err == PF_Err_NONE && g_smart->output != nullptr
                  ? g_smart->output->def()
                  : nullptr;
    return g_smart->output_err;
}

std::string RectText(const PF_LRect& r) {
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " +
           std::to_string(r.right) + ", " + std::to_string(r.bottom) + ")";
}

bool SameRect(const PF_LRect& a, const PF_LRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The layer size at a downsampling factor as the pre-render must compute
// it: rounded, at least 1, and the largest 32-bit size for anything larger.
A_long ExpectedLayerSide(A_long size, const PF_RationalScale& scale) {
    const double den = scale.den == 0 ? 1.0 : static_cast<double>(scale.den);
    const double scaled = static_cast<double>(scale.num) * size / den + 0.5;
    if (scaled >= 2147483647.0) return std::numeric_limits<A_long>::max();
    if (!(scaled >= 1.0)) return 1;
    return static_cast<A_long>(scaled);
}

void SmartPreRender(FuzzedDataProvider& in) {
    Host& host = *g_fixture->host;
    SmartHost smart;
    g_smart = &smart;
    PF_PreRenderInput input{};
    input.output_request.rect = AnyRect(in, 12, 12);
    input.output_request.channel_mask = 0xF;
    input.bitdepth = 8;
    smart.layer_err = in.ConsumeBool() ? PF_Err_NONE : in.ConsumeIntegral<PF_Err>();
    smart.layer_result.result_rect = AnyRect(in, 12, 12);
    PF_InData frame{};
    AdjustFrameInput(in, frame);
    PF_PreRenderOutput output{};
    PF_PreRenderCallbacks callbacks{};
    callbacks.checkout_layer = &CheckoutLayer;
    PF_PreRenderExtra extra{&input, &output, &callbacks};

    CommandRequest request;
    request.cmd = PF_Cmd_SMART_PRE_RENDER;
    request.extra = &extra;
    PF_InData seen{};
    request.adjust_in_data = [&frame, &seen](PF_InData& data) {
        data.downsample_x = frame.downsample_x;
        data.downsample_y = frame.downsample_y;
        if (frame.width != 0 || frame.height != 0) {
            data.width = frame.width;
            data.height = frame.height;
        }
        if (frame.time_scale != 0) {
            data.current_time = frame.current_time;
            data.time_step = frame.time_step;
            data.time_scale = frame.time_scale;
        }
        seen = data;
    };
    const CommandResult result = host.Send(request);
    g_smart = nullptr;

    CheckBalanced(result, "smart pre-render");
    Check(result.err == PF_Err_NONE, "smart pre-render returned " + std::to_string(result.err));
    Check(smart.layer_calls == 1 && smart.layer_call_ok, "smart pre-render checked out the layer " +
                                                             std::to_string(smart.layer_calls) +
                                                             " times, or with wrong arguments");
    Check(SameRect(smart.layer_request, output.result_rect),
          "smart pre-render asked for " + RectText(smart.layer_request) + " but reported " +
              RectText(output.result_rect));
    const PF_LRect& req = input.output_request.rect;
    Check(output.result_rect.left == std::max<A_long>(0, req.left) &&
              output.result_rect.top == std::max<A_long>(0, req.top),
          "result rectangle " + RectText(output.result_rect) + " does not start at the request " +
              RectText(req) + " clipped to 0");
    const A_long max_width = ExpectedLayerSide(seen.width, seen.downsample_x);
    const A_long max_height = ExpectedLayerSide(seen.height, seen.downsample_y);
    Check(SameRect(output.max_result_rect, PF_LRect{0, 0, max_width, max_height}),
          "max result rectangle " + RectText(output.max_result_rect) + " for a " +
              std::to_string(seen.width) + " x " + std::to_string(seen.height) + " layer");
    Check(output.result_rect.right == std::min(req.right, max_width) &&
              output.result_rect.bottom == std::min(req.bottom, max_height),
          "result rectangle " + RectText(output.result_rect) + " for request " + RectText(req));
    if (output.pre_render_data != nullptr) {
        Check(output.delete_pre_render_data_func != nullptr, "pre-render data without a deleter");
        A_long held[4];
        std::memcpy(held, output.pre_render_data, sizeof held);
        Check(
            SameRect(PF_LRect{held[0], held[1], held[2], held[3]}, smart.layer_result.result_rect),
            "pre-render data does not hold the rectangle the host reported");
        output.delete_pre_render_data_func(output.pre_render_data);
    }
}

void SmartRender(FuzzedDataProvider& in) {
    Host& host = *g_fixture->host;
    const PixelDepth depth = PickDepth(in);
    SmartHost smart;

    // The input world the host hands out, the rectangle the pre-render was
    // told it covers (any: the effect must only read inside the world), and
    // the output world.
    const A_long in_width = in.ConsumeIntegralInRange<A_long>(0, 9);
    const A_long in_height = in.ConsumeIntegralInRange<A_long>(0, 7);
    GuardedWorld input(in_width, in_height, depth, RowBytes(in, in_width, depth), TagOf(depth));
    const A_long out_width = in.ConsumeIntegralInRange<A_long>(0, 9);
    const A_long out_height = in.ConsumeIntegralInRange<A_long>(0, 7);
    GuardedWorld output(out_width, out_height, depth, RowBytes(in, out_width, depth), TagOf(depth));
    const bool with_data = in.ConsumeIntegralInRange<int>(0, 7) != 0;
    const PF_LRect data_rect = AnyRect(in, in_width, in_height);
    A_long data[4] = {data_rect.left, data_rect.top, data_rect.right, data_rect.bottom};

    smart.pixels = in.ConsumeIntegralInRange<int>(0, 7) != 0 ? &input : nullptr;
    smart.pixels_err =
        in.ConsumeIntegralInRange<int>(0, 7) != 0 ? PF_Err_NONE : in.ConsumeIntegral<PF_Err>();
    smart.output = in.ConsumeIntegralInRange<int>(0, 7) != 0 ? &output : nullptr;
    smart.output_err =
        in.ConsumeIntegralInRange<int>(0, 7) != 0 ? PF_Err_NONE : in.ConsumeIntegral<PF_Err>();
    PF_SmartRenderInput render_input{};
    render_input.output_request.rect = AnyRect(in, 12, 12);
    render_input.output_request.channel_mask = 0xF;
    render_input.bitdepth = static_cast<A_short>(static_cast<int>(depth));
    render_input.pre_render_data = with_data ? data : nullptr;
    HostFaults faults;
    faults.Draw(in, depth, g_fixture->param_count);
    PF_InData frame{};
    AdjustFrameInput(in, frame);
    input.FillFrom(in);
    output.FillSentinel();
    const std::vector<unsigned char> input_before = input.bytes();

    PF_SmartRenderCallbacks callbacks{&CheckoutLayerPixels, &CheckinLayerPixels, &CheckoutOutput};
    PF_SmartRenderExtra extra{&render_input, &callbacks};
    CommandRequest request;
    request.cmd = PF_Cmd_SMART_RENDER;
    request.extra = &extra;
    request.adjust_in_data = [&frame](PF_InData& data) {
        data.downsample_x = frame.downsample_x;
        data.downsample_y = frame.downsample_y;
        data.output_origin_x = frame.output_origin_x;
        data.output_origin_y = frame.output_origin_y;
        if (frame.time_scale != 0) {
            data.current_time = frame.current_time;
            data.time_step = frame.time_step;
            data.time_scale = frame.time_scale;
        }
    };
    faults.Apply(host);
    g_smart = &smart;
    const CommandResult result = host.Send(request);
    g_smart = nullptr;
    HostFaults::Clear(host);

    CheckBalanced(result, "smart render");
    Check(output.GuardsIntact(), "smart render wrote outside the output pixels");
    Check(input.bytes() == input_before, "smart render changed the input layer");
    Check(smart.pixels_calls == 1,
          "layer pixels checked out " + std::to_string(smart.pixels_calls) + " times");
    Check(smart.output_calls == 1,
          "output checked out " + std::to_string(smart.output_calls) + " times");
    Check(smart.checkin_ok && smart.pixels_checkins == (smart.pixels_err == PF_Err_NONE ? 1 : 0),
          "layer pixels checked in " + std::to_string(smart.pixels_checkins) +
              " times after a checkout that answered " + std::to_string(smart.pixels_err));

    // What the result may be, given what the host did.
    const bool no_output = smart.output_err != PF_Err_NONE || smart.output == nullptr;
    PF_Err expected = PF_Err_NONE;
    if (no_output) {
        expected = smart.output_err;
    } else if (faults.param_fails > 0 && faults.param_fails != 1 && faults.param_fails != 9 &&
               faults.param_fails != 10 && faults.param_fails != 17 && faults.param_fails != 21 &&
               faults.param_fails != 22 && faults.param_fails != 25) {
        expected = faults.param_code;
    } else if (faults.IterateMissing(depth)) {
        expected = PF_Err_BAD_CALLBACK_PARAM;
    }
    Check(result.err == expected, "smart render returned " + std::to_string(result.err) +
                                      ", expected " + std::to_string(expected));
    if (result.err == PF_Err_NONE && !no_output) {
        Check(!output.AnySentinel(), "smart render left pixels unwritten");
    }
}

void ParamsSetup(FuzzedDataProvider& in) {
    Host& host = *g_fixture->host;
    const int refuse = in.ConsumeIntegralInRange<int>(0, 30);
    if (refuse >= 1 && refuse <= 25) {
        host.faults().failAddParamAt[refuse] = in.ConsumeIntegralInRange<PF_Err>(1, 600);
    }
    const CommandResult result = host.ParamsSetup();
    HostFaults::Clear(host);
    CheckBalanced(result, "parameter setup");
    const bool refused = refuse >= 1 && refuse <= 25;
    Check((result.err != PF_Err_NONE) == refused,
          "parameter setup returned " + std::to_string(result.err));
    if (refused) {
        // Back to a full set for the commands that follow.
        const CommandResult again = host.ParamsSetup();
        Check(again.err == PF_Err_NONE, "parameter setup failed on a good host");
    }
}

void OtherCommand(FuzzedDataProvider& in, PF_Cmd cmd) {
    Host& host = *g_fixture->host;
    HostFaults faults;
    faults.Draw(in, PixelDepth::k8, g_fixture->param_count);
    PF_UserChangedParamExtra changed{AnyLong(in)};
    if (in.ConsumeBool()) changed.param_index = 17;
    CommandRequest request;
    request.cmd = cmd;
    if (cmd == PF_Cmd_USER_CHANGED_PARAM) request.extra = &changed;
    faults.Apply(host);
    const CommandResult result = host.Send(request);
    HostFaults::Clear(host);
    const bool handle_kept = cmd == PF_Cmd_UPDATE_PARAMS_UI && !faults.basic_withheld &&
                             !faults.Withheld(kPFParamUtilsSuite) &&
                             faults.Withheld(kAEGPEffectSuite);
    CheckBalanced(result, "command " + std::to_string(cmd), handle_kept);
    PF_Err expected = PF_Err_NONE;
    // Sent without the records these need, as no host would: refused.
    if (cmd == PF_Cmd_RENDER || cmd == PF_Cmd_SMART_PRE_RENDER || cmd == PF_Cmd_SMART_RENDER) {
        expected = PF_Err_BAD_CALLBACK_PARAM;
    }
    if (cmd == PF_Cmd_ABOUT && (faults.basic_withheld || faults.Withheld(kPFANSISuite))) {
        expected = PF_Err_BAD_CALLBACK_PARAM;
    }
    if (cmd == PF_Cmd_UPDATE_PARAMS_UI &&
        (faults.basic_withheld || faults.Withheld(kPFParamUtilsSuite))) {
        expected = PF_Err_BAD_CALLBACK_PARAM;
    }
    Check(result.err == expected,
          "command " + std::to_string(cmd) + " returned " + std::to_string(result.err));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_fixture = new Fixture;
    g_fixture->host = test_support::StartedHost(12, 12);
    RenderControlOf(*g_fixture->host).threads = 1;
    g_fixture->tags[0] = World(0, 0, PixelDepth::k8);
    g_fixture->tags[1] = World(0, 0, PixelDepth::k16);
    g_fixture->tags[2] = World(0, 0, PixelDepth::kFloat);
    g_fixture->param_count = g_fixture->host->params().size();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    Host& host = *g_fixture->host;
    // The host's log of UI calls would otherwise grow with every input.
    vexa::host::ClearUICalls(host);
    // The command first, so that short inputs still reach every command.
    const int command = in.ConsumeIntegralInRange<int>(0, 15);
    SetParameters(in, host);
    switch (command) {
        case 0:
        case 1:
        case 2:
            SmartRender(in);
            break;
        case 3:
        case 4:
            ClassicRender(in);
            break;
        case 5:
        case 6:
            SmartPreRender(in);
            break;
        case 7:
            ParamsSetup(in);
            break;
        case 8:
            OtherCommand(in, PF_Cmd_ABOUT);
            break;
        case 9:
            OtherCommand(in, PF_Cmd_GLOBAL_SETUP);
            break;
        case 10:
        case 11:
            OtherCommand(in, PF_Cmd_UPDATE_PARAMS_UI);
            break;
        case 12:
            OtherCommand(in, PF_Cmd_USER_CHANGED_PARAM);
            break;
        default:
            // Selectors the effect does not handle, and ones no host sends.
            OtherCommand(
                in, static_cast<PF_Cmd>(in.ConsumeBool() ? in.ConsumeIntegralInRange<A_long>(0, 30)
                                                         : in.ConsumeIntegral<A_long>()));
            break;
    }
    return 0;
}
