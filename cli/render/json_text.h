// JSON string literals for the --json listings, which only ever write JSON.
#pragma once

#include <string>
#include <string_view>

namespace vexa::cli {

// `text` as a JSON string literal, quotes included; control characters are
// escaped, so the About text's carriage return comes out as \r.
std::string JsonString(std::string_view text);

}  // namespace vexa::cli
