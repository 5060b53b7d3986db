// The small syntaxes of `tessel render` options, read into plain records.
// Each reader throws CliError with ExitCode::kUsage naming the option.
#pragma once

#include <string>
#include <string_view>

#include "image.h"

namespace vexa::cli {

struct LayerSize {
    long long width = 0;
    long long height = 0;
};
LayerSize ParseLayerSize(std::string_view text);  // "WxH"

// A colour in the syntax of every colour option (host::ParseColorText),
// as fractions of full scale; alpha is opaque when not given. Alpha, and at
// 8 and 16 bits every channel, must lie in 0..1; float layers may hold
// brighter colour, written with a decimal point ("2.0,2.0,2.0").
Rgba ParseLayerColor(std::string_view text, PixelDepth depth);

struct Ratio {
    long long num = 1;
    long long den = 1;
};
struct Downsample {
    Ratio x;
    Ratio y;
};
// One factor for both axes or "X,Y"; each factor is "NUM/DEN" or a decimal
// ("0.25", read as the exact fraction 1/4) and lies in (0, 1].
Downsample ParseDownsample(std::string_view text);

struct Rect {
    long long left = 0;
    long long top = 0;
    long long right = 0;   // exclusive
    long long bottom = 0;  // exclusive
};
Rect ParseRegion(std::string_view text);  // "L,T,R,B", L < R and T < B

// A frame rate as the host counts time: `scale` ticks a second, `step`
// ticks a frame, both whole numbers the host's 32-bit fields hold, in
// lowest terms.
struct FrameRate {
    long long scale = 30;
    long long step = 1;
};
// "24", a decimal such as "29.97" (2997/100) or a ratio such as
// "24000/1001", above 0. Anything that cannot be counted exactly is
// refused rather than rounded.
FrameRate ParseFrameRate(std::string_view text);

// --depth: "8", "16" or "32", as host::ParseDepth reads them.
PixelDepth ParseDepth(std::string_view text);

}  // namespace vexa::cli
