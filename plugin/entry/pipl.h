// The effect's PiPL resource: the bytes a host reads before it runs any code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vexa::plugin {

// Resource type "PIPL", id 16000, language 1033 (English, United States).
constexpr std::uint16_t kPiPLResourceId = 16000;
constexpr std::uint16_t kPiPLLanguage = 1033;
constexpr std::size_t kPiPLSize = 302;

// Builds the resource from the same constants as the registration call and
// global setup. Little-endian throughout.
std::vector<std::uint8_t> BuildPiPL();

}  // namespace vexa::plugin
