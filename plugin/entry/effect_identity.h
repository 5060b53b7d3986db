// Who the effect is: the names, category, versions and flags that the PiPL,
// the registration call, global setup and the About text all report. Kept in
// one place so they cannot disagree.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "entry/host_api.h"

namespace vexa::plugin {

inline constexpr char kEffectName[] = "Vexa Tessel";
inline constexpr char kEffectMatchName[] = "Vexa_Tessel";
// The menu the host lists the effect under.
inline constexpr char kEffectCategory[] = "Vexa Tiling";
inline constexpr char kEffectSupportURL[] = "";

// The PiPL's layout assumes one-byte length prefixes and, for its 302 bytes,
// an 11-character category.
static_assert(sizeof kEffectName - 1 == 11 && sizeof kEffectMatchName - 1 == 11,
              "the names fill exactly three PiPL words");
static_assert(sizeof kEffectCategory - 1 == 11, "the category label has 11 characters");

// Version 1.0.0, release stage, build 1.
constexpr int kVersionMajor = 1;
constexpr int kVersionMinor = 0;
constexpr int kVersionBugFix = 0;
constexpr int kVersionStageRelease = 3;
constexpr int kVersionBuild = 1;

// The host's packed version: build in bits 0-8, stage 9-10, bug-fix 11-14,
// subversion 15-18, version 19-21 (higher version bits 26-29).
constexpr A_u_long PackEffectVersion(int major, int minor, int bugfix, int stage, int build) {
    return (static_cast<A_u_long>(major & 0x7) << 19) |
           (static_cast<A_u_long>((major >> 3) & 0xF) << 26) |
           (static_cast<A_u_long>(minor & 0xF) << 15) |
           (static_cast<A_u_long>(bugfix & 0xF) << 11) | (static_cast<A_u_long>(stage & 0x3) << 9) |
           static_cast<A_u_long>(build & 0x1FF);
}

constexpr A_u_long kEffectVersion = PackEffectVersion(kVersionMajor, kVersionMinor, kVersionBugFix,
                                                      kVersionStageRelease, kVersionBuild);
static_assert(kEffectVersion == 525825, "version 1.0.0 release build 1");

// Only the UI-update request: no deep colour flag, the 16-bit and float
// paths are declared through out_flags2.
constexpr A_long kEffectOutFlags = PF_OutFlag_SEND_UPDATE_PARAMS_UI;
constexpr A_long kEffectOutFlags2 =
    PF_OutFlag2_PARAM_GROUP_START_COLLAPSED_FLAG | PF_OutFlag2_SUPPORTS_SMART_RENDER |
    PF_OutFlag2_FLOAT_COLOR_AWARE | PF_OutFlag2_SUPPORTS_THREADED_RENDERING;
static_assert(kEffectOutFlags == 0x04000000 && kEffectOutFlags2 == 0x08001408,
              "the flags the PiPL carries");

// The effect protocol version the effect is written against.
constexpr A_long kEffectApiMajor = 13;
constexpr A_long kEffectApiMinor = 29;
// Registration's reserved-info argument; the PiPL's own field holds 0.
constexpr A_long kRegistrationReservedInfo = 8;
constexpr A_long kPiPLReservedInfo = 0;

namespace effect_identity_detail {

// Concatenates string literals at compile time.
template <std::size_t... N>
constexpr std::array<char, (N + ...) - sizeof...(N) + 1> Join(const char (&... parts)[N]) {
    std::array<char, (N + ...) - sizeof...(N) + 1> text{};
    const char* pieces[] = {parts...};
    const std::size_t lengths[] = {(N - 1)...};
    std::size_t k = 0;
    for (std::size_t p = 0; p < sizeof...(N); ++p) {
        for (std::size_t i = 0; i < lengths[p]; ++i) text[k++] = pieces[p][i];
    }
    text[k] = '\0';
    return text;
}

}  // namespace effect_identity_detail

// The About text's format: the version numbers are the only arguments; the
// name and category are part of the literal. One carriage return separates
// the two lines, as the host's About box expects.
inline constexpr auto kAboutFormat = effect_identity_detail::Join(
    kEffectName, " v%d.%d.%d - ", kEffectCategory, "\r",
    "Fills Square / Diamond / Triangle / Hex tiles, no two neighbours alike.");

}  // namespace vexa::plugin
