// `tessel render`: one image or a numbered sequence of the effect over a
// layer read from a file or made solid.
#pragma once

#include <string>
#include <vector>

#include "effect_session.h"

namespace vexa::cli {

struct RenderOptions {
    std::string module;
    std::string output;      // -o OUT; holds a run of '#' with --frames
    std::string input;       // --input FILE
    std::string size;        // --size WxH
    std::string layerColor;  // --layer-color R,G,B,A
    std::string depth;       // --depth 8|16|32
    std::vector<ControlChange> changes;
    std::string path = "smart";  // --path smart|classic
    std::string downsample;      // --downsample NUM/DEN[,NUM/DEN]
    std::string region;          // --region L,T,R,B
    int tiles = 0;               // --tiles N; 0 = one request
    int threads = 0;             // --threads N; 0 = every core
    std::string frames;          // --frames A-B
    std::string fps = "30";      // --fps F or NUM/DEN
};

// Renders and writes the output file(s). Throws CliError; after an error
// nothing more is written and no partial file is left.
void RunRender(const RenderOptions& options);

}  // namespace vexa::cli
