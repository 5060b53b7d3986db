// The stand-in host: loads an effect module, registers it, sends it commands
// and serves it the records, callbacks and suites a compositing host would.
// A Host drives one loaded module. Several Hosts, and several threads of one
// Host, may send commands at the same time.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <vector>

#include "command_context.h"
#include "dynamic_library.h"
#include "host_api.h"
#include "host_error.h"
#include "param_store.h"
#include "suite_registry.h"

namespace vexa::host {

struct HostOptions {
    A_long layerWidth = 1920;  // the layer the effect is applied to
    A_long layerHeight = 1080;
    A_long timeScale = 30;  // frames are timeStep / timeScale seconds
    A_long timeStep = 1;
    std::string hostName = "Vexa Stand-in Host";
    std::string hostVersion = "1.0";
    // The host's own checks on every render: the effect reads its input from
    // a copy of the layer (compared with the layer at check-in) and writes
    // into output worlds of the host's, pre-filled with the sentinel, every
    // row padded and guarded. Each costs a frame-sized copy or a pass over
    // the frame. Off, the effect reads the layer and writes the frame in
    // place, as a production host hands them out.
    bool renderChecks = true;
};

// The ten arguments of the module's registration call, as received.
struct Registration {
    int calls = 0;  // how many times the module called back
    void* opaque = nullptr;
    std::string name;
    std::string matchName;
    std::string category;
    std::string entryPoint;
    A_long kind = 0;
    A_long apiMajor = 0;
    A_long apiMinor = 0;
    A_long reservedInfo = 0;
    std::string supportUrl;
};

// The effect version number split into its fields.
struct EffectVersion {
    int version = 0;
    int subversion = 0;
    int bugfix = 0;
    int stage = 0;  // 0 develop, 1 alpha, 2 beta, 3 release
    int build = 0;
};
EffectVersion DecodeEffectVersion(A_u_long packed);
const char* StageName(int stage);  // "develop", "alpha", "beta", "release"

// Fault injection. Suites are withheld through suites().Withhold.
struct Faults {
    bool withholdBasicSuite = false;  // in_data.pica_basicP is null
    // Fail the registration at this position (1 = the first add_param of a
    // parameter setup, 2 = the second, ...) with the code.
    std::map<int, PF_Err> failAddParamAt;
    // Fail every registration whose name is this with the code.
    std::map<std::string, PF_Err> failAddParamNamed;
    // What the registration callback answers.
    PF_Err registrationResult = PF_Err_NONE;
    // checkout_param of these positions fails with the code.
    std::map<int, PF_Err> failCheckoutParam;
};

// One add_param call, as the host saw it.
struct AddParamCall {
    int ordinal = 0;  // 1 for the first call of the parameter setup
    A_long id = 0;
    std::string name;
    PF_ParamType type = 0;
    PF_ParamFlags flags = 0;
    PF_ParamUIFlags uiFlags = 0;
    PF_Err result = PF_Err_NONE;
};

struct CommandRequest {
    PF_Cmd cmd = PF_Cmd_ABOUT;
    // nullptr: the parameter store's current values, with position 0 showing
    // `inputLayer` when one is given.
    PF_ParamDef** params = nullptr;
    const PF_LayerDef* inputLayer = nullptr;
    PF_LayerDef* output = nullptr;
    void* extra = nullptr;
    // Last word on the input record before the call (downsampling, origin,
    // time, a different effect_ref...).
    std::function<void(PF_InData&)> adjust_in_data;
    // Runs after the effect returns, while the command is still current, to
    // check in what the driver handed out or to read the context.
    std::function<void(CommandContext&)> after;
    void* userData = nullptr;
    // nullptr: the host's own output record, carried from command to command.
    PF_OutData* outData = nullptr;
};

struct CommandResult {
    PF_Err err = PF_Err_NONE;
    PF_OutData out{};  // the output record after the command
    CommandReport report;
};

class Host {
public:
    explicit Host(HostOptions options = {});
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // Loads the module, finds EffectMain and PluginDataEntryFunction2 by name
    // and calls the latter with the host's registration callback. Throws
    // HostError if the file or an entry point is missing.
    void Load(const std::string& path);
    bool loaded() const { return effectMain_ != nullptr; }
    const std::string& module_path() const { return modulePath_; }
    const Registration& registration() const { return registration_; }
    PF_Err registration_result() const { return registrationResult_; }

    // The usual start: global setup, parameter setup and, when the effect
    // asks for it, the first update-parameters-UI. Throws HostError naming
    // the command that failed.
    void Start();

    // Sends one command. Never throws for what the effect does: an exception
    // that escapes the module is caught, noted as a problem and answered
    // PF_Err_INTERNAL_STRUCT_DAMAGED.
    CommandResult Send(const CommandRequest& request);

    // Shorthands for the commands that need nothing but the records.
    CommandResult About();
    CommandResult GlobalSetup();
    CommandResult ParamsSetup();
    CommandResult UpdateParamsUI();
    CommandResult UserChangedParam(int position);

    // The About text as the effect wrote it; throws HostError if it failed.
    std::string AboutText();

    // From the last global setup.
    A_u_long effect_version() const;
    A_long out_flags() const;
    A_long out_flags2() const;
    // From the last parameter setup.
    A_long num_params() const;

    ParamStore& params() { return params_; }
    const ParamStore& params() const { return params_; }
    SuiteRegistry& suites() { return suites_; }
    Faults& faults() { return faults_; }
    const HostOptions& options() const { return options_; }
    SPBasicSuite* basic_suite() { return &basicSuite_; }
    PF_FilterProc effect_main() const { return effectMain_; }

    // The add_param calls of the last parameter setup.
    std::vector<AddParamCall> add_param_log() const;
    // The report of the command that finished last (on any thread).
    CommandReport last_report() const;

    // A fresh input record for `context`, as Send fills it.
    PF_InData MakeInData(CommandContext& context);

    // Per-host state of another host component (a render pool, UI stream
    // state...), created on first use and living as long as the Host.
    template <typename T>
    T& Component() {
        std::lock_guard<std::mutex> lock(componentsMutex_);
        std::shared_ptr<void>& slot = components_[std::type_index(typeid(T))];
        if (!slot) slot = std::make_shared<T>();
        return *static_cast<T*>(slot.get());
    }

private:
    static PF_Err AddParamCallback(PF_ProgPtr effect_ref, PF_ParamIndex index, PF_ParamDefPtr def);
    static PF_Err CheckoutParamCallback(PF_ProgPtr effect_ref, PF_ParamIndex index,
                                        A_long what_time, A_long time_step, A_u_long time_scale,
                                        PF_ParamDef* param);
    static PF_Err CheckinParamCallback(PF_ProgPtr effect_ref, PF_ParamDef* param);
    PF_Err AddParam(CommandContext& context, PF_ParamIndex index, const PF_ParamDef* def);

    HostOptions options_;
    DynamicLibrary library_;
    std::string modulePath_;
    PF_FilterProc effectMain_ = nullptr;
    PluginDataEntryFunction2Ptr dataEntry_ = nullptr;
    Registration registration_;
    PF_Err registrationResult_ = PF_Err_NONE;

    SPBasicSuite basicSuite_{};
    SuiteRegistry suites_;
    ParamStore params_;
    Faults faults_;

    std::mutex componentsMutex_;
    std::map<std::type_index, std::shared_ptr<void>> components_;

    mutable std::mutex mutex_;  // guards everything below
    PF_OutData out_{};
    std::vector<AddParamCall> addParamLog_;
    CommandReport lastReport_;
    bool globalSetupDone_ = false;
    A_u_long effectVersion_ = 0;
    A_long outFlags_ = 0;
    A_long outFlags2_ = 0;
    A_long numParams_ = 0;
};

}  // namespace vexa::host
