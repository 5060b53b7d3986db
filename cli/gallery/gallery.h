// `tessel gallery`: the page a new user opens first. Every geometry with
// each anchor at a few rotations and gaps, the transparency of "None", every
// "Blend Mode" choice, the three pixel depths, one blend worked on sRGB
// values and in linear light, and two animated loops, all
// over one landscape layer, each picture with the `tessel render` command
// that makes it, on an index.html that fills the window.
#pragma once

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "command_options.h"

namespace vexa::cli {

struct GalleryOptions {
    std::string module;
    std::string folder;
    // The layer's size and so the pictures'; the animations are half that.
    int width = 640;
    int height = 360;
};

// A section of the page: its anchor, its title and the sentence that says
// what it shows.
struct GallerySection {
    std::string id;
    std::string title;
    std::string summary;
};

// One picture and the render that makes it, run in the gallery's folder
// over its layer file.
struct GalleryEntry {
    std::string section;  // a GallerySection id
    std::string file;     // the picture on the page
    std::string caption;
    int depth = 8;
    std::string downsample;  // empty for full size
    // An animation renders the frames 0 to frames - 1 into numbered PNGs,
    // which oiiotool joins into `file`, an animated GIF, at `fps`.
    int frames = 0;
    int fps = 0;
    // --working-space: the layer's sRGB values converted to it for the
    // effect and the render converted back to sRGB; empty: the sRGB values
    // as they are.
    std::string workingSpace;
    std::vector<std::pair<std::string, std::string>> settings;  // --set NAME=VALUE
};

// The layer file every command reads, written into the gallery's folder.
inline constexpr const char* kGalleryLayerFile = "layer.png";

std::vector<GallerySection> GallerySections();

// The pictures for the "Blend Mode" choices given (number, text; no
// separators) among all the others, in page order.
std::vector<GalleryEntry> GalleryPlan(const std::vector<std::pair<int, std::string>>& blendChoices);

// The numbered frame files of an animation ("spin-##.png" and its frames).
std::string FramePatternOf(const GalleryEntry& entry);

// The shell command lines that make the entry's picture in the gallery's
// folder: one `tessel render`, and for an animation the `oiiotool` line that
// joins its frames. Quoted for a POSIX shell.
std::vector<std::string> GalleryCommands(const GalleryEntry& entry);

// The page (every name, caption and command HTML-escaped). It says how to
// put `programFolder` (where tessel is; empty when unknown) on the PATH,
// since every command calls tessel by name.
std::string GalleryHtml(const std::vector<GalleryEntry>& entries, int width, int height,
                        const std::string& programFolder = std::string());

// Writes the layer, renders every entry into options.folder through
// `tessel render`'s own code, writes index.html there and prints its path
// on `out`.
void RunGallery(const GalleryOptions& options, std::ostream& out);

// Adds `tessel gallery` to the program.
Command AddGalleryCommand(CLI::App& app, const std::string& defaultModule);

}  // namespace vexa::cli
