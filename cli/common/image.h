// tessel's image is the host's world: the layer read from a file, the frame
// the effect renders and the picture written out are all worlds, at the
// host's three pixel depths, straight (not premultiplied) colour.
#pragma once

#include "world.h"

namespace vexa::cli {

using host::PixelDepth;
using host::Rgba;
using host::World;

}  // namespace vexa::cli
