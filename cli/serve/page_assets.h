// The preview page's files, built into tessel so that an installed or
// copied binary serves its page with nothing beside it.
#pragma once

#include <cstddef>
#include <string_view>

namespace vexa::cli::serve {

struct PageAsset {
    std::string_view name;  // "index.html"
    std::string_view contentType;
    std::string_view bytes;
};

// The asset served at "/" + name ("/" itself is index.html); nullptr for
// any other path.
const PageAsset* FindPageAsset(std::string_view path);

}  // namespace vexa::cli::serve
