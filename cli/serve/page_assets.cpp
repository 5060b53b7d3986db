/*
 * Finds the built-in file for a request path in a table made on the first lookup, which pairs each
 * file's name and bytes with a content type chosen by the name's ending.
 */
#include "page_assets.h"

#include <vector>

#include "page_files.h"

namespace vexa::cli::serve {
namespace {

struct ContentType {
    std::string_view extension;
    std::string_view type;
};

constexpr ContentType kContentTypes[] = {
    {".html", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".svg", "image/svg+xml"},
};

std::string_view ContentTypeOf(std::string_view name) {
    for (const auto& entry : kContentTypes) {
        // Without the size check, a name shorter than the extension would wrap the subtraction to
        // a huge start, and substr would throw.
        if (name.size() >= entry.extension.size() &&
            name.substr(name.size() - entry.extension.size()) == entry.extension) {
            return entry.type;
        }
    }
    return "application/octet-stream";
}

const std::vector<PageAsset>& Assets() {
    // Initialised once even when threads race here, and const afterwards, so pointers
    // FindPageAsset hands out stay valid while requests are served.
    static const std::vector<PageAsset> assets = [] {
        std::vector<PageAsset> list;
        for (std::size_t i = 0; i < kPageFileCount; ++i) {
            list.push_back(PageAsset{kPageFiles[i].name, ContentTypeOf(kPageFiles[i].name),
                                     kPageFiles[i].bytes});
        }
        return list;
    }();
    return assets;
}

}  // namespace

const PageAsset* FindPageAsset(std::string_view path) {
    if (path == "/") path = "/index.html";
    if (path.empty() || path.front() != '/') return nullptr;
    path.remove_prefix(1);
    for (const auto& asset : Assets()) {
        if (asset.name == path) return &asset;
    }
    return nullptr;
}

}  // namespace vexa::cli::serve
