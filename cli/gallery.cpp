/*
 * Renders a fixed plan of pictures with one effect session and builds an HTML page that shows
 * them. The plan pairs file names and captions with control settings as text; its blend part comes
 * from the popup of the loaded module, so the session must exist before the plan. RunGallery then
 * applies each entry's settings, renders over a test layer of the entry's depth and writes the
 * image. The page is built from the same entries and refers to images by bare file name, so it has
 * to lie in their folder.
 */
#include "gallery.h"

#include <cstdio>
#include <filesystem>
#include <map>

#include "atomic_output.h"
#include "cli_error.h"
#include "control_values.h"
#include "effect_session.h"
#include "frame_render.h"
#include "image_files.h"
#include "progress.h"
#include "size_limits.h"
#include "test_layer.h"
#include "text.h"

namespace vexa::cli {
namespace {

// These words serve three ways: as control values, in captions and, through Slug, in file names.
// Changing one therefore renames its pictures too.
constexpr const char* kGeometries[] = {"Square", "Diamond", "Triangle", "Hex"};
constexpr const char* kAnchors[] = {"Vertex", "Face"};

struct RotationGap {
    const char* rotation;  // degrees
    const char* gap;       // pixels
};
// Plain, rotation alone, gap alone, then both together. The numbers stay text because they go
// unchanged into settings, captions and file names.
constexpr RotationGap kRotationGaps[] = {{"0", "0"}, {"30", "0"}, {"0", "6"}, {"45", "12"}};

// Colours that tell the fills apart from each other and from the layer.
constexpr const char* kColor1 = "#f2c14e";
constexpr const char* kColor2 = "#2d4a6b";
constexpr const char* kColor3 = "#c8553d";
constexpr const char* kCellSize = "48";

// Depths take turns so every section shows all three.
constexpr int kDepthCycle[] = {8, 16, 32};

// "Soft Light" -> "soft-light"
std::string Slug(std::string_view text) {
    // A run of other characters becomes one dash, and none is put at the start: "A & B" gives
    // "a-b". Bytes outside ASCII count as other characters, so text without ASCII letters or
    // digits gives an empty slug.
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

// Works in one pass over the input, so the ampersands it adds are not escaped again. Quotes are
// covered because results also go inside attribute values. Other bytes pass unchanged, which keeps
// the UTF-8 degree sign of the captions intact.
std::string HtmlEscape(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

// The "Blend Mode" choices, separators left out, from the registered popup
// so that the gallery always shows what the module offers.
std::vector<std::pair<int, std::string>> BlendChoices(EffectSession& session) {
    const int position = session.FindControl("Blend Mode");
    const auto choices = host::PopupChoices(session.host().params().At(position).def);
    std::vector<std::pair<int, std::string>> list;
    for (std::size_t i = 0; i < choices.size(); ++i) {
        // Numbers count from 1 and include the separators, so they can skip: a choice, a separator
        // and a choice give 1 and 3.
        if (!host::IsSeparatorChoice(choices[i])) list.emplace_back(int(i) + 1, choices[i]);
    }
    return list;
}

std::vector<GalleryEntry> Plan(const std::vector<std::pair<int, std::string>>& blendChoices) {
    std::vector<GalleryEntry> entries;
    // The depth follows from how many entries are already in the list, so it must be asked for
    // before the new entry is pushed. The 32 geometry entries use indexes 0 to 31; the first blend
    // entry has index 32, and 32 % 3 = 2 picks depth 32.
    const auto nextDepth = [&] { return kDepthCycle[entries.size() % std::size(kDepthCycle)]; };
    const std::vector<std::pair<std::string, std::string>> fills = {
        {"Color 1", kColor1}, {"Color 2", kColor2}, {"Color 3", kColor3}, {"Cell Size", kCellSize}};

    for (const char* geometry : kGeometries) {
        for (const char* anchor : kAnchors) {
            for (const auto& rg : kRotationGaps) {
                GalleryEntry e;
                e.section = "Geometry, anchor, rotation and gap";
                e.depth = nextDepth();
                // Geometry, anchor, rotation and gap are all in the name, which keeps the 32 files
                // apart, as in "geometry-hex-face-r45-g12.png".
                e.file = "geometry-" + Slug(geometry) + "-" + Slug(anchor) + "-r" + rg.rotation +
                         "-g" + rg.gap + ".png";
                e.caption = std::string(geometry) + ", " + anchor + ", " + rg.rotation + "°, gap " +
                            rg.gap;
                e.settings = {{"Grid Geometry", geometry},
                              {"Grid Anchor", anchor},
                              {"Grid Rotation", rg.rotation},
                              {"Gap Width", rg.gap}};
                e.settings.insert(e.settings.end(), fills.begin(), fills.end());
                entries.push_back(e);
            }
        }
    }
    for (const auto& [number, name] : blendChoices) {
        GalleryEntry e;
        e.section = "Blend Mode";
        e.depth = nextDepth();
        char prefix[16];
        // Two digits make the files sort in menu order up to 99, and the number keeps names apart
        // even when two slugs are equal. The buffer holds numbers of up to eight digits with the
        // ending null.
        std::snprintf(prefix, sizeof prefix, "blend-%02d-", number);
        e.file = prefix + Slug(name) + ".png";
        e.caption = name;
        e.settings = {{"Grid Geometry", "Hex"}, {"Blend Mode", name}, {"Opacity", "80"}};
        e.settings.insert(e.settings.end(), fills.begin(), fills.end());
        entries.push_back(e);
    }
    return entries;
}

void WriteText(const std::string& path, const std::string& text) {
    AtomicOutput file(path);
    file.writer().write(text.data(), text.size());
    file.Commit();
}

}  // namespace

// Gives callers outside this file the same list that RunGallery renders.
std::vector<GalleryEntry> GalleryPlan(
    const std::vector<std::pair<int, std::string>>& blendChoices) {
    return Plan(blendChoices);
}

std::string ContactSheetHtml(const std::vector<GalleryEntry>& entries, int width, int height) {
    std::string html =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<title>Vexa Tessel gallery</title>\n<style>\n"
        "body { font-family: sans-serif; background: #222; color: #eee; margin: 2em; }\n"
        "section { display: flex; flex-wrap: wrap; gap: 1.2em; }\n"
        "figure { margin: 0; }\n"
        // A checkerboard shows where the render is transparent.
        "img { display: block; background: repeating-conic-gradient(#888 0 25%, #bbb 0 50%)"
        " 0 0 / 16px 16px; }\n"
        "figcaption { font-size: 0.8em; max-width: " +
        std::to_string(width) +
        "px; margin-top: 0.3em; }\n"
        "figcaption b { display: block; font-size: 1.1em; }\n"
        "</style>\n</head>\n<body>\n<h1>Vexa Tessel gallery</h1>\n";
    std::string section;
    for (const auto& e : entries) {
        // A heading starts whenever the section name changes, so entries of one section must be
        // adjacent or the heading appears twice. The name starts out empty, which means leading
        // entries with an empty section get no heading.
        if (e.section != section) {
            if (!section.empty()) html += "</section>\n";
            section = e.section;
            html += "<h2>" + HtmlEscape(section) + "</h2>\n<section>\n";
        }
        std::string settings;
        for (const auto& [name, value] : e.settings) {
            settings += (settings.empty() ? "" : "; ") + HtmlEscape(name) + " = " + HtmlEscape(value);
        }
        html += "<figure><img src=\"" + HtmlEscape(e.file) + "\" width=\"" + std::to_string(width) +
                "\" height=\"" + std::to_string(height) + "\" alt=\"" + HtmlEscape(e.caption) +
                "\"><figcaption><b>" + HtmlEscape(e.caption) + "</b>" +
                std::to_string(e.depth) + "-bit; " + settings + "</figcaption></figure>\n";
    }
    // With no entries no section was opened, so there is nothing to close.
    if (!section.empty()) html += "</section>\n";
    html += "</body>\n</html>\n";
    return html;
}

void RunGallery(const GalleryOptions& options, std::ostream& out) {
    namespace fs = std::filesystem;
    CheckLayerSize(options.width, options.height, "the gallery size");
    host::HostOptions hostOptions;
    hostOptions.layer_width = options.width;
    hostOptions.layer_height = options.height;
    hostOptions.render_checks = false;  // as in `tessel render`
    EffectSession session(options.module, hostOptions);
    const std::vector<GalleryEntry> entries = Plan(BlendChoices(session));

    // Only now that the module is known to work: a failed start leaves no
    // empty folders behind.
    std::error_code error;
    fs::create_directories(options.folder, error);
    // An existing folder is fine and sets no error. The second test catches a path that is
    // something other than a folder, and then there may be no system message to add.
    if (error || !fs::is_directory(options.folder)) {
        throw CliError(ExitCode::kOutput, "cannot create folder " + Quoted(options.folder) +
                                              (error ? ": " + error.message() : ""));
    }

    // One layer per depth is made up front and shared by the entries. An entry whose depth is not
    // in kDepthCycle would make the at() lookup below throw.
    std::map<int, Picture> layers;
    for (const int depth : kDepthCycle) {
        layers[depth] = MakeTestLayer(options.width, options.height, Depth(depth));
    }
    Progress progress("gallery", int(entries.size()));
    for (const auto& entry : entries) {
        std::vector<ControlChange> changes;
        for (const auto& [name, value] : entry.settings) {
            ControlChange change;
            change.name = name;
            change.value = value;
            changes.push_back(change);
        }
        // The entry's controls are prepared and applied at time 0 before the render, which reads
        // them through the session's host.
        session.Prepare(changes);
        session.ApplyAt(0.0);
        FrameSpec spec;
        const RenderedFrame frame = RenderFrame(session.host(), layers.at(entry.depth), spec, [] {});
        WriteImageFile((fs::path(options.folder) / entry.file).string(), frame.picture);
        progress.Advance();
    }
    // The page comes after the images, so a run stopped by an exception in the loop writes no page
    // for pictures it did not make.
    const std::string index = (fs::path(options.folder) / "index.html").string();
    WriteText(index, ContactSheetHtml(entries, options.width, options.height));
    out << fs::absolute(index).lexically_normal().string() << "\n";
}

}  // namespace vexa::cli
