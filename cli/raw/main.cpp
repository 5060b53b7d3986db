// tessel-raw: renders through the effect module with the stand-in host and
// writes each rendered world as a TESSEL-RAW file (see raw_image.h). It needs
// no image library, so it is the command on Windows, where the full `tessel`
// cannot be built; on Linux it renders the same frames for comparison.
// Controls, the module search and the exit codes are tessel's own.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include "cli_error.h"
#include "driver.h"
#include "effect_session.h"
#include "frame_set.h"
#include "notes.h"
#include "program_location.h"
#include "raw_image.h"
#include "text.h"

namespace fs = std::filesystem;
using namespace vexa;
using namespace vexa::cli;
using namespace vexa::cli::raw;

namespace {

// TESSEL_MODULE_FILE_NAME has to be a string literal, because the compiler joins it to its
// neighbours here. Help prints this text to stdout with exit code 0; a UsageError prints it to
// stderr after the message.
constexpr char kUsage[] =
    "usage:\n"
    "  tessel-raw info   [--module FILE] [--out FILE]\n"
    "  tessel-raw frames --out DIR [--module FILE] [--only NAME]... | --list\n"
    "  tessel-raw render --out FILE [--module FILE] [--layer FILE]\n"
    "                    [--width N] [--height N] [--depth 8|16|32]\n"
    "                    [--path classic|smart] [--bands N] [--downsample N]\n"
    "                    [--set \"Control=value\"]...\n"
    "\n"
    "info    prints the module's registration, version, flags and About text.\n"
    "frames  renders the fixed comparison frames into DIR, one NAME.raw each,\n"
    "        lists them in DIR/frames.txt and writes the info to DIR/info.txt.\n"
    "render  renders one frame of the test layer (or --layer, a TESSEL-RAW\n"
    "        file) with the controls given, e.g. --set \"Grid Geometry=Hex\";\n"
    "        values are written as for tessel's --set.\n"
    "The module defaults to " TESSEL_MODULE_FILE_NAME
    " beside this program, else\n"
    "in ../lib/vexa-tessel/ from it.\n";

// A command line that does not parse: reported with the usage text.
struct UsageError {
    std::string message;
};

// A cursor over the arguments. main takes the command word first, and the Run functions then read
// the rest from the same object, so each argument is consumed once.
class Args {
public:
    Args(int argc, char** argv) : items_(argv + 1, argv + argc) {}

    bool Done() const { return next_ >= items_.size(); }
    // Does not check for the end, so callers test Done() first.
    std::string Take() { return items_[next_++]; }
    // Takes whatever comes next, even text that looks like an option, so "--out --module" makes
    // --module the output name.
    std::string Value(const std::string& option) {
        if (Done()) throw UsageError{option + " needs a value"};
        return Take();
    }

private:
    std::vector<std::string> items_;
    std::size_t next_ = 0;
};

// Both bounds are included. The range is checked before the cast, so the conversion to long, 32
// bits wide on Windows, cannot change the value.
long Number(const std::string& option, const std::string& text, long low, long high) {
    const auto value = ParseInteger(text);
    if (!value || *value < low || *value > high) {
        throw UsageError{option + " wants a whole number from " + std::to_string(low) + " to " +
                         std::to_string(high) + ", not " + Quoted(text)};
    }
    return static_cast<long>(*value);
}

void WriteText(const std::string& path, const std::string& text) {
    // Binary mode keeps "\n" as one byte on Windows, so the text files match across platforms.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) throw CliError(ExitCode::kOutput, "cannot create " + Quoted(path));
    const bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // fclose stands first so that it runs even when the write failed, and its result counts
    // because buffered bytes may only be written out then. A partial file is removed before the
    // error is thrown.
    if (std::fclose(file) != 0 || !ok) {
        std::remove(path.c_str());
        throw CliError(ExitCode::kOutput, "cannot write " + Quoted(path));
    }
}

void WriteRaw(const std::string& path, const host::World& world) {
    std::string error;
    if (!WriteRawImage(path, world, &error)) throw CliError(ExitCode::kOutput, error);
}

// Called before an image is written, so a failed render leaves no new image file. The prefix in
// `what` names the frame in a batch, for example "frame square-none-8-classic: ".
void CheckRendered(const host::RenderOutcome& outcome, const std::string& what) {
    const std::string failure = RenderFailure(outcome);
    if (!failure.empty()) throw CliError(ExitCode::kRender, what + failure);
}

// All options are read before the module is loaded, so a bad option is reported without loading
// it. An option given twice keeps its last value.
int RunInfo(Args& args) {
    std::string module = DefaultModulePath(), out;
    while (!args.Done()) {
        const std::string option = args.Take();
        if (option == "--module")
            module = args.Value(option);
        else if (option == "--out")
            out = args.Value(option);
        else
            throw UsageError{"unknown option " + option};
    }
    EffectSession session(module, host::HostOptions{});
    const std::string text = DescribeEffect(session.host());
    if (out.empty()) {
        std::fwrite(text.data(), 1, text.size(), stdout);
    } else {
        WriteText(out, text);
    }
    return 0;
}

// Works in a fixed order: parse, choose frames, reject unknown names, answer --list, then load,
// render and write. Mistakes in option names and frame names therefore show up before the first
// file is created.
int RunFrames(Args& args) {
    std::string module = DefaultModulePath(), out;
    std::vector<std::string> only;
    bool list = false;
    while (!args.Done()) {
        const std::string option = args.Take();
        if (option == "--module")
            module = args.Value(option);
        else if (option == "--out")
            out = args.Value(option);
        else if (option == "--only")
            only.push_back(args.Value(option));
        else if (option == "--list")
            list = true;
        else
            throw UsageError{"unknown option " + option};
    }
    // Walking the table rather than the --only list keeps the table's order and renders a name
    // given twice just once. The pointers stay valid because FixedFrames returns a static vector.
    std::vector<const FrameDef*> chosen;
    for (const FrameDef& frame : FixedFrames()) {
        bool wanted = only.empty();
        for (const std::string& name : only) wanted = wanted || name == frame.name;
        if (wanted) chosen.push_back(&frame);
    }
    // A misspelt name would otherwise match nothing and silently shrink the set.
    for (const std::string& name : only) {
        bool known = false;
        for (const FrameDef& frame : FixedFrames()) known = known || name == frame.name;
        if (!known) throw UsageError{"no frame called " + name + " (see --list)"};
    }
    // Listing needs neither --out nor a loaded module, and it respects --only.
    if (list) {
        for (const FrameDef* frame : chosen) std::printf("%s\n", frame->name);
        return 0;
    }
    if (out.empty()) throw UsageError{"frames needs --out DIR"};

    {
        // The registration and About text go beside the frames, so the two
        // platforms' runs can be compared on those too.
        EffectSession session(module, host::HostOptions{});
        // The session above comes first, so a module that fails to load leaves no new directory
        // behind. A directory that already exists is not an error here.
        std::error_code ec;
        fs::create_directories(out, ec);
        if (ec) {
            throw CliError(ExitCode::kOutput, "cannot create " + Quoted(out) + ": " + ec.message());
        }
        WriteText((fs::path(out) / "info.txt").string(), DescribeEffect(session.host()));
    }
    // Written to disk after the loop, so this run produces frames.txt only once every chosen frame
    // has been rendered, checked and saved. A failure throws out of the loop and leaves the frames
    // already saved in place.
    std::string manifest;
    for (const FrameDef* frame : chosen) {
        // Each frame gets its own session inside RenderFrameOn, instead of inheriting the controls
        // set for the one before.
        const host::RenderOutcome outcome = RenderFrame(module, *frame);
        CheckRendered(outcome, "frame " + std::string(frame->name) + ": ");
        WriteRaw((fs::path(out) / (std::string(frame->name) + ".raw")).string(), outcome.image);
        const std::string line =
            std::string(frame->name) + " " + std::to_string(outcome.image.width()) + "x" +
            std::to_string(outcome.image.height()) + " " + host::DepthName(frame->depth) + " " +
            RenderPathName(frame->path) + "\n";
        manifest += line;
        std::fputs(line.c_str(), stdout);
    }
    WriteText((fs::path(out) / "frames.txt").string(), manifest);
    return 0;
}

int RunRender(Args& args) {
    std::string module = DefaultModulePath(), out, layerFile;
    // The rest of FrameDef keeps its defaults: full resolution and one band. Controls start empty,
    // so unlike the fixed frames this one gets none of the shared fills.
    FrameDef frame{"render", host::PixelDepth::k8, RenderPath::kSmart, 640, 360, {}};
    while (!args.Done()) {
        const std::string option = args.Take();
        if (option == "--module") {
            module = args.Value(option);
        } else if (option == "--out") {
            out = args.Value(option);
        } else if (option == "--layer") {
            layerFile = args.Value(option);
        } else if (option == "--width") {
            frame.width = Number(option, args.Value(option), 1, 16384);
        } else if (option == "--height") {
            frame.height = Number(option, args.Value(option), 1, 16384);
        } else if (option == "--depth") {
            const auto depth = host::ParseDepth(args.Value(option));
            if (!depth) throw UsageError{"--depth is 8, 16 or 32"};
            frame.depth = *depth;
        } else if (option == "--path") {
            const std::string path = args.Value(option);
            if (path == "classic")
                frame.path = RenderPath::kClassic;
            else if (path == "smart")
                frame.path = RenderPath::kSmart;
            else
                throw UsageError{"--path is classic or smart"};
        } else if (option == "--bands") {
            frame.bands = static_cast<int>(Number(option, args.Value(option), 1, 256));
        } else if (option == "--downsample") {
            // The ratio is 1/N, so 2 means half size, and RenderFrameOn uses it for both axes. The
            // lower limit of 1 keeps the denominator from being zero.
            frame.downsample = PF_RationalScale{
                1, static_cast<A_u_long>(Number(option, args.Value(option), 1, 16))};
        } else if (option == "--set") {
            const ControlChange change = ParseSetOption(args.Value(option));
            frame.controls.emplace_back(change.name, change.value);
        } else {
            throw UsageError{"unknown option " + option};
        }
    }
    if (out.empty()) throw UsageError{"render needs --out FILE"};

    host::World layer;
    // A layer file brings its own size and depth, so --width, --height and --depth do not affect
    // the render when --layer is given.
    if (!layerFile.empty()) {
        std::string error;
        if (!ReadRawImage(layerFile, &layer, &error)) throw CliError(ExitCode::kInput, error);
    } else {
        layer = MakeTestLayer(frame.width, frame.height, frame.depth);
    }
    const host::RenderOutcome outcome = RenderFrameOn(module, frame, layer);
    CheckRendered(outcome, "");
    WriteRaw(out, outcome.image);
    // The depth is read from the layer, as frame.depth can differ when a file was loaded. The
    // casts match %d whatever the width of A_long.
    std::printf("%s %dx%d %s %s\n", out.c_str(), static_cast<int>(outcome.image.width()),
                static_cast<int>(outcome.image.height()), host::DepthName(layer.depth()),
                RenderPathName(frame.path));
    return 0;
}

int Report(ExitCode code, const std::string& message) {
    std::fprintf(stderr, "tessel-raw: %s\n", message.c_str());
    return static_cast<int>(code);
}

}  // namespace

int main(int argc, char** argv) {
    // Found before anything else can move the working directory.
    ProgramFolder();
#if defined(_WIN32)
    // The same bytes as on Linux: no "\r\n" for "\n" on the way out.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    // Notes go to stderr, which keeps them out of the results on stdout.
    SetNoteOutput(&std::cerr, "tessel-raw");
    Args args(argc, argv);
    try {
        if (args.Done()) throw UsageError{"no command given"};
        const std::string command = args.Take();
        if (command == "info") return RunInfo(args);
        if (command == "frames") return RunFrames(args);
        if (command == "render") return RunRender(args);
        // Recognised only in place of a command; where a command expects an option, --help is an
        // unknown one.
        if (command == "--help" || command == "-h" || command == "help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        throw UsageError{"unknown command " + command};
    } catch (const UsageError& usage) {
        std::fprintf(stderr, "tessel-raw: %s\n\n%s", usage.message.c_str(), kUsage);
        return static_cast<int>(ExitCode::kUsage);
    } catch (const CliError& e) {
        return Report(e.code(), e.what());
    } catch (const host::HostError& e) {
        return Report(ExitCode::kModule, e.what());
    } catch (const std::bad_alloc&) {
        return Report(ExitCode::kTooLarge, "out of memory");
    } catch (const std::exception& e) {
        // std::bad_alloc derives from std::exception, so this general handler has to stay after
        // the one for it.
        return Report(ExitCode::kRender, std::string("unexpected failure: ") + e.what());
    }
}
