// The effect behind the preview page: one loaded module with its controls,
// the layer it is applied to, and the renders, saves and command lines the
// page asks for. Every browser tab shares it; one lock keeps the host's
// state whole, and a revision number, raised by every change, tells a tab
// whether the picture it asked for is still the current one.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "effect_session.h"
#include "image.h"
#include "render_command.h"
#include "render_control.h"
#include "render_line.h"
#include "serve_folder.h"

namespace vexa::cli::serve {

struct PreviewSetup {
    std::string module;
    LayerOptions layer;  // the layer tessel serve started with
    std::string depth;   // --depth as given; empty for the layer's own
    std::string folder = ".";
};

// What the page shows of the effect at one revision.
struct PreviewView {
    std::uint64_t revision = 0;
    std::string effectName;
    bool groupsMayStartCollapsed = false;
    std::vector<host::ParamEntry> controls;  // without the host's input layer
    int width = 0;
    int height = 0;
    PixelDepth depth = PixelDepth::k8;
    std::string input;  // the chosen folder file, listed; empty for the starting layer
};

struct PreviewFrame {
    std::uint64_t revision = 0;
    int downsample = 1;  // the picture is the layer at 1/downsample
    double renderMs = 0.0;
    World picture;
};

// A render or save asked for a revision that a later change replaced.
struct Superseded {
    std::uint64_t current = 0;
};

// A change the parser of --set refused, with its one-line message and the
// control it was for; nothing of its batch was applied.
class BadChange : public std::runtime_error {
public:
    BadChange(std::string control, const std::string& message)
        : std::runtime_error(message), control_(std::move(control)) {}
    const std::string& control() const { return control_; }

private:
    std::string control_;
};

// Saving onto an existing file without leave to replace it.
class FileExists : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct SavedFile {
    std::string path;  // as a path from where tessel started
    int width = 0;
    int height = 0;
    PixelDepth depth = PixelDepth::k8;
};

// One entry of the layer menu: a file name in the folder as listed
// (ListedName), or "" for the layer tessel serve started with.
struct LayerChoice {
    std::string file;
    std::string label;
};

// The downsample factors a draft may be drawn at: 2 to 4, never full size.
bool IsDraftDownsample(int factor);

class PreviewSession {
public:
    // Loads the module and the layer. Throws CliError.
    explicit PreviewSession(const PreviewSetup& setup);
    ~PreviewSession();

    PreviewView View() const;

    // Parses every change with the parser of --set before applying any;
    // a bad one throws BadChange and changes nothing. Applies them in order
    // as a person would make them and raises the revision. Throws CliError
    // when the module answers a change with an error.
    PreviewView Apply(const std::vector<ControlChange>& changes);

    // Renders `revision` through the smart path: at full size, or for a
    // draft at `draftDownsample` (one IsDraftDownsample accepts), or when
    // that is 0 at the largest draft size whose render keeps up. A change
    // arriving meanwhile cancels it, and asking for the full size cancels a
    // draft of the same revision. The revision after the current one
    // may be asked for together with the change that makes it: the render
    // waits for that change (a while at most) and is Superseded if another
    // comes, or the change is refused.
    std::variant<PreviewFrame, Superseded> Render(std::uint64_t revision, bool draft,
                                                  int draftDownsample = 0);

    // Renders `revision` at full size and writes it into the folder with
    // the writer of tessel render. Throws FolderError, FileExists, CliError.
    std::variant<SavedFile, Superseded> Save(std::uint64_t revision, const std::string& name,
                                             bool overwrite);

    // The tessel render line that reproduces the current picture into
    // `output`, a name in the folder. Throws FolderError.
    std::string Command(const std::string& output) const;

    // The starting layer and the images in the folder, by their listed
    // names (ListedName).
    std::vector<LayerChoice> LayerChoices() const;
    // Applies the effect to another layer, `listed` as LayerChoices names
    // it, keeping every control's value (points keep their place relative
    // to the layer's size). Throws FolderError or CliError; on failure
    // nothing changes.
    PreviewView ChooseLayer(const std::string& listed);

    const ServeFolder& folder() const { return folder_; }

private:
    struct Layer {
        std::string file;     // folder file; empty for the starting layer
        LayerOptions source;  // the options that make it in tessel render
        World picture;
    };

    PreviewView ViewLocked() const;
    // The shown render line into `output`, a name in the folder; mutex_ held.
    RenderLine LineLocked(const std::string& output) const;
    std::unique_ptr<EffectSession> StartEffect(const World& layer) const;
    int DraftDownsample() const;

    const std::string module_;
    const std::string depthText_;
    const std::optional<PixelDepth> depth_;
    const ServeFolder folder_;
    const LayerOptions startLayer_;
    std::string startLabel_;

    mutable std::mutex mutex_;  // guards everything below
    std::unique_ptr<EffectSession> effect_;
    Layer layer_;
    std::uint64_t revision_ = 0;
    // Changes and layers answered, taken or refused, and the signal to the
    // renders waiting for the next revision.
    std::uint64_t settled_ = 0;
    std::condition_variable settledSignal_;
    double fullRenderMs_ = 0.0;  // the last full-size render, for choosing drafts

    // How a change, or a full-size picture asked for, cancels a preview
    // render in flight without waiting for the lock the render holds.
    std::mutex cancelMutex_;  // guards everything below
    int changesWaiting_ = 0;
    host::RenderControl* rendering_ = nullptr;  // the preview render's host, while one runs
    bool renderingDraft_ = false;
    std::uint64_t renderingRevision_ = 0;
    // Pictures asked for so far, and the number and revision of the last
    // full-size one: a draft of that revision or an older one, asked for
    // before it, is no longer wanted.
    std::uint64_t asked_ = 0;
    std::uint64_t fullAsked_ = 0;
    std::uint64_t fullRevision_ = 0;

    // One save at a time, so that a name found free stays free until written.
    std::mutex saveMutex_;
};

}  // namespace vexa::cli::serve
