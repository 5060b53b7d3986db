#include "preview_session.h"

#include <algorithm>
#include <chrono>
#include <iterator>

#include "cli_error.h"
#include "control_values.h"
#include "frame_render.h"
#include "frame_sequence.h"
#include "image_files.h"
#include "option_syntax.h"
#include "param_types.h"
#include "program_location.h"
#include "provenance.h"
#include "render_control.h"
#include "render_line.h"
#include "text.h"

namespace vexa::cli::serve {
namespace {

namespace fs = std::filesystem;

// The resolutions a host offers while scrubbing, below full size: half,
// third and quarter. A draft is never drawn at full size, which would cost
// as much as the picture the release brings anyway; without the page's own
// choice it takes the first whose render fits kDraftBudgetMs.
constexpr int kDraftDownsamples[] = {2, 3, 4};
// What a draft render may take so that, with the change's round trip,
// transfer and drawing, the picture follows the hand within about a tenth
// of a second.
constexpr double kDraftBudgetMs = 30.0;
// How long a picture asked for with its change waits for the change; the
// page sends both at once, so only a change held up behind another render
// arrives later. A refused change ends the wait at once.
constexpr std::chrono::seconds kNextRevisionWait{2};
// Save writes what a person opens in an editor: the formats that keep
// alpha and every depth.
constexpr std::string_view kSaveExtensions[] = {".png", ".tif", ".tiff", ".exr"};
// Images listed in the layer menu at most.
constexpr std::size_t kMaxLayerChoices = 500;

std::optional<PixelDepth> DepthOption(const std::string& text) {
    if (text.empty()) return std::nullopt;
    return ParseDepth(text);
}

// A point value moved to the same place on a layer of another size.
std::string MovedPoint(const PF_ParamDef& def, int fromWidth, int fromHeight, int toWidth,
                       int toHeight) {
    const double x = host::FromFixed(def.u.td.x_value) * toWidth / fromWidth;
    const double y = host::FromFixed(def.u.td.y_value) * toHeight / fromHeight;
    return FormatNumber(x) + "," + FormatNumber(y);
}

}  // namespace

PreviewSession::PreviewSession(const PreviewSetup& setup)
    : module_(setup.module),
      depthText_(setup.depth),
      depth_(DepthOption(setup.depth)),
      folder_(setup.folder),
      startLayer_(setup.layer) {
    layer_.source = startLayer_;
    layer_.picture = LoadLayer(startLayer_, depth_);
    startLabel_ = startLayer_.input.empty() ? "solid " + std::to_string(layer_.picture.width()) +
                                                  "x" + std::to_string(layer_.picture.height())
                                            : startLayer_.input;
    effect_ = StartEffect(layer_.picture);
}

PreviewSession::~PreviewSession() = default;

std::unique_ptr<EffectSession> PreviewSession::StartEffect(const World& layer) const {
    host::HostOptions options;
    options.layerWidth = layer.width();
    options.layerHeight = layer.height();
    options.renderChecks = false;  // as in `tessel render`
    return std::make_unique<EffectSession>(module_, options);
}

PreviewView PreviewSession::ViewLocked() const {
    host::Host& host = effect_->host();
    PreviewView view;
    view.revision = revision_;
    view.effectName = host.registration().name;
    view.groupsMayStartCollapsed =
        (host.out_flags2() & PF_OutFlag2_PARAM_GROUP_START_COLLAPSED_FLAG) != 0;
    view.controls = host.params().Entries();
    // Position 0 is the host's own input layer, not a control of the effect.
    view.controls.erase(view.controls.begin());
    view.width = layer_.picture.width();
    view.height = layer_.picture.height();
    view.depth = layer_.picture.depth();
    view.input = layer_.file.empty() ? "" : ListedName(layer_.file);
    return view;
}

PreviewView PreviewSession::View() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return ViewLocked();
}

PreviewView PreviewSession::Apply(const std::vector<ControlChange>& changes) {
    // Tell a preview render in flight that its picture is stale, so that it
    // stops and frees the lock instead of finishing for nothing.
    {
        std::lock_guard<std::mutex> cancel(cancelMutex_);
        ++changesWaiting_;
        if (rendering_ != nullptr) rendering_->cancel = true;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // No longer waiting once applied or refused, before the lock opens to
    // the renders that wait for this change.
    struct Arrived {
        PreviewSession& session;
        ~Arrived() {
            {
                std::lock_guard<std::mutex> cancel(session.cancelMutex_);
                --session.changesWaiting_;
            }
            ++session.settled_;
            session.settledSignal_.notify_all();
        }
    } arrived{*this};

    // One at a time first, so that a refusal names the control it is for.
    for (const auto& change : changes) {
        try {
            effect_->Prepare({change});
        } catch (const CliError& e) {
            if (e.code() != ExitCode::kUsage) throw;
            throw BadChange(change.name, e.what());
        }
        if (effect_->animated()) {
            throw BadChange(change.name, "bad value " + Quoted(change.value) + " for " +
                                             Quoted(change.name) +
                                             ": the preview shows one frame; keyframes are for "
                                             "tessel render");
        }
    }
    effect_->Prepare(changes);
    effect_->ApplyChanges(0.0);
    ++revision_;
    return ViewLocked();
}

int PreviewSession::DraftDownsample() const {
    for (const int factor : kDraftDownsamples) {
        if (fullRenderMs_ / (factor * factor) <= kDraftBudgetMs) return factor;
    }
    return kDraftDownsamples[std::size(kDraftDownsamples) - 1];
}

bool IsDraftDownsample(int factor) {
    return std::find(std::begin(kDraftDownsamples), std::end(kDraftDownsamples), factor) !=
           std::end(kDraftDownsamples);
}

std::variant<PreviewFrame, Superseded> PreviewSession::Render(std::uint64_t revision, bool draft,
                                                              int draftDownsample) {
    std::uint64_t ticket;
    {
        std::lock_guard<std::mutex> cancel(cancelMutex_);
        ticket = ++asked_;
        if (!draft) {
            // Letting go of a control asks for the full size while the
            // draft of the last step may still be on its way; it is not
            // waited for.
            fullAsked_ = ticket;
            fullRevision_ = revision;
            if (rendering_ != nullptr && renderingDraft_ && renderingRevision_ <= revision)
                rendering_->cancel = true;
        }
    }
    std::unique_lock<std::mutex> lock(mutex_);
    if (revision == revision_ + 1) {
        const std::uint64_t settled = settled_;
        settledSignal_.wait_for(lock, kNextRevisionWait, [&] { return settled_ != settled; });
    }
    host::RenderControl& control = host::RenderControlOf(effect_->host());
    {
        std::lock_guard<std::mutex> cancel(cancelMutex_);
        const bool fullWanted = fullAsked_ > ticket && fullRevision_ >= revision;
        if (revision != revision_ || changesWaiting_ > 0 || (draft && fullWanted))
            return Superseded{revision_};
        rendering_ = &control;
        renderingDraft_ = draft;
        renderingRevision_ = revision;
        control.cancel = false;
    }
    struct Finished {
        PreviewSession& session;
        host::RenderControl& control;
        ~Finished() {
            std::lock_guard<std::mutex> cancel(session.cancelMutex_);
            session.rendering_ = nullptr;
            control.cancel = false;
        }
    } finished{*this, control};

    PreviewFrame frame;
    frame.revision = revision;
    frame.downsample = !draft ? 1 : draftDownsample != 0 ? draftDownsample : DraftDownsample();
    FrameSpec spec;
    spec.downsample.x = Ratio{1, frame.downsample};
    spec.downsample.y = Ratio{1, frame.downsample};
    const auto start = std::chrono::steady_clock::now();
    try {
        frame.picture = RenderFrame(effect_->host(), layer_.picture, spec, [] {}).picture;
    } catch (const CliError&) {
        if (control.cancel) return Superseded{revision_};
        throw;
    }
    frame.renderMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (frame.downsample == 1) fullRenderMs_ = frame.renderMs;
    return frame;
}

std::variant<SavedFile, Superseded> PreviewSession::Save(std::uint64_t revision,
                                                         const std::string& name, bool overwrite) {
    const fs::path path = folder_.NewFile(name);
    const std::string extension = path.extension().string();
    if (std::none_of(std::begin(kSaveExtensions), std::end(kSaveExtensions),
                     [&](std::string_view known) { return EqualsIgnoreCase(extension, known); })) {
        throw FolderError(FolderError::Kind::kBadName,
                          Quoted(name) +
                              ": Save writes PNG, TIFF or OpenEXR; end the name "
                              "with .png, .tif, .tiff or .exr");
    }
    std::lock_guard<std::mutex> saving(saveMutex_);
    std::error_code error;
    if (!overwrite && fs::exists(fs::symlink_status(path, error))) {
        throw FileExists(folder_.UserPath(name) + " exists");
    }
    // The file is made by tessel render's own code from the options of the
    // command the page shows, so that running that command gives the same
    // bytes: the layer's metadata, colour label and encoding included.
    RenderOptions render;
    SavedFile saved;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (revision != revision_) return Superseded{revision_};
        render.module = module_;
        // The names are the files' own, escaped as the shown command escapes
        // them: a '#' in the folder's or the layer's name is no frame place.
        render.input = EscapedName(
            layer_.file.empty() ? startLayer_.input : folder_.ExistingFile(layer_.file).string());
        if (layer_.file.empty()) {
            render.size = startLayer_.size;
            render.layerColor = startLayer_.layerColor;
        }
        render.depth = depthText_;
        render.output = EscapedName(path.string());
        for (auto& [control, value] : ChangedValues(effect_->host().params().Entries())) {
            render.changes.push_back(ControlChange{false, std::move(control), std::move(value)});
        }
        saved = SavedFile{folder_.UserPath(name), layer_.picture.width(), layer_.picture.height(),
                          layer_.picture.depth()};
        // The file's history records the command the page shows for it.
        render.commandLine = CommandLineText(RenderLineWords(LineLocked(name)));
    }
    render.verbosity = Verbosity::kQuiet;
    RunRender(render);
    return saved;
}

RenderLine PreviewSession::LineLocked(const std::string& output) const {
    RenderLine line;
    if (module_ != DefaultModulePath()) line.module = module_;
    line.layer = layer_.source;
    line.depth = depthText_;
    line.output = folder_.UserPath(output);
    line.sets = ChangedValues(effect_->host().params().Entries());
    return line;
}

std::string PreviewSession::Command(const std::string& output) const {
    folder_.NewFile(output);
    std::lock_guard<std::mutex> lock(mutex_);
    return FormatRenderLine(LineLocked(output));
}

std::vector<LayerChoice> PreviewSession::LayerChoices() const {
    std::vector<LayerChoice> choices{LayerChoice{"", startLabel_}};
    for (const auto& file : folder_.ImageFiles(kMaxLayerChoices)) {
        choices.push_back(LayerChoice{ListedName(file), file});
    }
    return choices;
}

PreviewView PreviewSession::ChooseLayer(const std::string& listed) {
    const std::string file = RealName(listed);
    Layer next;
    next.file = file;
    next.source = startLayer_;
    LayerOptions read = startLayer_;
    if (!file.empty()) {
        next.source = LayerOptions{folder_.UserPath(file), "", ""};
        read = LayerOptions{folder_.ExistingFile(file).string(), "", ""};
    }
    // Read and started outside the lock: a large file takes a while, and the
    // current layer stays in use until the new one is ready.
    next.picture = LoadLayer(read, depth_);
    std::unique_ptr<EffectSession> effect = StartEffect(next.picture);

    std::lock_guard<std::mutex> lock(mutex_);
    // Every value the user changed goes over as --set would give it, so
    // the new layer shows the same look.
    std::vector<ControlChange> carried;
    for (const auto& control : effect_->host().params().Entries()) {
        if (control.position == 0 || !host::HoldsValue(control.def)) continue;
        std::string value = host::FormatControlValue(control.def);
        if (value == host::FormatControlDefault(control.def)) continue;
        if (control.def.param_type == PF_Param_POINT) {
            value = MovedPoint(control.def, layer_.picture.width(), layer_.picture.height(),
                               next.picture.width(), next.picture.height());
        }
        carried.push_back(ControlChange{false, control.name(), value});
    }
    effect->Prepare(carried);
    effect->ApplyChanges(0.0);
    effect_ = std::move(effect);
    layer_ = std::move(next);
    ++revision_;
    ++settled_;
    settledSignal_.notify_all();
    return ViewLocked();
}

}  // namespace vexa::cli::serve
