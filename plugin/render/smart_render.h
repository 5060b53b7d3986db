// The pre-render data that travels from the smart pre-render, through the
// host, to the smart render of the same frame.
#pragma once

#include <cstdint>

namespace vexa::plugin {

// The rectangle the host reported when the pre-render checked out the input
// layer, in layer pixels (right and bottom exclusive). The input world of the
// smart render starts at layer pixel (left, top).
struct InputResultRect {
    std::int32_t left;
    std::int32_t top;
    std::int32_t right;
    std::int32_t bottom;
};

// Registered with the host as the pre-render data's deleter; frees the record
// and nothing else.
void DeleteInputResultRect(void* preRenderData);

}  // namespace vexa::plugin
