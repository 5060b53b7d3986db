#include "gallery.h"

#include <OpenImageIO/imagebuf.h>
#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

#include "atomic_output.h"
#include "cli_error.h"
#include "control_values.h"
#include "effect_session.h"
#include "frame_sequence.h"
#include "image_files.h"
#include "landscape_layer.h"
#include "option_syntax.h"
#include "program_location.h"
#include "progress.h"
#include "provenance.h"
#include "render_command.h"
#include "size_limits.h"
#include "text.h"

namespace vexa::cli {
namespace {

namespace fs = std::filesystem;

constexpr const char* kGeometries[] = {"Square", "Diamond", "Triangle", "Hex"};
constexpr const char* kAnchors[] = {"Vertex", "Face"};

struct RotationGap {
    const char* rotation;  // degrees
    const char* gap;       // pixels
};
constexpr RotationGap kRotationGaps[] = {{"0", "0"}, {"30", "0"}, {"0", "6"}, {"45", "12"}};

// Colours that tell the fills apart from each other and from the layer.
constexpr const char* kColor1 = "#f2c14e";
constexpr const char* kColor2 = "#2d4a6b";
constexpr const char* kColor3 = "#c8553d";
constexpr const char* kCellSize = "48";

// The loops: 48 frames at 25 frames per second, which a GIF's delay of
// hundredths of a second holds exactly (4 each), at half size.
constexpr int kLoopFrames = 48;
constexpr int kLoopFps = 25;
constexpr const char* kLoopDownsample = "1/2";

// The space the layer file's values are in, which the working-space pair
// converts back to for the PNG.
constexpr const char* kLayerSpace = "sRGB";

using Settings = std::vector<std::pair<std::string, std::string>>;

// "Soft Light" -> "soft-light"
std::string Slug(std::string_view text) {
    std::string slug;
    for (const char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            slug += c;
        } else if (c >= 'A' && c <= 'Z') {
            slug += char(c - 'A' + 'a');
        } else if (!slug.empty() && slug.back() != '-') {
            slug += '-';
        }
    }
    while (!slug.empty() && slug.back() == '-') slug.pop_back();
    return slug;
}

std::string HtmlEscape(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// One word of a POSIX shell command: bare when nothing in it means
// anything to the shell, else in double quotes (easier to read and edit
// than single quotes) when nothing in it means anything there either.
std::string ShellWord(std::string_view word) {
    const auto bare = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("_./:=@%+,-").find(c) != std::string_view::npos;
    };
    if (!word.empty() && std::all_of(word.begin(), word.end(), bare)) return std::string(word);
    if (word.find_first_of("\"$`\\!") == std::string_view::npos)
        return "\"" + std::string(word) + "\"";
    std::string quoted = "'";
    for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// `"FOLDER:$PATH"`, the value of a PATH with `folder` first, in double
// quotes, which keep $PATH for the shell to expand and the folder as it is.
std::string PathPrepended(std::string_view folder) {
    std::string quoted = "\"";
    for (const char c : folder) {
        if (std::string_view("\"$`\\").find(c) != std::string_view::npos) quoted += '\\';
        quoted += c;
    }
    return quoted + ":$PATH\"";
}

// The "Blend Mode" choices, separators left out, from the registered popup
// so that the gallery always shows what the module offers.
std::vector<std::pair<int, std::string>> BlendChoices(EffectSession& session) {
    const int position = session.FindControl("Blend Mode");
    const auto choices = host::PopupChoices(session.host().params().At(position).def);
    std::vector<std::pair<int, std::string>> list;
    for (std::size_t i = 0; i < choices.size(); ++i) {
        if (!host::IsSeparatorChoice(choices[i])) list.emplace_back(int(i) + 1, choices[i]);
    }
    return list;
}

// The fill colours and size; "Color 3" only where it shows, so no command
// draws a note about a hidden control.
Settings Fills(std::string_view geometry) {
    Settings fills = {{"Color 1", kColor1}, {"Color 2", kColor2}};
    if (geometry == "Hex") fills.emplace_back("Color 3", kColor3);
    fills.emplace_back("Cell Size", kCellSize);
    return fills;
}

// "#f2c14e" as the colour control holds the same colour in linear light:
// each channel through the sRGB curve to light, rounded to the control's
// 8 bits. Fill colours are values in the working space, so this is the
// colour a linear render must be given to show the sRGB one.
std::string LinearLightHex(std::string_view srgb) {
    std::string hex = "#";
    for (int c = 0; c < 3; ++c) {
        const double v =
            double(std::stoi(std::string(srgb.substr(1 + 2 * std::size_t(c), 2)), nullptr, 16)) /
            255.0;
        // The sRGB transfer function, inverted: a line near black, a 2.4 power above.
        const double light = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        char byte[3];
        std::snprintf(byte, sizeof byte, "%02x", int(std::lround(light * 255.0)));
        hex += byte;
    }
    return hex;
}

// The fills with their colours in linear light.
Settings InLinearLight(Settings fills) {
    for (auto& [name, value] : fills) {
        if (name.rfind("Color ", 0) == 0) value = LinearLightHex(value);
    }
    return fills;
}

Settings Joined(Settings a, const Settings& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<std::string> RenderArgs(const GalleryEntry& e) {
    // File names as tessel reads them: a '#' there would be a frame place.
    std::vector<std::string> args = {
        "tessel", "render", "--input", EscapedName(kGalleryLayerFile),
        "-o",     e.frames > 0 ? FramePatternOf(e) : EscapedName(e.file)};
    if (e.depth != 8) args.insert(args.end(), {"--depth", std::to_string(e.depth)});
    if (!e.downsample.empty()) args.insert(args.end(), {"--downsample", e.downsample});
    if (!e.workingSpace.empty()) {
        args.insert(args.end(), {"--working-space", e.workingSpace, "--output-space", kLayerSpace});
    }
    if (e.frames > 0) {
        args.insert(args.end(), {"--frames", "0-" + std::to_string(e.frames - 1), "--fps",
                                 std::to_string(e.fps)});
    }
    for (const auto& [name, value] : e.settings)
        args.insert(args.end(), {"--set", name + "=" + value});
    return args;
}

std::vector<std::string> ShellWords(const std::vector<std::string>& args) {
    std::vector<std::string> words;
    for (const auto& arg : args) words.push_back(ShellWord(arg));
    return words;
}

std::string JoinedWords(const std::vector<std::string>& words) {
    std::string line;
    for (const auto& word : words) line += (line.empty() ? "" : " ") + word;
    return line;
}

// The frames of an animation joined into its GIF, as the oiiotool line of
// GalleryCommands does it: the same reader, the same writer, the same
// attributes, so the bytes are the same.
void JoinFrames(const GalleryEntry& entry, const fs::path& folder) {
    const FramePattern pattern = *FramePattern::Find(FramePatternOf(entry), "-o", true);
    const std::string path = (folder / entry.file).string();
    const auto fail = [&](const std::string& why) {
        throw CliError(ExitCode::kOutput, "cannot write " + Quoted(path) + ": " + why);
    };
    std::vector<OIIO::ImageBuf> frames;
    for (long frame = 0; frame < entry.frames; ++frame) {
        frames.emplace_back((folder / pattern.NameOf(frame)).string());
        if (!frames.back().read(0, 0, true, OIIO::TypeDesc::UINT8)) {
            fail("cannot read frame " + std::to_string(frame) + ": " + frames.back().geterror());
        }
    }
    std::vector<OIIO::ImageSpec> specs;
    for (const auto& frame : frames) {
        specs.push_back(frame.spec());
        const int rate[2] = {entry.fps, 1};
        specs.back().attribute("FramesPerSecond", OIIO::TypeRational, rate);
    }
    AtomicOutput file(path);
    auto output = OIIO::ImageOutput::create(path);
    if (!output) fail("no GIF writer");
    output->set_ioproxy(&file.writer());
    bool ok = output->open(path, int(specs.size()), specs.data());
    for (std::size_t i = 0; ok && i < frames.size(); ++i) {
        if (i > 0) ok = output->open(path, specs[i], OIIO::ImageOutput::AppendSubimage);
        ok = ok && frames[i].write(output.get());
    }
    ok = output->close() && ok;
    if (const int error = file.writer().Finish()) fail(std::strerror(error));
    if (!ok) fail(output->geterror());
    file.Commit();
}

void WriteText(const std::string& path, const std::string& text) {
    AtomicOutput file(path);
    file.writer().write(text.data(), text.size());
    file.Commit();
}

// The page's look: a grid that fills the window, dark like a viewer, a
// checkerboard behind transparent pixels.
constexpr const char* kStyle = R"CSS(
:root { color-scheme: dark; --gap: 1.25rem; }
* { box-sizing: border-box; }
body { margin: 0; padding: 1.5rem clamp(1rem, 3vw, 3rem); background: #1b1d21; color: #e8e6e3;
  font: 15px/1.5 system-ui, sans-serif; }
h1 { margin: 0 0 .25rem; font-size: 1.8rem; }
h2 { margin: 2.5rem 0 .25rem; font-size: 1.3rem; }
a { color: #f2c14e; }
.lead, .summary { margin: 0 0 1rem; color: #b9b6b0; max-width: 60rem; }
.toc ol { margin: .5rem 0 0; padding-left: 1.4rem; columns: 2 18rem; }
.grid { display: grid; gap: var(--gap); grid-template-columns: repeat(auto-fill, minmax(min(100%, 300px), 1fr)); }
figure { margin: 0; background: #24272c; border-radius: 6px; overflow: hidden; }
figure img { display: block; width: 100%; height: auto; cursor: zoom-in;
  background: repeating-conic-gradient(#777 0 25%, #aaa 0 50%) 0 0 / 16px 16px; }
figcaption { padding: .5rem .7rem .7rem; }
.caption { display: block; font-weight: 600; }
.command { position: relative; margin-top: .35rem; }
.command pre { margin: 0; padding: .45rem 4.2rem .45rem .55rem; background: #15171a; border-radius: 4px;
  white-space: pre-wrap; overflow-x: auto; font-size: .74rem; line-height: 1.4; }
.command code span { white-space: nowrap; }
.copy { position: absolute; top: .3rem; right: .3rem; font: inherit; font-size: .72rem; padding: .1rem .5rem;
  background: #3a3f47; color: #e8e6e3; border: 1px solid #555b64; border-radius: 4px; cursor: pointer; }
.copy:hover { background: #4a505a; }
dialog { padding: 0; border: 0; max-width: 98vw; max-height: 98vh; overflow: auto; background: #111; color: #e8e6e3; }
dialog::backdrop { background: rgba(0, 0, 0, .8); }
dialog img { display: block; max-width: none; background: repeating-conic-gradient(#777 0 25%, #aaa 0 50%) 0 0 / 16px 16px; }
dialog .bar { display: flex; gap: 1rem; align-items: start; padding: .5rem .7rem; }
dialog pre { flex: 1; margin: 0; white-space: pre-wrap; font-size: .8rem; }
dialog button { font: inherit; background: #3a3f47; color: inherit; border: 1px solid #555b64; border-radius: 4px; }
)CSS";

// A click on a picture shows it at full size; "Copy" puts its command on
// the clipboard (or selects it where the page may not write there).
constexpr const char* kScript = R"JS(
const viewer = document.getElementById('viewer');
const viewerImage = viewer.querySelector('img');
const viewerCommand = viewer.querySelector('code');
for (const link of document.querySelectorAll('a.picture')) {
  link.addEventListener('click', (event) => {
    event.preventDefault();
    const figure = link.closest('figure');
    viewerImage.src = link.getAttribute('href');
    viewerImage.alt = figure.querySelector('img').alt;
    viewerCommand.textContent = figure.querySelector('code').textContent;
    viewer.showModal();
  });
}
viewer.addEventListener('click', (event) => { if (event.target === viewer || event.target === viewerImage) viewer.close(); });
function select(node) {
  const range = document.createRange();
  range.selectNodeContents(node);
  getSelection().removeAllRanges();
  getSelection().addRange(range);
}
// The clipboard may be closed to a page opened from a file, or wait for a
// permission no one grants: then the command is selected and copied the
// old way.
async function writeClipboard(text) {
  try {
    return await Promise.race([
      navigator.clipboard.writeText(text).then(() => true),
      new Promise((resolve) => setTimeout(() => resolve(false), 1000)),
    ]);
  } catch {
    return false;
  }
}
for (const button of document.querySelectorAll('button.copy')) {
  button.addEventListener('click', async () => {
    const code = button.parentElement.querySelector('code');
    let copied = await writeClipboard(code.textContent);
    if (!copied) {
      select(code);
      copied = document.execCommand('copy');
    }
    button.textContent = copied ? 'Copied' : 'Selected';
    setTimeout(() => { button.textContent = 'Copy'; }, 1500);
  });
}
)JS";

}  // namespace

std::vector<GallerySection> GallerySections() {
    return {
        {"layer", "The layer",
         "Every picture starts from this layer, a landscape tessel draws itself (layer.png); at "
         "Opacity 0 the effect leaves it as it is."},
        {"geometry", "Geometry, anchor, rotation and gap",
         "Each tiling with a cell corner (Vertex) or a cell's middle (Face) on the grid centre, "
         "turned and with gaps, in Normal blend mode so the layer shows in the gaps and along "
         "the antialiased edges."},
        {"transparency", "None: what the gaps leave transparent",
         "In the default blend mode, None, the tiles replace the layer's colour, so gaps and "
         "soft edges are transparent: the checkerboard shows through."},
        {"blend-modes", "Blend Mode",
         "Every choice of the Blend Mode menu with Hex tiles at Opacity 80 and a gap, from the "
         "alpha modes to the colour blends and the two dither modes."},
        {"depths", "8-bit, 16-bit and 32-bit float",
         "One render in each of the host's pixel depths; deeper worlds are written as 16-bit "
         "PNG and agree with the 8-bit picture to within a step."},
        {"working-space", "Working space",
         "One blend worked on the layer's sRGB values and in linear light: the fills mix with "
         "the layer, and the antialiased edges average, brighter and softer in light. The fill "
         "colours are the same in both; they are values in the working space, so the second "
         "command gives them in linear light."},
        {"animation", "Animation",
         "Two keyframed loops rendered as numbered frames by tessel render and joined into "
         "animated GIFs by OpenImageIO's oiiotool."},
    };
}

std::vector<GalleryEntry> GalleryPlan(
    const std::vector<std::pair<int, std::string>>& blendChoices) {
    std::vector<GalleryEntry> entries;

    GalleryEntry layer;
    layer.section = "layer";
    layer.file = "layer-plain.png";
    layer.caption = "The layer, Opacity 0";
    layer.settings = {{"Blend Mode", "Normal"}, {"Opacity", "0"}};
    entries.push_back(layer);

    for (const char* geometry : kGeometries) {
        for (const char* anchor : kAnchors) {
            for (const auto& rg : kRotationGaps) {
                GalleryEntry e;
                e.section = "geometry";
                e.file = "geometry-" + Slug(geometry) + "-" + Slug(anchor) + "-r" + rg.rotation +
                         "-g" + rg.gap + ".png";
                e.caption =
                    std::string(geometry) + ", " + anchor + ", " + rg.rotation + "°, gap " + rg.gap;
                e.settings = {{"Grid Geometry", geometry}, {"Grid Anchor", anchor}};
                if (std::string_view(rg.rotation) != "0")
                    e.settings.emplace_back("Grid Rotation", rg.rotation);
                if (std::string_view(rg.gap) != "0") e.settings.emplace_back("Gap Width", rg.gap);
                e.settings.emplace_back("Blend Mode", "Normal");
                e.settings = Joined(e.settings, Fills(geometry));
                entries.push_back(e);
            }
        }
    }

    for (const char* geometry : kGeometries) {
        GalleryEntry e;
        e.section = "transparency";
        e.file = "none-" + Slug(geometry) + ".png";
        e.caption = std::string(geometry) + " in None, gap 8";
        e.settings = Joined({{"Grid Geometry", geometry},
                             {"Grid Anchor", "Face"},
                             {"Grid Rotation", "15"},
                             {"Gap Width", "8"},
                             {"Blend Mode", "None"}},
                            Fills(geometry));
        entries.push_back(e);
    }

    for (const auto& [number, name] : blendChoices) {
        GalleryEntry e;
        e.section = "blend-modes";
        char prefix[16];
        std::snprintf(prefix, sizeof prefix, "blend-%02d-", number);
        e.file = prefix + Slug(name) + ".png";
        e.caption = std::to_string(number) + " " + name;
        e.settings = Joined(
            {{"Grid Geometry", "Hex"}, {"Gap Width", "6"}, {"Blend Mode", name}, {"Opacity", "80"}},
            Fills("Hex"));
        entries.push_back(e);
    }

    for (const int depth : {8, 16, 32}) {
        GalleryEntry e;
        e.section = "depths";
        char name[32];
        std::snprintf(name, sizeof name, "depth-%02d.png", depth);
        e.file = name;
        e.caption = depth == 32 ? "32-bit float" : std::to_string(depth) + "-bit";
        e.depth = depth;
        e.settings = Joined({{"Grid Geometry", "Triangle"},
                             {"Grid Rotation", "30"},
                             {"Gap Width", "4"},
                             {"Blend Mode", "Overlay"},
                             {"Opacity", "80"}},
                            Fills("Triangle"));
        entries.push_back(e);
    }

    // A pair that differs only in the space the effect works in: mixing the
    // fills with the layer, and the antialiased edges, are averages, and an
    // average of sRGB values is darker than the same average of light. The
    // fill colours are the same colours in both, given in each one's space.
    for (const char* space : {"", "linear"}) {
        GalleryEntry e;
        e.section = "working-space";
        e.depth = 32;
        e.workingSpace = space;
        e.file = std::string("working-space-") + (*space ? space : "srgb") + ".png";
        e.caption = *space ? "Worked in linear light (the same fill colours, in linear light)"
                           : "Worked on the sRGB values (the default)";
        e.settings = Joined({{"Grid Geometry", "Hex"},
                             {"Grid Rotation", "30"},
                             {"Gap Width", "6"},
                             {"Blend Mode", "Normal"},
                             {"Opacity", "60"}},
                            *space ? InLinearLight(Fills("Hex")) : Fills("Hex"));
        entries.push_back(e);
    }

    GalleryEntry spin;
    spin.section = "animation";
    spin.file = "loop-rotation.gif";
    spin.caption = "Grid Rotation, a third of a turn";
    spin.downsample = kLoopDownsample;
    spin.frames = kLoopFrames;
    spin.fps = kLoopFps;
    // Hex tiles turned by 120° about a cell's middle land on the same
    // colours, so the last frame leads back into the first.
    spin.settings = Joined({{"Grid Geometry", "Hex"},
                            {"Grid Anchor", "Face"},
                            {"Grid Rotation", "0@0,120@" + std::to_string(kLoopFrames)},
                            {"Gap Width", "4"},
                            {"Blend Mode", "Normal"}},
                           Fills("Hex"));
    entries.push_back(spin);

    GalleryEntry breathe;
    breathe.section = "animation";
    breathe.file = "loop-size-colour.gif";
    breathe.caption = "Cell Size and Color 1, eased";
    breathe.downsample = kLoopDownsample;
    breathe.frames = kLoopFrames;
    breathe.fps = kLoopFps;
    const std::string middle = std::to_string(kLoopFrames / 2);
    const std::string end = std::to_string(kLoopFrames);
    breathe.settings = {{"Grid Geometry", "Square"},
                        {"Grid Anchor", "Face"},
                        {"Gap Width", "4"},
                        {"Blend Mode", "Normal"},
                        {"Color 1", std::string(kColor1) + "@0:ease," + kColor3 + "@" + middle +
                                        ":ease," + kColor1 + "@" + end},
                        {"Color 2", kColor2},
                        {"Cell Size", "32@0:ease,72@" + middle + ":ease,32@" + end}};
    entries.push_back(breathe);
    return entries;
}

std::string FramePatternOf(const GalleryEntry& entry) {
    return fs::path(entry.file).stem().string() + "-##.png";
}

namespace {

// The lines of GalleryCommands, word by word, for the page to keep each
// option on one line with its value: "--set" never breaks at its hyphens.
std::vector<std::vector<std::string>> CommandWords(const GalleryEntry& entry) {
    std::vector<std::vector<std::string>> lines = {ShellWords(RenderArgs(entry))};
    if (entry.frames > 0) {
        // The shell lists the frames in order: their numbers have the same
        // width.
        const std::string frames = fs::path(entry.file).stem().string() + "-??.png";
        lines.push_back({"oiiotool", frames, "--siappendall", "--attrib:type=rational",
                         "FramesPerSecond", std::to_string(entry.fps) + "/1", "-o",
                         ShellWord(entry.file)});
    }
    return lines;
}

}  // namespace

std::vector<std::string> GalleryCommands(const GalleryEntry& entry) {
    std::vector<std::string> lines;
    for (const auto& words : CommandWords(entry)) lines.push_back(JoinedWords(words));
    return lines;
}

std::string GalleryHtml(const std::vector<GalleryEntry>& entries, int width, int height,
                        const std::string& programFolder) {
    const std::vector<GallerySection> sections = GallerySections();
    std::string html =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<title>Vexa Tessel gallery</title>\n<style>" +
        std::string(kStyle) +
        "</style>\n</head>\n<body>\n<header>\n<h1>Vexa Tessel gallery</h1>\n"
        "<p class=\"lead\">Tile patterns of the Vexa Tessel effect, rendered by "
        "<code>tessel</code>. "
        "Under each picture is the command that makes it, run in this folder: copy it, change "
        "a value, run it again. Click a picture to see it at full size.</p>\n"
        "<p class=\"lead\">The commands call <code>tessel</code> by name: " +
        (programFolder.empty()
             ? std::string("put the folder that holds it on your <code>PATH</code> first.")
             : "put its folder on your <code>PATH</code> first: <code>export PATH=" +
                   HtmlEscape(PathPrepended(programFolder)) + "</code>") +
        "</p>\n"
        "<nav class=\"toc\" aria-label=\"Contents\"><strong>Contents</strong>\n<ol>\n";
    for (const auto& section : sections) {
        const auto count =
            std::count_if(entries.begin(), entries.end(),
                          [&](const GalleryEntry& e) { return e.section == section.id; });
        if (count == 0) continue;
        html += "<li><a href=\"#" + HtmlEscape(section.id) + "\">" + HtmlEscape(section.title) +
                "</a> (" + std::to_string(count) + ")</li>\n";
    }
    html += "</ol>\n</nav>\n</header>\n<main>\n";
    for (const auto& section : sections) {
        std::string figures;
        for (const auto& e : entries) {
            if (e.section != section.id) continue;
            const bool half = !e.downsample.empty();
            const std::string file = HtmlEscape(e.file);
            std::string commands;
            for (const auto& words : CommandWords(e)) {
                if (!commands.empty()) commands += "\n";
                // An option and its value stay together on a line.
                for (std::size_t i = 0; i < words.size(); ++i) {
                    std::string group = HtmlEscape(words[i]);
                    if (words[i][0] == '-' && i + 1 < words.size() && words[i + 1][0] != '-') {
                        group += " " + HtmlEscape(words[++i]);
                    }
                    commands +=
                        (commands.empty() || commands.back() == '\n' ? "<span>" : " <span>") +
                        group + "</span>";
                }
            }
            figures += "<figure id=\"" + HtmlEscape(Slug(e.file)) +
                       "\"><a class=\"picture\" href=\"" + file + "\"><img src=\"" + file +
                       "\" width=\"" + std::to_string(half ? width / 2 : width) + "\" height=\"" +
                       std::to_string(half ? height / 2 : height) + "\" alt=\"" +
                       HtmlEscape(e.caption) + "\"></a>\n<figcaption><span class=\"caption\">" +
                       HtmlEscape(e.caption) + "</span><div class=\"command\"><pre><code>" +
                       commands +
                       "</code></pre><button type=\"button\" class=\"copy\">Copy</button></div>"
                       "</figcaption></figure>\n";
        }
        if (figures.empty()) continue;
        html += "<section id=\"" + HtmlEscape(section.id) + "\">\n<h2>" +
                HtmlEscape(section.title) + "</h2>\n<p class=\"summary\">" +
                HtmlEscape(section.summary) + "</p>\n<div class=\"grid\">\n" + figures +
                "</div>\n</section>\n";
    }
    html +=
        "</main>\n<dialog id=\"viewer\" aria-label=\"Full size\"><img alt=\"\">"
        "<div class=\"bar\"><pre><code></code></pre><form method=\"dialog\"><button>Close</button>"
        "</form></div></dialog>\n<script>" +
        std::string(kScript) + "</script>\n</body>\n</html>\n";
    return html;
}

void RunGallery(const GalleryOptions& options, std::ostream& out) {
    CheckLayerSize(options.width, options.height, "the gallery size");
    host::HostOptions hostOptions;
    hostOptions.layerWidth = options.width;
    hostOptions.layerHeight = options.height;
    hostOptions.renderChecks = false;  // as in `tessel render`
    EffectSession session(options.module, hostOptions);
    const std::vector<GalleryEntry> entries = GalleryPlan(BlendChoices(session));

    // Only now that the module is known to work: a failed start leaves no
    // empty folders behind.
    std::error_code error;
    fs::create_directories(options.folder, error);
    if (error || !fs::is_directory(options.folder)) {
        throw CliError(ExitCode::kOutput, "cannot create folder " + Quoted(options.folder) +
                                              (error ? ": " + error.message() : ""));
    }
    const fs::path folder = options.folder;
    WriteImageFile((folder / kGalleryLayerFile).string(),
                   MakeLandscapeLayer(options.width, options.height, PixelDepth::k8));

    // Each picture is made by the code its command runs, so the command
    // shown under it makes the same file.
    // The bar is cleared before the page's path is printed on its line.
    std::optional<Progress> progress(std::in_place, "gallery", int(entries.size()));
    for (const auto& entry : entries) {
        RenderOptions render;
        render.module = options.module;
        // The folder is taken as it is ("gal@2x"); the file names are
        // given as names, never read as frame places.
        render.input = (folder / EscapedName(kGalleryLayerFile)).string();
        render.output =
            (folder / (entry.frames > 0 ? FramePatternOf(entry) : EscapedName(entry.file)))
                .string();
        if (entry.depth != 8) render.depth = std::to_string(entry.depth);
        render.downsample = entry.downsample;
        if (!entry.workingSpace.empty()) {
            render.workingSpace = entry.workingSpace;
            render.outputSpace = kLayerSpace;
        }
        // The gallery's own bar stands for the renders'.
        render.verbosity = Verbosity::kQuiet;
        if (entry.frames > 0) {
            render.frames = "0-" + std::to_string(entry.frames - 1);
            render.fps = std::to_string(entry.fps);
        }
        // The history the command under the picture records.
        render.commandLine = CommandLineText(RenderArgs(entry));
        for (const auto& [name, value] : entry.settings) {
            ControlChange change;
            change.name = name;
            change.value = value;
            render.changes.push_back(change);
        }
        RunRender(render);
        if (entry.frames > 0) JoinFrames(entry, folder);
        progress->Advance();
    }
    progress.reset();
    const std::string index = (folder / "index.html").string();
    const auto programFolder = ProgramFolder();
    WriteText(index, GalleryHtml(entries, options.width, options.height,
                                 programFolder ? programFolder->string() : std::string()));
    out << fs::absolute(index).lexically_normal().string() << "\n";
}

}  // namespace vexa::cli
