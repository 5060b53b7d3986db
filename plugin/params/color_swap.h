// The "Swap Colors" button: moving the fill colours, with their opacities,
// among their slots.
#pragma once

#include <cstddef>
#include <iterator>

#include "entry/host_api.h"
#include "params/param_index.h"
#include "settings/render_settings.h"

namespace vexa::plugin {

// Slot i is the colour at kFillColorParams[i] with the opacity at
// kFillOpacityParams[i]; the two always move together.
inline constexpr int kFillColorParams[] = {kParamColor1, kParamColor2, kParamColor3};
inline constexpr int kFillOpacityParams[] = {kParamOpacity1, kParamOpacity2, kParamOpacity3};
inline constexpr std::size_t kFillSlotCount = kFillCount;
static_assert(std::size(kFillColorParams) == kFillSlotCount);
static_assert(std::size(kFillOpacityParams) == kFillSlotCount);

// Slot i receives the old contents of slot perm[i].
// Hex shows three colours: each pair moves one slot down, the last to the top.
inline constexpr int kRotateThree[] = {2, 0, 1};
// Every other geometry shows two colours: the first two pairs change places.
inline constexpr int kSwapTwo[] = {1, 0};

// Writes the permuted colour and opacity values into the parameter array and
// marks each written definition PF_ChangeFlag_CHANGED_VALUE so the host takes
// the new value. Every value is read before any is written. Makes no host
// call. A table longer than the slots, or one naming a slot outside it, is
// ignored as a whole.
void PermuteColors(PF_ParamDef* params[], const int perm[], std::size_t n);

}  // namespace vexa::plugin
