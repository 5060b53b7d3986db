#include "render_command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <set>
#include <tuple>

#include "atomic_output.h"
#include "cli_error.h"
#include "color_spaces.h"
#include "depth_conversion.h"
#include "frame_render.h"
#include "frame_sequence.h"
#include "image_files.h"
#include "option_syntax.h"
#include "progress.h"
#include "regular_file.h"
#include "render_memory.h"
#include "saved_look.h"
#include "size_limits.h"
#include "text.h"

namespace vexa::cli {

SolidLayerSpec ReadSolidLayer(const LayerOptions& options, PixelDepth depth) {
    SolidLayerSpec solid;
    solid.depth = depth;
    solid.size = options.size.empty() ? kDefaultLayerSize : ParseLayerSize(options.size);
    CheckLayerSize(solid.size.width, solid.size.height, "--size");
    solid.color = options.layerColor.empty() ? kDefaultLayerColor
                                             : ParseLayerColor(options.layerColor, depth);
    return solid;
}

World SolidLayer(const SolidLayerSpec& solid, const Downsample& downsample) {
    CheckRenderMemory(solid.size.width, solid.size.height, solid.depth, downsample);
    World layer(A_long(solid.size.width), A_long(solid.size.height), solid.depth);
    layer.Fill(solid.color);
    return layer;
}

namespace {

// What a file says of its colour, which a conversion makes untrue.
constexpr const char* kColorDescriptions[] = {"ICCProfile", "Exif:ColorSpace", "chromaticities",
                                              "dpx:Transfer", "dpx:Colorimetric"};

// floor(value × ratio + 0.5): where a downsampled frame puts a
// full-resolution position, which may be negative (overscan).
long long ScaledPosition(long long value, const Ratio& ratio) {
    const __int128 n = __int128(2) * value * ratio.num + ratio.den;
    const __int128 d = __int128(2) * ratio.den;
    return (long long)(n >= 0 ? n / d : -((-n + d - 1) / d));
}

using Clock = std::chrono::steady_clock;

long long MillisecondsSince(Clock::time_point start) {
    return (long long)std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start)
        .count();
}

// tessel's lines on stderr besides errors: notes (not with -q), each said
// once, and with -v a line per frame. Through the progress bar when there
// is one, so that they stand above it.
class Log {
public:
    explicit Log(Verbosity verbosity) : verbosity_(verbosity) {}

    void Attach(Progress* progress) { progress_ = progress; }

    void Note(const std::string& text) {
        if (verbosity_ == Verbosity::kQuiet || !said_.insert(text).second) return;
        Line("tessel: note: " + Printable(text));
    }

    void Frame(const std::string& text) {
        if (verbosity_ == Verbosity::kVerbose) Line("tessel: " + Printable(text));
    }

private:
    void Line(const std::string& line) {
        if (progress_ != nullptr) {
            progress_->Print(line);
        } else {
            std::fprintf(stderr, "%s\n", line.c_str());
            std::fflush(stderr);
        }
    }

    Verbosity verbosity_;
    Progress* progress_ = nullptr;
    std::set<std::string> said_;
};

// The colour spaces named on the command line, resolved in the
// configuration; empty when not named.
struct ColorPlan {
    mutable std::unique_ptr<ColorSpaces> spaces;
    std::string input;
    std::string working;
    std::string output;

    // The configuration, loaded when first needed for a note; none when it
    // cannot be loaded, which only the colour options make an error.
    const ColorSpaces* ForNotes() const {
        if (!spaces && !triedForNotes) {
            triedForNotes = true;
            try {
                spaces = std::make_unique<ColorSpaces>();
            } catch (const CliError&) {
            }
        }
        return spaces.get();
    }
    mutable bool triedForNotes = false;
};

ColorPlan ResolveColors(const RenderOptions& options) {
    ColorPlan plan;
    if (options.inputSpace.empty() && options.workingSpace.empty() && options.outputSpace.empty()) {
        return plan;
    }
    plan.spaces = std::make_unique<ColorSpaces>();
    if (!options.inputSpace.empty())
        plan.input = plan.spaces->Resolve(options.inputSpace, "--input-space");
    if (!options.workingSpace.empty()) {
        plan.working = plan.spaces->Resolve(options.workingSpace, "--working-space");
    }
    if (!options.outputSpace.empty()) {
        plan.output = plan.spaces->Resolve(options.outputSpace, "--output-space");
    }
    return plan;
}

void DropColorDescriptions(OIIO::ParamValueList& metadata) {
    for (const char* name : kColorDescriptions) metadata.remove(name);
}

[[noreturn]] void Usage(const std::string& why) { throw CliError(ExitCode::kUsage, why); }

// A frame's layer, as the effect gets it.
struct Layer {
    World picture;  // at the world's depth, in the working space
    ImageWindows windows;
    PassThroughChannels extras;
    OIIO::ParamValueList metadata;
    std::string space;  // the colour space of the values; empty: unknown
    bool hasAlpha = true;
    PlateEncoding plate;   // the input file's own encoding; none for a solid layer
    bool rounded = false;  // a 16-bit file read into a 16-bit world, which rounds it
    // A multi-part input whose other parts go to the output, or the names
    // of those left out of a format of one image.
    std::optional<ExrParts> parts;
    std::vector<std::string> partsLeftOut;
    std::string partsLeftOutWhy;
};

// The world a file is read into when --depth does not say: one that holds
// every value of the file. The host's 16-bit worlds hold 32769 levels, so
// a 16-bit file's 65536 go to float, which holds each exactly (v ÷ 65535
// as a float rounds back to v); 10- and 12-bit files fit either, and go
// to float as 16-bit samples do.
PixelDepth ExactWorldDepth(const ImageFileReader& reader) {
    return reader.fileDepth() == PixelDepth::k16 ? PixelDepth::kFloat : reader.fileDepth();
}

// What becomes of a multi-part input's parts.
struct PartPlan {
    std::string part;      // --part
    bool carried = false;  // the output's format keeps them
    bool downsampled = false;
    std::string format;  // the output's, for messages
};

// Carries a multi-part input's other parts where the output keeps them;
// else leaves them out when --part chose the one to write, and refuses
// to drop them unasked.
void TakeOtherParts(const ImageFileReader& reader, const std::string& name, const PartPlan& plan,
                    const std::string& shown, Layer& layer) {
    const std::vector<std::string>& names = reader.partNames();
    // Without an output (the preview's layer), the part read is the layer.
    if (names.size() < 2 || plan.format.empty()) return;
    std::string others;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (int(i) == reader.part()) continue;
        layer.partsLeftOut.push_back(names[i]);
        others += (others.empty() ? "" : ", ") + Quoted(names[i]);
    }
    // Standard input is gone once read; its parts cannot be copied later.
    const bool fromStdin = name == "-";
    if (!plan.carried || fromStdin || !reader.partsCopyable()) {
        layer.partsLeftOutWhy =
            fromStdin ? "the others of a file read from standard input cannot be copied"
            : !reader.partsCopyable() ? "tessel carries only an OpenEXR file's other parts"
                                      : plan.format + " files hold one image";
        if (plan.part.empty()) {
            const bool toExr = !fromStdin && reader.partsCopyable();
            Usage("input " + shown + " has " + std::to_string(names.size()) + " parts; " +
                  layer.partsLeftOutWhy + ", so " + others + " would be lost: " +
                  (toExr ? "write OpenEXR (.exr), which keeps them, or " : "") +
                  "choose the part to write alone with --part");
        }
        return;
    }
    if (plan.downsampled) {
        Usage("--downsample cannot resample the other parts of input " + shown + " (" + others +
              "), which the output would carry; render the part from a file of its own");
    }
    layer.partsLeftOut.clear();
    layer.parts = ExrParts{name, reader.part(), names};
}

// Reads the layer from `name`. The first file read decides the world's
// depth when --depth does not: its own, or float with a working space,
// whose values (linear light, say) integers would band. With a working
// space the file is read to floats, converted, and only then brought to
// the world's depth.
Layer ReadLayer(const std::string& name, std::optional<PixelDepth>& worldDepth,
                const ColorPlan& colors, const Downsample& downsample,
                const PartPlan& parts = PartPlan()) {
    const bool convert = !colors.working.empty();
    ImageFileReader reader(
        name, convert ? std::optional<PixelDepth>(PixelDepth::kFloat) : worldDepth, parts.part);
    if (!worldDepth) {
        worldDepth = convert ? PixelDepth::kFloat : ExactWorldDepth(reader);
        if (reader.pictureDepth() != *worldDepth) reader.SetPictureDepth(*worldDepth);
    }
    CheckRenderMemory(reader.width(), reader.height(), *worldDepth, downsample);
    const std::string shown = name == "-" ? std::string("standard input") : Quoted(name);
    Layer layer;
    TakeOtherParts(reader, name, parts, shown, layer);
    LoadedImage loaded = reader.Read();

    layer.windows = loaded.windows;
    layer.extras = std::move(loaded.extras);
    layer.metadata = std::move(loaded.metadata);
    layer.hasAlpha = loaded.hasAlpha;
    layer.plate = loaded.plate;
    layer.rounded = *worldDepth == PixelDepth::k16 && reader.fileDepth() == PixelDepth::k16 &&
                    reader.fileBits() == 0;
    layer.space = colors.input.empty() ? loaded.colorSpace : colors.input;
    if (convert) {
        if (layer.space.empty()) {
            throw CliError(ExitCode::kUsage, "input " + shown +
                                                 " does not say what colour space it is in; name "
                                                 "it with --input-space");
        }
        const std::string from =
            colors.spaces->Resolve(layer.space, "the colour space of input " + shown);
        if (!SameColorSpace(from, colors.working)) {
            // The colour alone twice over as floats, and the picture at the
            // world's depth.
            const double pixels = double(reader.width()) * double(reader.height());
            CheckMemory(pixels * (2 * 3 * sizeof(float) + double(BytesPerPixel(*worldDepth))),
                        "converting input " + shown + " to " + colors.working);
            colors.spaces->Convert(loaded.picture, from, colors.working);
            DropColorDescriptions(layer.metadata);
        }
        loaded.picture = ConvertDepth(loaded.picture, *worldDepth);
        layer.space = colors.working;
    }
    layer.picture = std::move(loaded.picture);
    return layer;
}

// What a run renders and where it writes it, every option read and checked
// before any work is done.
struct RunPlan {
    std::optional<PixelDepth> depth;  // none: the input's own
    FrameSpec spec;                   // its region is set frame by frame
    std::optional<Rect> region;       // --region, in the frame's pixels
    bool sequence = false;
    std::vector<long> frames;
    // -o and --input, without the frame range oiiotool writes in a name.
    std::string output;
    std::string input;
    std::optional<FramePattern> outputPattern;
    std::optional<FramePattern> inputPattern;
    bool toStdout = false;
    Encoding encoding;
    // Whether the file's sample types follow the input's: not when --depth
    // names the depth they follow, nor when the values change colour space.
    bool keepTypes = true;
    ColorPlan colors;
    Provenance provenance;
    PartPlan parts;
    std::optional<SolidLayerSpec> solid;  // without --input

    std::string OutputOf(long frame) const {
        return outputPattern ? outputPattern->NameOf(frame) : LiteralName(output);
    }
    std::string InputOf(long frame) const {
        if (inputPattern) return inputPattern->NameOf(frame);
        return input == "-" ? input : LiteralName(input);
    }
};

// Without --frames, oiiotool's frame range in the name of --input or -o
// ("plate.1001-1008#.exr") names the frames, and the name keeps only its
// place for the number. Empty when neither name holds one.
std::string FramesInNames(RunPlan& plan) {
    std::string frames;
    const char* from = nullptr;
    const auto take = [&](std::string& name, const char* option) {
        if (name.empty() || name == "-") return;
        const auto range = FramePattern::FindRange(name, option);
        if (!range) return;
        if (from != nullptr && ParseFrameList(frames) != ParseFrameList(range->frames)) {
            Usage(std::string(from) + " names the frames " + frames + ", " + option +
                  " the frames " + range->frames +
                  "; name the same frames in both, or once with --frames");
        }
        frames = range->frames;
        from = option;
        name = range->name;
    };
    take(plan.input, "--input");
    take(plan.output, "-o");
    return frames;
}

RunPlan PlanRun(const RenderOptions& options) {
    RunPlan plan;
    if (!options.depth.empty()) plan.depth = ParseDepth(options.depth);
    FrameSpec& spec = plan.spec;
    spec.smart = options.path != "classic";
    if (!options.downsample.empty()) spec.downsample = ParseDownsample(options.downsample);
    if (!options.region.empty()) plan.region = ParseRegion(options.region);
    spec.tiles = options.tiles > 0 ? options.tiles : 1;
    spec.threads = options.threads;
    spec.rate = ParseFrameRate(options.fps);
    if (!spec.smart && (plan.region || spec.tiles > 1)) {
        Usage(std::string(plan.region ? "--region" : "--tiles") +
              " sends smart requests; it cannot be used with --path classic");
    }

    plan.toStdout = options.output == "-";
    plan.output = options.output;
    plan.input = options.input;
    const std::string frames = options.frames.empty() ? FramesInNames(plan) : options.frames;
    plan.sequence = !frames.empty();
    plan.frames = plan.sequence ? ParseFrameList(frames) : std::vector<long>{0};
    const auto noFrames = [](const char* option, const std::string& name, const FramePattern& p) {
        Usage(std::string(option) + " " + Quoted(name) + " holds a frame number (" + p.token() +
              "); name the frames with --frames, e.g. --frames 1-10, or in the name, e.g. " +
              "plate.1-10" + p.token() + ".exr");
    };
    if (!plan.toStdout) {
        plan.outputPattern = FramePattern::Find(plan.output, "-o", plan.sequence);
        // One frame of an animation may go to a still's own name.
        if (plan.sequence && !plan.outputPattern && plan.frames.size() > 1) {
            Usage("-o " + Quoted(plan.output) + " names one file for " +
                  std::to_string(plan.frames.size()) +
                  " frames; it must hold a place for the frame number: #, ####, @@@@, %04d or $F4");
        }
        if (!plan.sequence && plan.outputPattern) noFrames("-o", plan.output, *plan.outputPattern);
    }
    if (!plan.input.empty() && plan.input != "-") {
        plan.inputPattern = FramePattern::Find(plan.input, "--input", plan.sequence);
        if (!plan.sequence && plan.inputPattern)
            noFrames("--input", plan.input, *plan.inputPattern);
    }
    if (!options.encoding.format.empty() && !plan.toStdout) {
        Usage("--format names the format of -o -; a file's extension names its own");
    }
    if (plan.toStdout && options.encoding.format.empty()) {
        Usage("-o - writes to standard output and needs --format, e.g. --format png");
    }
    if (plan.toStdout && options.skipExisting) {
        Usage("--skip-existing looks for the files of -o; -o - writes no files");
    }
    for (const long frame : {plan.frames.front(), plan.frames.back()}) {
        if (!FrameTimeFits(frame, spec.rate)) {
            Usage("frame " + std::to_string(frame) + " at --fps " + options.fps +
                  " lies beyond the host's time range (2^31 ticks either side of 0)");
        }
    }
    plan.encoding = ResolveEncoding(options.encoding, plan.OutputOf(plan.frames.front()));
    plan.provenance = Provenance{std::string("tessel ") + TESSEL_VERSION, options.commandLine};
    if (!options.part.empty() && options.input.empty()) {
        Usage("--part names a part of --input's multi-part file; a solid layer has none");
    }
    plan.parts = PartPlan{options.part, plan.encoding.parts,
                          spec.downsample.x.num != spec.downsample.x.den ||
                              spec.downsample.y.num != spec.downsample.y.den,
                          plan.encoding.format};

    if (!options.inputSpace.empty() && options.input.empty()) {
        Usage(
            "--input-space names the colour space of --input; a solid layer's colour is in the "
            "working space");
    }
    plan.colors = ResolveColors(options);
    plan.keepTypes =
        options.depth.empty() && plan.colors.working.empty() && plan.colors.output.empty();
    if (!plan.colors.output.empty() && options.input.empty() && plan.colors.working.empty()) {
        Usage(
            "--output-space converts from the space the values are in; a solid layer has none "
            "unless --working-space names it");
    }
    if (options.input.empty()) {
        // 8-bit unless --depth says, or float for a working space, whose
        // values (linear light, say) integers would band.
        plan.depth =
            plan.depth.value_or(plan.colors.working.empty() ? PixelDepth::k8 : PixelDepth::kFloat);
        plan.solid = ReadSolidLayer(LayerOptions{options.input, options.size, options.layerColor},
                                    *plan.depth);
    }
    return plan;
}

// Where a layer lies in its frame: how far right and down of the layer's
// first pixel the frame (its display window) starts, at full resolution
// (what points move by) and at the render's downsampling.
struct Placement {
    long long x = 0;
    long long y = 0;
    long long scaledX = 0;
    long long scaledY = 0;
};

Placement PlaceInFrame(const ImageWindows& w, const Downsample& downsample) {
    Placement p;
    p.x = (long long)w.fullX - w.x;
    p.y = (long long)w.fullY - w.y;
    p.scaledX = ScaledPosition(p.x, downsample.x);
    p.scaledY = ScaledPosition(p.y, downsample.y);
    return p;
}

// One rendered frame as it goes to its file: placed in its frame, with the
// layer's other channels, metadata and colour label, in --output-space.
OutputImage FrameOutput(const Layer& layer, RenderedFrame&& rendered, const RunPlan& plan,
                        const Encoding& encoding, Log& log) {
    const Downsample& downsample = plan.spec.downsample;
    const ImageWindows& w = layer.windows;
    const Placement at = PlaceInFrame(w, downsample);
    OutputImage out;
    out.picture = std::move(rendered.picture);
    out.sampleDepth = plan.depth;
    const long long fullX = ScaledPosition(w.fullX, downsample.x);
    const long long fullY = ScaledPosition(w.fullY, downsample.y);
    const LayerSize full = DownsampledSize(w.fullWidth, w.fullHeight, downsample);
    out.windows = ImageWindows{int(fullX - at.scaledX + rendered.rect.left),
                               int(fullY - at.scaledY + rendered.rect.top),
                               out.picture.width(),
                               out.picture.height(),
                               int(fullX),
                               int(fullY),
                               int(full.width),
                               int(full.height)};
    out.metadata = layer.metadata;
    out.layerHasAlpha = layer.hasAlpha;
    out.provenance = plan.provenance;
    out.parts = layer.parts;
    if (!layer.partsLeftOut.empty()) {
        std::string names;
        for (const auto& name : layer.partsLeftOut)
            names += (names.empty() ? "" : ", ") + Quoted(name);
        log.Note("the input's other parts (" + names + ") are left out: " + layer.partsLeftOutWhy);
    }

    if (!layer.extras.empty()) {
        std::string names;
        for (const auto& name : layer.extras.names) names += (names.empty() ? "" : ", ") + name;
        const bool downsampled =
            downsample.x.num != downsample.x.den || downsample.y.num != downsample.y.den;
        if (downsampled) {
            log.Note("--downsample leaves out the channels beyond colour and alpha (" + names +
                     "), which cannot be resampled unchanged");
        } else if (!encoding.extraChannels) {
            log.Note(encoding.format + " files hold no channels beyond colour and alpha; " + names +
                     " are left out");
        } else {
            out.extras = layer.extras.Crop(int(rendered.rect.left), int(rendered.rect.top),
                                           out.picture.width(), out.picture.height());
        }
    }

    const ColorPlan& colors = plan.colors;
    out.colorSpace = layer.space;
    if (!colors.output.empty()) {
        const std::string from =
            colors.spaces->Resolve(layer.space, "the colour space of the render");
        if (!SameColorSpace(from, colors.output)) {
            // The picture as floats, and its colour twice over.
            const double pixels = double(out.picture.width()) * double(out.picture.height());
            CheckMemory(
                pixels * (double(BytesPerPixel(PixelDepth::kFloat)) + 2 * 3 * sizeof(float)),
                "converting the render to " + colors.output);
            out.picture = ConvertDepth(out.picture, PixelDepth::kFloat);
            colors.spaces->Convert(out.picture, from, colors.output);
            DropColorDescriptions(out.metadata);
        }
        out.colorSpace = colors.output;
    }
    if (!out.colorSpace.empty()) {
        const std::string asRead = LabelAsRead(encoding, out.colorSpace);
        const ColorSpaces* spaces = colors.ForNotes();
        if (!asRead.empty() && spaces != nullptr) {
            const std::string note = spaces->LabelNote(out.colorSpace, asRead, encoding.format);
            if (!note.empty()) log.Note(note);
        }
    }
    // The colour space goes into a block of tessel's own (exifLabel); the
    // history is kept where the format keeps one, as oiiotool keeps it.
    if (encoding.exifBreaksFile &&
        std::any_of(out.metadata.begin(), out.metadata.end(), [&](const OIIO::ParamValue& p) {
            const std::string name = p.name().string();
            return IsExif(name) && !EqualsIgnoreCase(name, kHistoryAttribute) &&
                   !(encoding.exifLabel && EqualsIgnoreCase(name, "Exif:ColorSpace"));
        })) {
        log.Note(encoding.format +
                 " files are written without the input's EXIF attributes, "
                 "which OpenImageIO's writer would leave unreadable");
    }
    return out;
}

std::string Milliseconds(const char* what, long long ms) {
    return std::string(what) + " " + std::to_string(ms) + " ms";
}

}  // namespace

World LoadLayer(const LayerOptions& options, std::optional<PixelDepth> depth,
                const Downsample& downsample) {
    if (!options.input.empty()) {
        return ReadLayer(options.input, depth, ColorPlan(), downsample).picture;
    }
    return SolidLayer(ReadSolidLayer(options, depth.value_or(PixelDepth::k8)), downsample);
}

namespace {

// The frames to render: all but those whose output --skip-existing finds.
std::vector<long> FramesToDo(const RunPlan& plan, const RenderOptions& options, Log& log) {
    std::vector<long> todo;
    for (const long frame : plan.frames) {
        const std::string output = plan.OutputOf(frame);
        if (options.skipExisting && IsRegularFile(output)) {
            log.Frame("frame " + std::to_string(frame) + ": " + output + " exists, skipped");
        } else {
            todo.push_back(frame);
        }
    }
    return todo;
}

// Every frame's input is there before any frame is rendered.
void CheckFrameInputs(const RunPlan& plan, const std::vector<long>& todo) {
    if (!plan.inputPattern) return;
    for (const long frame : todo) {
        const std::string name = plan.InputOf(frame);
        const FileCheck found = CheckRegularFile(name);
        if (!found.regular) {
            throw CliError(ExitCode::kInput, "cannot read input " + Quoted(name) + " (frame " +
                                                 std::to_string(frame) + "): " + found.Why());
        }
    }
}

// No frame of the run writes over a file a frame of it reads: such a run
// would read its own render in place of the plate, which is lost. Every
// input is there by now, so comparing the files that stand at the outputs'
// names with them finds every clash, whatever the names' spelling.
void CheckOutputsAreNotInputs(const RunPlan& plan, const std::vector<long>& todo) {
    if (plan.toStdout || plan.input.empty() || plan.input == "-") return;
    struct Read {
        dev_t device;
        ino_t inode;
        long frame;
        bool operator<(const Read& other) const {
            return std::tie(device, inode) < std::tie(other.device, other.inode);
        }
    };
    std::vector<Read> reads;
    for (const long frame : plan.inputPattern ? todo : std::vector<long>{todo.front()}) {
        struct stat file {};
        if (stat(plan.InputOf(frame).c_str(), &file) == 0) {
            reads.push_back(Read{file.st_dev, file.st_ino, frame});
        }
    }
    std::sort(reads.begin(), reads.end());
    for (const long frame : todo) {
        const std::string output = plan.OutputOf(frame);
        struct stat file {};
        // The name itself: a link there is replaced, not what it points to.
        if (lstat(output.c_str(), &file) != 0) continue;
        const Read key{file.st_dev, file.st_ino, 0};
        const auto found = std::lower_bound(reads.begin(), reads.end(), key);
        if (found == reads.end() || key < *found) continue;
        Usage("-o " + Quoted(output) +
              (plan.sequence ? " (frame " + std::to_string(frame) + ")" : std::string()) +
              " is the input " + Quoted(plan.InputOf(found->frame)) +
              (plan.inputPattern ? " of frame " + std::to_string(found->frame) : std::string()) +
              "; a render never writes over its own input: choose another name for -o");
    }
}

// --settings' changes, checked, then --set's and --press's.
std::vector<ControlChange> ChangesToApply(const RenderOptions& options) {
    std::vector<ControlChange> changes = options.changes;
    if (!options.settings.empty()) {
        const SavedLook look = ReadSavedLook(options.settings);
        CheckSavedLook(options.module, look, options.settings);
        changes.insert(changes.begin(), look.changes.begin(), look.changes.end());
    }
    return changes;
}

// The layer of a frame read from its file.
Layer ReadFrameLayer(RunPlan& plan, const std::string& name, Log& log) {
    Layer read = ReadLayer(name, plan.depth, plan.colors, plan.spec.downsample, plan.parts);
    if (read.rounded) {
        log.Note(
            "--depth 16 rounds a 16-bit file's values: the host's 16-bit worlds hold 32769 "
            "levels, so about half the values move by one step; without --depth, 16-bit "
            "files are read into float worlds, which keep every value");
    }
    if (!plan.colors.output.empty() && read.space.empty()) {
        Usage("input " + Quoted(name) +
              " does not say what colour space it is in, so --output-space cannot convert it; "
              "name it with --input-space");
    }
    return read;
}

// The frames of a sequence of inputs all lie in the first one's frame.
void CheckSameFrame(const ImageWindows& first, const ImageWindows& w, const std::string& name,
                    long number) {
    if (w.fullX != first.fullX || w.fullY != first.fullY || w.fullWidth != first.fullWidth ||
        w.fullHeight != first.fullHeight) {
        throw CliError(ExitCode::kInput,
                       "input " + Quoted(name) + " (frame " + std::to_string(number) +
                           ") has a display window of " + std::to_string(w.fullWidth) + "x" +
                           std::to_string(w.fullHeight) + ", not the first frame's " +
                           std::to_string(first.fullWidth) + "x" +
                           std::to_string(first.fullHeight));
    }
}

// The effect loaded for the layer of `frame`, with the changes prepared.
EffectSession StartEffect(const RenderOptions& options, const ImageWindows& frame,
                          const std::vector<ControlChange>& changes) {
    // The layer size the effect sees, and so the default of "Grid Center",
    // is the display window's: an overscan plate renders like the same plate
    // without overscan, and points are given in the frame's pixels.
    host::HostOptions hostOptions;
    hostOptions.layerWidth = frame.fullWidth;
    hostOptions.layerHeight = frame.fullHeight;
    // The host's checks on every render (copies of the layer and the frame)
    // belong in the tests; a user's render reads and writes in place.
    hostOptions.renderChecks = false;
    EffectSession session(options.module, hostOptions);
    session.Prepare(changes);
    return session;
}

// Frame `number` of the layer, with the controls at that frame.
RenderedFrame RenderFrameOf(EffectSession& session, const Layer& layer, RunPlan& plan,
                            const RenderOptions& options, long number, Progress& progress) {
    FrameSpec& spec = plan.spec;
    session.ApplyAt(double(number));
    spec.frame = number;
    // Points and the region are in the frame's pixels; the effect works in
    // those of the layer it is handed.
    const Placement at = PlaceInFrame(layer.windows, spec.downsample);
    spec.region.reset();
    if (plan.region) {
        spec.region = RegionInLayer(
            *plan.region, options.region, at.scaledX, at.scaledY,
            DownsampledSize(layer.picture.width(), layer.picture.height(), spec.downsample));
    }
    const ShiftedPoints shifted(session.host().params(), at.x, at.y, at.scaledX, at.scaledY);
    spec.outputOrigin = shifted.outputOrigin();
    return RenderFrame(session.host(), layer.picture, spec, [&] { progress.Advance(); });
}

// Leaves out the layer's channels beyond colour and alpha where the writer
// would fail on them, or end the process (DPX beyond four channels, IFF):
// said in a note, as for formats that hold no such channels at all. The
// file has alpha or not as the render turns out, so both must be taken.
void DropChannelsTheWriterCannotTake(Layer& layer, const Encoding& encoding, Log& log) {
    if (layer.extras.empty() || !encoding.extraChannels) return;
    std::vector<int> colours;
    if (encoding.channels != ChannelChoice::kRgba) colours.push_back(3);
    if (encoding.alpha && encoding.channels != ChannelChoice::kRgb) colours.push_back(4);
    const PassThroughChannels& extras = layer.extras;
    if (std::all_of(colours.begin(), colours.end(), [&](int count) {
            return TakesChannels(encoding, count, extras.names, extras.types);
        })) {
        return;
    }
    std::string names;
    for (const auto& name : extras.names) names += (names.empty() ? "" : ", ") + name;
    log.Note("the " + encoding.format +
             " writer cannot take this plate's channels beyond colour and alpha; " + names +
             " are left out");
    layer.extras = PassThroughChannels();
}

// Writes a frame to its file, or to standard output, encoded as `encoding`.
void WriteFrame(const OutputImage& out, const Encoding& encoding, const RunPlan& plan,
                const RenderOptions& options, std::optional<AtomicOutput>& file) {
    if (plan.toStdout) {
        SpooledOutput stream(STDOUT_FILENO, "standard output");
        // Writers that choose a variant by the extension see the one
        // --format gave.
        WriteImage(out, encoding, "stdout." + options.encoding.format, "standard output",
                   stream.writer());
        stream.Commit();
        return;
    }
    WriteImage(out, encoding, file->finalPath(), Quoted(file->finalPath()), file->writer());
    file->Commit();
    file.reset();
}

}  // namespace

void RunRender(const RenderOptions& options) {
    // Everything that can be checked without rendering is checked first, so
    // a mistake costs no render time and leaves no file behind.
    RunPlan plan = PlanRun(options);
    Log log(options.verbosity);
    const std::vector<long> todo = FramesToDo(plan, options, log);
    if (todo.empty()) return;
    // A picture is no text: it would garble the terminal.
    if (plan.toStdout && isatty(STDOUT_FILENO) == 1) {
        throw CliError(ExitCode::kOutput,
                       "cannot write standard output: it is a terminal; "
                       "redirect it to a file or a pipe");
    }
    // The look is read before any file is made: a hopeless one costs
    // nothing and leaves nothing behind.
    const std::vector<ControlChange> changes = ChangesToApply(options);
    // The first file's temporary file is made now: a folder that is missing
    // or cannot be written is reported before any rendering.
    std::optional<AtomicOutput> file;
    if (!plan.toStdout) file.emplace(plan.OutputOf(todo.front()));
    CheckFrameInputs(plan, todo);
    CheckOutputsAreNotInputs(plan, todo);

    Clock::time_point started = Clock::now();
    Layer layer;
    if (!options.input.empty()) {
        layer = ReadFrameLayer(plan, plan.InputOf(todo.front()), log);
    } else {
        layer.picture = SolidLayer(*plan.solid, plan.spec.downsample);
        layer.windows = ImageWindows::Frame(layer.picture.width(), layer.picture.height());
        layer.space = plan.colors.working;
    }
    // -1 for a frame whose input was not read for it.
    long long readMilliseconds = options.input.empty() ? -1 : MillisecondsSince(started);
    const ImageWindows frame = layer.windows;
    EffectSession session = StartEffect(options, frame, changes);

    const FrameSpec& spec = plan.spec;
    Progress progress(
        spec.tiles > 1  ? "tiles"
        : plan.sequence ? "frames"
                        : "render",
        int(std::min<long long>((long long)todo.size() * spec.tiles * spec.tiles, 1 << 30)),
        options.verbosity != Verbosity::kQuiet);
    log.Attach(&progress);
    for (std::size_t i = 0; i < todo.size(); ++i) {
        const long number = todo[i];
        if (plan.inputPattern && i > 0) {
            started = Clock::now();
            layer = ReadFrameLayer(plan, plan.InputOf(number), log);
            readMilliseconds = MillisecondsSince(started);
            CheckSameFrame(frame, layer.windows, plan.InputOf(number), number);
        }
        if (plan.sequence && spec.tiles > 1) {
            progress.SetLabel("frame " + std::to_string(number) + ", tiles");
        }
        if (!plan.toStdout && !file) file.emplace(plan.OutputOf(number));

        // What the options leave open, the frame's input decides; and the
        // writer is asked whether it takes the channels it will get before
        // any pixel is rendered.
        std::string unkept;
        const Encoding encoding = KeepPlate(plan.encoding, layer.plate, plan.keepTypes, unkept);
        if (!unkept.empty()) log.Note(unkept);
        DropChannelsTheWriterCannotTake(layer, encoding, log);

        started = Clock::now();
        RenderedFrame rendered = RenderFrameOf(session, layer, plan, options, number, progress);
        const long long renderMilliseconds = MillisecondsSince(started);
        // The layer's pixels are not needed for writing the last frame.
        if (i + 1 == todo.size()) layer.picture = World();

        const OutputImage out = FrameOutput(layer, std::move(rendered), plan, encoding, log);
        started = Clock::now();
        WriteFrame(out, encoding, plan, options, file);
        const long long writeMilliseconds = MillisecondsSince(started);
        log.Frame("frame " + std::to_string(number) + ": " +
                  (plan.toStdout ? std::string("standard output") : plan.OutputOf(number)) + " (" +
                  (readMilliseconds >= 0 ? Milliseconds("read", readMilliseconds) + ", " : "") +
                  Milliseconds("render", renderMilliseconds) + ", " +
                  Milliseconds("write", writeMilliseconds) + ")");
        // A layer read once for the run is not read again.
        if (!plan.inputPattern) readMilliseconds = -1;
    }
}

}  // namespace vexa::cli
