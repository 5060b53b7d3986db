// `tessel gallery`: every geometry with each anchor and a few rotations and
// gaps, every "Blend Mode" choice, and one blend worked on sRGB values and
// in linear light, over the generated test layer, at all three depths, with
// an index.html contact sheet.
#pragma once

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace vexa::cli {

struct GalleryOptions {
    std::string module;
    std::string folder;
    // Image size; small enough that the whole gallery renders in a minute
    // or two on two cores.
    int width = 480;
    int height = 270;
};

// One picture of the gallery: its file name, its caption and the controls
// that make it, in --set syntax.
struct GalleryEntry {
    std::string file;
    std::string section;
    std::string caption;
    int depth = 8;
    std::vector<std::pair<std::string, std::string>> settings;
    // The colour space the effect works in, the layer's sRGB values
    // converted to it and the render converted back; empty: the sRGB values
    // as they are.
    std::string workingSpace;
};

// The pictures for the "Blend Mode" choices given (number, text; no
// separators), after those of the geometry section.
std::vector<GalleryEntry> GalleryPlan(
    const std::vector<std::pair<int, std::string>>& blendChoices);

// The contact sheet for the entries (names and captions HTML-escaped).
std::string ContactSheetHtml(const std::vector<GalleryEntry>& entries, int width, int height);

// Renders every entry into options.folder, writes index.html there and
// prints its path on `out`.
void RunGallery(const GalleryOptions& options, std::ostream& out);

}  // namespace vexa::cli
