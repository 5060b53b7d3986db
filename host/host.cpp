/*
 * Takes an effect module from loading to commands: Load opens it and runs its registration, Send
 * delivers one command, and static callbacks answer the effect while that command runs. Send hands
 * over an input record, an output record and a parameter array, then takes back flagged values,
 * the output record and the problem report. The callbacks find their CommandContext through
 * effect_ref and reach the Host from there. Load has to come before the first command, and
 * parameter setup before commands that use parameters. mutex_ protects the records shared between
 * commands and is not held while the effect runs.
 */
#include "host.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "basic_suite.h"
#include "callback_guard.h"
#include "standard_suites.h"
#include "unserved.h"

namespace vexa::host {
namespace {

// The protocol version this host speaks, reported in every input record:
// the one whose layouts host_api.h declares.
constexpr PF_SpecVersion kHostApiVersion{PF_AE_PLUG_IN_VERSION, PF_AE_PLUG_IN_SUBVERS};

// A named array because a string literal cannot be a template argument, which is how FillUnserved
// receives this text.
constexpr char kInteractCallbacks[] = "the input record's interaction callbacks";

// The registration in progress on this thread: where the callback records
// the arguments and what it answers.
struct PendingRegistration {
    // Points at a local of Load, so it is valid only until the module's entry point returns.
    Registration* record;
    PF_Err answer;
};
// Non-null only while Load is inside the module's entry point. Being per thread, it lets two Hosts
// load modules on different threads without mixing up their records.
thread_local PendingRegistration* tl_registering = nullptr;

// A null string from the module becomes an empty one. The copy lets the record outlive the
// module's own buffers.
std::string Text(const A_u_char* text) {
    return text ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

// Fills the pending record and gives back the configured answer. Each call overwrites the previous
// one apart from the counter, so a module that registers twice leaves calls at 2 and the second
// call's strings. With no registration pending on this thread, the call is refused.
PF_Err RegistrationCallback(PF_PluginDataPtr inPtr, const A_u_char* inNameZ,
                            const A_u_char* inMatchNameZ, const A_u_char* inCategoryZ,
                            const A_u_char* inEntryPointNameZ, A_long inType,
                            A_long inAPIVersionMajor, A_long inAPIVersionMinor,
                            A_long inReservedInfo, const A_u_char* inSupportURLZ) {
    if (tl_registering == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    Registration* record = tl_registering->record;
    ++record->calls;
    record->opaque = inPtr;
    record->name = Text(inNameZ);
    record->matchName = Text(inMatchNameZ);
    record->category = Text(inCategoryZ);
    record->entryPoint = Text(inEntryPointNameZ);
    record->kind = inType;
    record->apiMajor = inAPIVersionMajor;
    record->apiMinor = inAPIVersionMinor;
    record->reservedInfo = inReservedInfo;
    record->supportUrl = Text(inSupportURLZ);
    return tl_registering->answer;
}

// A real host hands point values to the effect in the pixels of the
// downsampled layer, which the store keeps at full resolution: scales a
// point definition's value by the factors (a zero denominator counts as 1).
// Other types are left alone.
void ScalePointForDownsampling(PF_ParamDef* def, const PF_RationalScale& downsample_x,
                               const PF_RationalScale& downsample_y) {
    if (def->param_type != PF_Param_POINT) return;
    // Works in double so the product cannot overflow the 32-bit fixed type. Example: 100 pixels is
    // 6553600 in 16.16 fixed point; a factor of 1/2 gives 3276800, which is 50 pixels.
    const auto scale = [](PF_Fixed value, const PF_RationalScale& factor) {
        const double den = factor.den == 0 ? 1.0 : static_cast<double>(factor.den);
        const double scaled = std::nearbyint(static_cast<double>(value) * factor.num / den);
        const double lo = std::numeric_limits<PF_Fixed>::min();
        const double hi = std::numeric_limits<PF_Fixed>::max();
        // Clamped before the cast, because converting a double outside the integer's range is
        // undefined behaviour.
        return static_cast<PF_Fixed>(std::min(hi, std::max(lo, scaled)));
    };
    def->u.td.x_value = scale(def->u.td.x_value, downsample_x);
    def->u.td.y_value = scale(def->u.td.y_value, downsample_y);
}

// Address as text. Checkout and checkin both build their key with it, so the two have to keep
// using the same format.
std::string Hex(const void* pointer) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%p", pointer);
    return buffer;
}

std::string CommandName(PF_Cmd cmd) {
    switch (cmd) {
        case PF_Cmd_ABOUT:
            return "about";
        case PF_Cmd_GLOBAL_SETUP:
            return "global setup";
        case PF_Cmd_PARAMS_SETUP:
            return "parameter setup";
        case PF_Cmd_RENDER:
            return "render";
        case PF_Cmd_USER_CHANGED_PARAM:
            return "user changed parameter";
        case PF_Cmd_UPDATE_PARAMS_UI:
            return "update parameters UI";
        case PF_Cmd_SMART_PRE_RENDER:
            return "smart pre-render";
        case PF_Cmd_SMART_RENDER:
            return "smart render";
        default:
            return "command " + std::to_string(static_cast<int>(cmd));
    }
}

}  // namespace

// Unpacks the fields from the low bits up: 9 bits of build, 2 of stage, 4 of bugfix, 4 of
// subversion, then the version. Bits 22 to 25 are skipped. Example: version 9 is binary 1001, so
// its low bits put 1 at bit 19 and its high bits put 1 at bit 26; 1 | (1 << 3) gives 9 again.
EffectVersion DecodeEffectVersion(A_u_long packed) {
    EffectVersion v;
    v.build = static_cast<int>(packed & 0x1FF);
    v.stage = static_cast<int>((packed >> 9) & 0x3);
    v.bugfix = static_cast<int>((packed >> 11) & 0xF);
    v.subversion = static_cast<int>((packed >> 15) & 0xF);
    // The version travels in two pieces, its low three bits at 19 and its
    // high four at 26; joined, a version above 7 reads right.
    v.version = static_cast<int>(((packed >> 19) & 0x7) | (((packed >> 26) & 0xF) << 3));
    return v;
}

// Returns string literals, so the caller frees nothing. DecodeEffectVersion masks the stage to two
// bits, so its results don't reach the default.
const char* StageName(int stage) {
    switch (stage) {
        case 0:
            return "develop";
        case 1:
            return "alpha";
        case 2:
            return "beta";
        case 3:
            return "release";
        default:
            return "unknown";
    }
}

// The members are constructed before the body runs, so InstallStandardSuites gets a Host whose
// suite registry already exists.
Host::Host(HostOptions options) : options_(std::move(options)) {
    basicSuite_ = MakeBasicSuite();
    InstallStandardSuites(*this);
}

// Members are destroyed in reverse order of declaration, so library_ unloads the module after the
// components, suites and parameters are gone.
Host::~Host() = default;

// Keeps everything in locals until the module's entry point has returned. A throw on the way
// leaves this Host unloaded, and the local library's destructor closes the module.
void Host::Load(const std::string& path) {
    if (loaded()) throw HostError("a module is already loaded: " + modulePath_);
    std::string error;
    DynamicLibrary library;
    if (!library.Open(path, &error)) throw HostError("cannot load " + path + ": " + error);
    auto* effect_main = reinterpret_cast<PF_FilterProc>(library.Symbol(kEffectMainName));
    auto* data_entry = reinterpret_cast<PluginDataEntryFunction2Ptr>(
        library.Symbol(kPluginDataEntryFunction2Name));
    if (effect_main == nullptr) {
        throw HostError(path + " does not export " + std::string(kEffectMainName));
    }
    if (data_entry == nullptr) {
        throw HostError(path + " does not export " + std::string(kPluginDataEntryFunction2Name));
    }

    Registration record;
    PendingRegistration pending{&record, faults_.registrationResult};
    PF_Err err = PF_Err_NONE;
    // Has to be set before the entry point is called, since the module registers from inside that
    // call.
    tl_registering = &pending;
    try {
        // The host's opaque pointer is this Host; the module hands it back.
        err = data_entry(reinterpret_cast<PF_PluginDataPtr>(this),
                         &Guarded<&RegistrationCallback>::Call, &basicSuite_,
                         options_.hostName.c_str(), options_.hostVersion.c_str());
    } catch (...) {
        // Cleared on this path too; otherwise the pointer would refer to a dead stack frame after
        // the throw.
        tl_registering = nullptr;
        throw HostError(path + ": an exception escaped " +
                        std::string(kPluginDataEntryFunction2Name));
    }
    tl_registering = nullptr;
    // Moving passes on the open handle, so the two entry points stay valid and the emptied local
    // closes nothing.
    library_ = std::move(library);
    modulePath_ = path;
    effectMain_ = effect_main;
    dataEntry_ = data_entry;
    registration_ = record;
    // An error returned by the module is kept here rather than thrown: the module still counts as
    // loaded, and the caller checks registration_result().
    registrationResult_ = err;
}

PF_InData Host::MakeInData(CommandContext& context) {
    // Members this host has nothing for stay zero: no utility callbacks
    // (the effect calls none), no audio, no global, sequence or frame data,
    // no duration of the layer, no shutter.
    PF_InData in{};
    in.inter.checkout_param = &Guarded<&Host::CheckoutParamCallback>::Call;
    in.inter.checkin_param = &Guarded<&Host::CheckinParamCallback>::Call;
    in.inter.add_param = &Guarded<&Host::AddParamCallback>::Call;
    FillUnserved<kInteractCallbacks, PF_Err_INVALID_CALLBACK>(
        in.inter.abort, in.inter.progress, in.inter.register_ui, in.inter.checkout_layer_audio,
        in.inter.checkin_layer_audio, in.inter.get_audio_data);
    // The callbacks are static functions, so this reference is what leads them back to the command
    // and its Host.
    in.effect_ref = context.effect_ref();
    in.quality = PF_Quality_HI;
    in.version = kHostApiVersion;
    // A count taken now; parameters the effect adds during the command do not change it.
    in.num_params = params_.size();
    in.current_time = 0;
    // With the default options a step is 1 over a scale of 30, a thirtieth of a second per frame.
    in.time_step = options_.timeStep;
    in.local_time_step = options_.timeStep;
    in.time_scale = static_cast<A_u_long>(options_.timeScale);
    in.field = PF_Field_FRAME;
    in.width = options_.layerWidth;
    in.height = options_.layerHeight;
    in.extent_hint = PF_Rect{0, 0, options_.layerWidth, options_.layerHeight};
    in.output_origin_x = 0;
    in.output_origin_y = 0;
    // Full resolution by default. A request can change the factors through adjust_in_data, and
    // point values are then scaled by the changed ones.
    in.downsample_x = PF_RationalScale{1, 1};
    in.downsample_y = PF_RationalScale{1, 1};
    in.pixel_aspect_ratio = PF_RationalScale{1, 1};
    in.in_flags = PF_InFlag_NONE;
    in.pica_basicP = faults_.withholdBasicSuite ? nullptr : &basicSuite_;
    return in;
}

// Takes mutex_ in short stretches and releases it before calling the effect. AddParam locks the
// same mutex from inside that call, so holding it across the call would deadlock.
CommandResult Host::Send(const CommandRequest& request) {
    if (!loaded()) throw HostError("no module loaded");
    if (request.cmd == PF_Cmd_PARAMS_SETUP) {
        // Done before MakeInData so that num_params reflects the reset store; clearing the log
        // makes ordinals start at 1 again.
        params_.Reset();
        std::lock_guard<std::mutex> lock(mutex_);
        addParamLog_.clear();
    }

    CommandContext context(*this, request.cmd);
    context.inputLayer = request.inputLayer;
    context.userData = request.userData;
    context.inData = MakeInData(context);
    // Runs before the parameter snapshot, which reads the time and downsampling factors set here.
    if (request.adjust_in_data) request.adjust_in_data(context.inData);

    PF_OutData* out = request.outData;
    if (out == nullptr) {
        std::lock_guard<std::mutex> lock(mutex_);
        // The effect works on a private copy of the carried record, so concurrent commands don't
        // write into each other's. The copy is stored back at the end, and the command that
        // finishes last wins.
        context.outData = out_;
        out = &context.outData;
    }

    // The parameter array: the store's current values, one copy per command
    // so concurrent commands never see each other's changes.
    std::vector<PF_ParamDef> snapshot;
    std::vector<PF_ParamDef*> pointers;
    PF_ParamDef** params = request.params;
    if (params == nullptr) {
        const PF_InData& in = context.inData;
        snapshot = params_.SnapshotAt(in.current_time, in.time_step, in.time_scale);
        for (auto& def : snapshot) {
            ScalePointForDownsampling(&def, in.downsample_x, in.downsample_y);
        }
        // Copies the layer's record, not its pixels, so the effect sees the caller's buffer.
        if (request.inputLayer != nullptr) snapshot[0].u.ld = *request.inputLayer;
        // Points into the snapshot, which must not grow or be reassigned after this, or the
        // pointers would dangle. A closing null follows: 3 definitions give 4 pointers.
        for (auto& def : snapshot) pointers.push_back(&def);
        pointers.push_back(nullptr);
        params = pointers.data();
    }

    PF_Err err = PF_Err_NONE;
    {
        ContextScope scope(&context);
        try {
            err = effectMain_(request.cmd, &context.inData, out, params, request.output,
                              request.extra);
        } catch (...) {
            // A C entry point must not throw; a real host would crash here.
            context.NoteProblem("an exception escaped EffectMain during " +
                                CommandName(request.cmd));
            err = PF_Err_INTERNAL_STRUCT_DAMAGED;
        }
        // Runs even when the effect failed or threw, and before the report is taken, so checkins
        // made here still count.
        if (request.after) request.after(context);
    }

    // Values the effect changed and flagged are taken over, as a host does
    // after a user-changed-parameter command.
    if (request.params == nullptr && request.cmd != PF_Cmd_PARAMS_SETUP &&
        static_cast<int>(snapshot.size()) == params_.size()) {
        // Starts at 1 because position 0 carries the input layer. The size comparison above skips
        // the whole step if the store no longer matches the snapshot.
        for (std::size_t i = 1; i < snapshot.size(); ++i) {
            if (snapshot[i].uu.change_flags & PF_ChangeFlag_CHANGED_VALUE) {
                params_.SetValue(static_cast<int>(i), snapshot[i].u);
            }
        }
    }

    CommandResult result;
    result.err = err;
    result.out = *out;
    result.report = context.Report();
    std::lock_guard<std::mutex> lock(mutex_);
    // A caller's own output record leaves the carried one untouched, though the flags, version and
    // parameter count below are still read from it.
    if (out == &context.outData) out_ = context.outData;
    // A failed global setup keeps the version and flags of the last successful one.
    if (request.cmd == PF_Cmd_GLOBAL_SETUP && err == PF_Err_NONE) {
        globalSetupDone_ = true;
        effectVersion_ = out->my_version;
        outFlags_ = out->out_flags;
        outFlags2_ = out->out_flags2;
    }
    // Recorded whether or not the setup succeeded; it is the count the effect reported, which may
    // differ from params_.size().
    if (request.cmd == PF_Cmd_PARAMS_SETUP) numParams_ = out->num_params;
    lastReport_ = result.report;
    return result;
}

namespace {

// A command that needs nothing but the host's own records.
CommandRequest RequestFor(PF_Cmd cmd) {
    CommandRequest request;
    request.cmd = cmd;
    return request;
}

}  // namespace

CommandResult Host::About() { return Send(RequestFor(PF_Cmd_ABOUT)); }

CommandResult Host::GlobalSetup() { return Send(RequestFor(PF_Cmd_GLOBAL_SETUP)); }

CommandResult Host::ParamsSetup() { return Send(RequestFor(PF_Cmd_PARAMS_SETUP)); }

CommandResult Host::UpdateParamsUI() { return Send(RequestFor(PF_Cmd_UPDATE_PARAMS_UI)); }

CommandResult Host::UserChangedParam(int position) {
    if (position < 0 || position >= params_.size()) {
        throw HostError("no parameter at position " + std::to_string(position));
    }
    // Lives on this stack frame, which is enough because Send returns only after the effect has
    // finished with it.
    PF_UserChangedParamExtra extra{position};
    CommandRequest request;
    request.cmd = PF_Cmd_USER_CHANGED_PARAM;
    request.extra = &extra;
    return Send(request);
}

// The order matters: out_flags() holds the effect's answer only after global setup has succeeded.
// The first failing command throws, so the later ones are not sent.
void Host::Start() {
    const auto check = [](const CommandResult& result, const char* what) {
        if (result.err != PF_Err_NONE) {
            throw HostError(std::string(what) + " failed with error " + std::to_string(result.err));
        }
    };
    check(GlobalSetup(), "global setup");
    check(ParamsSetup(), "parameter setup");
    if (out_flags() & PF_OutFlag_SEND_UPDATE_PARAMS_UI) {
        check(UpdateParamsUI(), "update parameters UI");
    }
}

std::string Host::AboutText() {
    const CommandResult result = About();
    if (result.err != PF_Err_NONE) {
        throw HostError("about failed with error " + std::to_string(result.err));
    }
    // strnlen stops at the end of the field, so a message that fills it without a terminator is
    // not read past.
    return std::string(result.out.return_msg,
                       strnlen(result.out.return_msg, sizeof result.out.return_msg));
}

// Zero until a global setup succeeds, as are both flag words below.
A_u_long Host::effect_version() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return effectVersion_;
}

A_long Host::out_flags() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return outFlags_;
}

A_long Host::out_flags2() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return outFlags2_;
}

A_long Host::num_params() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return numParams_;
}

// Returns a copy, so the caller can walk it while another command appends to the log.
std::vector<AddParamCall> Host::add_param_log() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return addParamLog_;
}

CommandReport Host::last_report() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastReport_;
}

// A reference that leads to no context is noted on the current command, if there is one, so the
// mistake still shows in a report.
PF_Err Host::AddParamCallback(PF_ProgPtr effect_ref, PF_ParamIndex index, PF_ParamDefPtr def) {
    CommandContext* context = CommandContext::FromEffectRef(effect_ref);
    if (context == nullptr) {
        if (CommandContext* current = CommandContext::Current()) {
            current->NoteProblem("add_param with a foreign effect_ref");
        }
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    return context->host().AddParam(*context, index, def);
}

// Injected faults are tested before the index and the store, and a fault by position wins over one
// by name. With failAddParamAt[2] set, the second call is logged with that code but not added, so
// the third is ordinal 3 while the store has not grown for the second.
PF_Err Host::AddParam(CommandContext& context, PF_ParamIndex index, const PF_ParamDef* def) {
    if (context.cmd() != PF_Cmd_PARAMS_SETUP) {
        context.NoteProblem("add_param outside parameter setup");
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    if (def == nullptr) {
        context.NoteProblem("add_param without a definition");
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    AddParamCall call;
    call.id = def->uu.id;
    call.name.assign(def->name, strnlen(def->name, sizeof def->name));
    call.type = def->param_type;
    call.flags = def->flags;
    call.uiFlags = def->ui_flags;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Failed calls are logged too and so use up an ordinal; calls turned away by the two
        // checks above do not.
        call.ordinal = static_cast<int>(addParamLog_.size()) + 1;
    }

    PF_Err err = PF_Err_NONE;
    auto at = faults_.failAddParamAt.find(call.ordinal);
    auto named = faults_.failAddParamNamed.find(call.name);
    if (at != faults_.failAddParamAt.end()) {
        err = at->second;
    } else if (named != faults_.failAddParamNamed.end()) {
        err = named->second;
    } else if (index != PF_ParamIndex_APPEND && index != params_.size()) {
        // Only appending is supported: with 3 entries in the store, the index must be
        // PF_ParamIndex_APPEND or 3.
        err = PF_Err_INVALID_INDEX;
    } else {
        err = params_.Add(*def, options_.layerWidth, options_.layerHeight).err;
    }
    call.result = err;
    std::lock_guard<std::mutex> lock(mutex_);
    addParamLog_.push_back(call);
    return err;
}

// Fills the caller's definition the way Send builds its snapshot, with the same point scaling and
// the same input layer at position 0, so both routes show the effect matching values.
PF_Err Host::CheckoutParamCallback(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long what_time,
                                   A_long time_step, A_u_long time_scale, PF_ParamDef* param) {
    CommandContext* context = CommandContext::FromEffectRef(effect_ref);
    if (context == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    if (param == nullptr) {
        context->NoteProblem("checkout_param without a definition to fill");
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    ParamStore& store = context->host().params_;
    if (index < 0 || index >= store.size()) {
        context->NoteProblem("checkout_param of position " + std::to_string(index) +
                             ", which does not exist");
        return PF_Err_INVALID_INDEX;
    }
    const auto fault = context->host().faults_.failCheckoutParam.find(index);
    // An injected failure returns before anything is written or opened, so it leaves no checkout
    // to balance and notes no problem.
    if (fault != context->host().faults_.failCheckoutParam.end()) return fault->second;
    const ParamEntry entry = store.At(index);
    // The value at the time asked for, points in downsampled layer pixels.
    *param = store.DefAt(index, what_time, time_step, time_scale);
    ScalePointForDownsampling(param, context->inData.downsample_x, context->inData.downsample_y);
    if (index == 0 && context->inputLayer != nullptr) param->u.ld = *context->inputLayer;
    // Opened last, once the checkout can no longer fail. The key is the address of the caller's
    // structure, and the second text names the parameter.
    context->Open("param@" + Hex(param),
                  "parameter " + std::to_string(index) + " \"" + entry.name() + "\"");
    return PF_Err_NONE;
}

// Matches a checkin to its checkout by the structure's address, not its contents, so the effect
// must pass back the same structure it had filled; a copy elsewhere is reported as a problem.
PF_Err Host::CheckinParamCallback(PF_ProgPtr effect_ref, PF_ParamDef* param) {
    CommandContext* context = CommandContext::FromEffectRef(effect_ref);
    if (context == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    if (param == nullptr || !context->Close("param@" + Hex(param))) {
        context->NoteProblem("checkin_param of a definition that was not checked out");
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    return PF_Err_NONE;
}

}  // namespace vexa::host
