// Straight (not premultiplied) colours as the compositing kernels see them:
// doubles, nominally 0 to 1, though a 32-bit float layer may bring any value.
#pragma once

namespace vexa::plugin {

struct Rgb {
    double red;
    double green;
    double blue;
};

struct Rgba {
    double red;
    double green;
    double blue;
    double alpha;
};

}  // namespace vexa::plugin
