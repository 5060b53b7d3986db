// The parts of a multi-part OpenEXR input, carried into the output with the
// rendered part in its place. OpenImageIO's OpenEXR writer cannot write
// several parts through an I/O proxy (it writes to the file's name instead,
// past tessel's descriptor), so the rendered part is written alone by
// OpenImageIO and joined to the input's other parts with OpenEXR itself,
// which copies their compressed pixels as they are: nothing is decoded or
// compressed again, deep and tiled parts included.
#pragma once

#include <string>
#include <vector>

#include "descriptor_writer.h"
#include "provenance.h"

namespace vexa::cli {

struct ExrParts {
    std::string path;                // the input file that holds them
    int rendered = 0;                // the part the render takes the place of
    std::vector<std::string> names;  // every part's name, in the file's order
};

// Writes to `out` the parts of `parts.path`, the one at `parts.rendered`
// replaced by `rendered`, a whole single-part OpenEXR file. The copied parts
// say `provenance` wrote them, as the rendered one does. `shown` names the
// output in messages. Throws CliError (kOutput; kInput when the input can no
// longer be read).
void WriteExrParts(const ExrParts& parts, const std::vector<char>& rendered,
                   const Provenance& provenance, DescriptorWriter& out, const std::string& shown);

}  // namespace vexa::cli
