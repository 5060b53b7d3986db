// The files of cli/serve/page as bytes, in a source generated at build time
// by embed_page.cmake.
#pragma once

#include <cstddef>
#include <string_view>

namespace vexa::cli::serve {

struct PageFile {
    std::string_view name;
    std::string_view bytes;
};

extern const PageFile kPageFiles[];
extern const std::size_t kPageFileCount;

}  // namespace vexa::cli::serve
