// tessel-raw: renders through the effect module with the stand-in host and
// writes each rendered world as a TESSEL-RAW file (see raw_image.h). It needs
// no image library, so it is the command on Windows, where the full `tessel`
// cannot be built; on Linux it renders the same frames for comparison.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "driver.h"
#include "frame_set.h"
#include "raw_image.h"

namespace fs = std::filesystem;
using namespace vexa::host;
using namespace vexa::host::driver;

namespace {

// Exit codes: 0 for success, 1 when loading, rendering, reading or writing fails, 2 when the
// command line itself is wrong. The Run functions return 0 or 1; a wrong command line is thrown as
// UsageError and becomes 2 in main.
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// Kept by hand beside the option loops in RunInfo, RunFrames and RunRender, so an option added
// there must be added here too. TESSEL_MODULE_FILE_NAME has to expand to a string literal, because
// it is joined to its neighbours at compile time.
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
    "        file) with the controls given, e.g. --set \"Grid Geometry=Hex\".\n"
    "The module defaults to " TESSEL_MODULE_FILE_NAME " beside this program.\n";

// Not derived from std::exception, so only main's own handler for it catches it, the one that
// prints the usage text and returns kExitUsage.
struct UsageError {
    std::string message;
};

// The folder this program was started from, for the default module.
fs::path ProgramFolder() {
#if defined(_WIN32)
    std::wstring buffer(32768, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    // A path that does not fit is cut short and reported as the full buffer size, so n >= size
    // means truncated and 0 means failed. Both fall back to the current folder.
    if (n == 0 || n >= buffer.size()) return fs::current_path();
    // Drops the unused zero characters, which would otherwise become part of the path.
    buffer.resize(n);
    return fs::path(buffer).parent_path();
#else
    std::error_code ec;
    // The error_code form reports a missing or unreadable link through ec instead of throwing,
    // which lets the next line fall back to the current folder.
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::current_path() : self.parent_path();
#endif
}

// A forward-only cursor over the arguments after the program name. main takes the command from it,
// then hands the same object to a Run function, which reads on from there.
class Args {
public:
    Args(int argc, char** argv) : items_(argv + 1, argv + argc) {}

    bool Done() const { return next_ >= items_.size(); }
    // Has no bounds check: call it only after Done() has returned false.
    std::string Take() { return items_[next_++]; }
    // Takes the next argument whatever it looks like, so "--out --list" makes "--list" the value
    // of --out.
    std::string Value(const std::string& option) {
        if (Done()) throw UsageError{option + " needs a value"};
        return Take();
    }

private:
    std::vector<std::string> items_;
    std::size_t next_ = 0;
};

long Number(const std::string& option, const std::string& text, long low, long high) {
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // The whole text must be consumed: "12x" stops at 'x' and is refused, as is "abc", where
    // nothing is converted. Empty text needs its own test because it ends at once with the value
    // 0. A number too large for long comes back as the largest long, which is above every limit
    // passed in this program.
    if (text.empty() || end == nullptr || *end != '\0' || value < low || value > high) {
        throw UsageError{option + " wants a whole number from " + std::to_string(low) + " to " +
                         std::to_string(high) + ", not \"" + text + "\""};
    }
    return value;
}

// Writes the bytes unchanged; "wb" keeps "\n" from becoming "\r\n" on Windows. `error` is set only
// when the result is false.
bool WriteText(const std::string& path, const std::string& text, std::string* error) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        *error = "cannot create " + path;
        return false;
    }
    const bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // fclose stands first so the file is closed even after a short write. Its result counts too,
    // since buffered bytes may reach the disk only then. The incomplete file is then removed.
    if (std::fclose(file) != 0 || !ok) {
        std::remove(path.c_str());
        *error = "cannot write " + path;
        return false;
    }
    return true;
}

// An empty `module` means --module was not given. Load must come before Start.
void LoadModule(Host& host, const std::string& module) {
    host.Load(module.empty() ? (ProgramFolder() / TESSEL_MODULE_FILE_NAME).string() : module);
    host.Start();
}

int RunInfo(Args& args) {
    std::string module, out;
    // All options are read before the module is loaded, so a mistyped one is reported without
    // touching it. A repeated option keeps its last value.
    while (!args.Done()) {
        const std::string option = args.Take();
        if (option == "--module") module = args.Value(option);
        else if (option == "--out") out = args.Value(option);
        else throw UsageError{"unknown option " + option};
    }
    Host host;
    LoadModule(host, module);
    const std::string text = DescribeEffect(host);
    if (out.empty()) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        return 0;
    }
    std::string error;
    if (!WriteText(out, text, &error)) {
        std::fprintf(stderr, "tessel-raw: %s\n", error.c_str());
        return kExitFailure;
    }
    return 0;
}

// Checks names and options first, then writes info.txt, the frames and finally frames.txt. The
// first failure ends the run and leaves the files already written in place.
int RunFrames(Args& args) {
    std::string module, out;
    std::vector<std::string> only;
    bool list = false;
    while (!args.Done()) {
        const std::string option = args.Take();
        if (option == "--module") module = args.Value(option);
        else if (option == "--out") out = args.Value(option);
        else if (option == "--only") only.push_back(args.Value(option));
        else if (option == "--list") list = true;
        else throw UsageError{"unknown option " + option};
    }
    // Holds pointers into the list FixedFrames() returns, so that list must outlive this vector.
    // Frames keep the list's order, not that of the --only options, and a name given twice is
    // still rendered once.
    std::vector<const FrameDef*> chosen;
    for (const FrameDef& frame : FixedFrames()) {
        bool wanted = only.empty();
        for (const std::string& name : only) wanted = wanted || name == frame.name;
        if (wanted) chosen.push_back(&frame);
    }
    // A second pass catches names that matched nothing, which the loop above would silently skip.
    // It runs before --list is handled, so a wrong name is refused there as well.
    for (const std::string& name : only) {
        bool known = false;
        for (const FrameDef& frame : FixedFrames()) known = known || name == frame.name;
        if (!known) throw UsageError{"no frame called " + name + " (see --list)"};
    }
    // Listing comes before the --out check and the module load because it needs neither.
    if (list) {
        for (const FrameDef* frame : chosen) std::printf("%s\n", frame->name);
        return 0;
    }
    if (out.empty()) throw UsageError{"frames needs --out DIR"};

    std::error_code ec;
    // A folder that already exists is not an error here.
    fs::create_directories(out, ec);
    if (ec) {
        std::fprintf(stderr, "tessel-raw: cannot create %s: %s\n", out.c_str(), ec.message().c_str());
        return kExitFailure;
    }
    Host host;
    LoadModule(host, module);
    std::string error;
    if (!WriteText((fs::path(out) / "info.txt").string(), DescribeEffect(host), &error)) {
        std::fprintf(stderr, "tessel-raw: %s\n", error.c_str());
        return kExitFailure;
    }
    std::string manifest;
    for (const FrameDef* frame : chosen) {
        const RenderOutcome outcome = RenderFrame(host, *frame);
        const std::string failure = RenderFailure(outcome);
        if (!failure.empty()) {
            std::fprintf(stderr, "tessel-raw: frame %s: %s\n", frame->name, failure.c_str());
            return kExitFailure;
        }
        const std::string file = (fs::path(out) / (std::string(frame->name) + ".raw")).string();
        if (!WriteRawImage(file, outcome.image, &error)) {
            std::fprintf(stderr, "tessel-raw: %s\n", error.c_str());
            return kExitFailure;
        }
        // Built only after the frame's file is written, so the manifest never names a frame that
        // failed. The size is that of the rendered image, not the one in the frame's definition.
        const std::string line = std::string(frame->name) + " " +
                                 std::to_string(outcome.image.width()) + "x" +
                                 std::to_string(outcome.image.height()) + " " +
                                 DepthName(frame->depth) + " " + RenderPathName(frame->path) + "\n";
        manifest += line;
        std::fputs(line.c_str(), stdout);
    }
    // Written last: a frames.txt from this run means every chosen frame was rendered and saved.
    if (!WriteText((fs::path(out) / "frames.txt").string(), manifest, &error)) {
        std::fprintf(stderr, "tessel-raw: %s\n", error.c_str());
        return kExitFailure;
    }
    return 0;
}

int RunRender(Args& args) {
    std::string module, out, layer_file;
    // These values hold for any option not given: 8 bits, the smart path, 640 by 360 and no
    // controls set.
    FrameDef frame{"render", PixelDepth::k8, RenderPath::kSmart, 640, 360, {}};
    while (!args.Done()) {
        const std::string option = args.Take();
        if (option == "--module") {
            module = args.Value(option);
        } else if (option == "--out") {
            out = args.Value(option);
        } else if (option == "--layer") {
            layer_file = args.Value(option);
        } else if (option == "--width") {
            frame.width = Number(option, args.Value(option), 1, 16384);
        } else if (option == "--height") {
            frame.height = Number(option, args.Value(option), 1, 16384);
        } else if (option == "--depth") {
            // Number refuses values outside 8 to 32, such as 4, with its range message; values
            // between the allowed depths, such as 12, reach the last branch below.
            const long bits = Number(option, args.Value(option), 8, 32);
            if (bits == 8) frame.depth = PixelDepth::k8;
            else if (bits == 16) frame.depth = PixelDepth::k16;
            else if (bits == 32) frame.depth = PixelDepth::kFloat;
            else throw UsageError{"--depth is 8, 16 or 32"};
        } else if (option == "--path") {
            const std::string path = args.Value(option);
            if (path == "classic") frame.path = RenderPath::kClassic;
            else if (path == "smart") frame.path = RenderPath::kSmart;
            else throw UsageError{"--path is classic or smart"};
        } else if (option == "--bands") {
            frame.bands = static_cast<int>(Number(option, args.Value(option), 1, 256));
        } else if (option == "--downsample") {
            // The scale is 1/N: "--downsample 4" gives 1 over 4, and 1 means full resolution.
            frame.downsample = PF_RationalScale{1, static_cast<A_u_long>(
                                                      Number(option, args.Value(option), 1, 16))};
        } else if (option == "--set") {
            const std::string setting = args.Value(option);
            // Splits at the first '=', so a value may contain more of them: "A=B=C" sets "A" to
            // "B=C". An empty name is refused, while an empty value is passed on. Repeated --set
            // options add up in the order given.
            const auto equals = setting.find('=');
            if (equals == std::string::npos || equals == 0) {
                throw UsageError{"--set wants \"Control=value\", not \"" + setting + "\""};
            }
            frame.controls.emplace_back(setting.substr(0, equals), setting.substr(equals + 1));
        } else {
            throw UsageError{"unknown option " + option};
        }
    }
    if (out.empty()) throw UsageError{"render needs --out FILE"};

    World layer;
    std::string error;
    // With --layer, the file's size and depth are used and --width, --height and --depth have no
    // effect. Without it, the test layer is made only now, after all options are read, so their
    // order does not matter.
    if (!layer_file.empty()) {
        if (!ReadRawImage(layer_file, &layer, &error)) {
            std::fprintf(stderr, "tessel-raw: %s\n", error.c_str());
            return kExitFailure;
        }
    } else {
        layer = MakeTestLayer(frame.width, frame.height, frame.depth);
    }
    Host host;
    LoadModule(host, module);
    // Control names and values from --set are first checked here, against the loaded module's
    // controls.
    const RenderOutcome outcome = RenderFrameOn(host, frame, layer);
    const std::string failure = RenderFailure(outcome);
    // Tested before writing, so a failed render does not touch the file named by --out.
    if (!failure.empty()) {
        std::fprintf(stderr, "tessel-raw: %s\n", failure.c_str());
        return kExitFailure;
    }
    if (!WriteRawImage(out, outcome.image, &error)) {
        std::fprintf(stderr, "tessel-raw: %s\n", error.c_str());
        return kExitFailure;
    }
    // The depth comes from the layer, because frame.depth still holds the option's value or the
    // default when --layer was used.
    std::printf("%s %dx%d %s %s\n", out.c_str(), static_cast<int>(outcome.image.width()),
                static_cast<int>(outcome.image.height()), DepthName(layer.depth()),
                RenderPathName(frame.path));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
#if defined(_WIN32)
    // The same bytes as on Linux: no "\r\n" for "\n" on the way out.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    Args args(argc, argv);
    try {
        // Running with no command is an error, with the usage text on stderr and exit code 2;
        // asking for help prints the same text to stdout and returns 0.
        if (args.Done()) throw UsageError{"no command given"};
        const std::string command = args.Take();
        if (command == "info") return RunInfo(args);
        if (command == "frames") return RunFrames(args);
        if (command == "render") return RunRender(args);
        if (command == "--help" || command == "-h" || command == "help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        throw UsageError{"unknown command " + command};
    } catch (const UsageError& usage) {
        std::fprintf(stderr, "tessel-raw: %s\n\n%s", usage.message.c_str(), kUsage);
        return kExitUsage;
    } catch (const std::exception& e) {
        // Prints no usage text, since the command line was understood and the failure came later.
        std::fprintf(stderr, "tessel-raw: %s\n", e.what());
        return kExitFailure;
    }
}
