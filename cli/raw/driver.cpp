/*
 * Describes an effect as text, renders one frame through it and says what went wrong with a
 * render. RenderFrame makes the test layer and passes it to RenderFrameOn, which opens a session
 * sized to that layer, gives it the frame's controls and renders by the classic or the smart path.
 * The outcome comes back unjudged: RenderFailure turns it into a message, or an empty string for
 * success.
 */
#include "driver.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "effect_session.h"

namespace vexa::cli::raw {
namespace {

std::string Hex32(A_u_long value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
    return text;
}

// Backslashes are doubled so the result stays unambiguous: a carriage return becomes \r, while a
// backslash followed by the letter r becomes \\r.
std::string Escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up would be negative and fall under the 0x20 test;
        // as unsigned values they pass through unchanged.
        const auto u = static_cast<unsigned char>(c);
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (u < 0x20 || u == 0x7F) {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02X", u);
            out += code;
        } else {
            out += c;
        }
    }
    return out;
}

// Smart requests: `bands` horizontal strips of the downsampled layer.
std::vector<PF_LRect> Bands(A_long width, A_long height, int bands) {
    std::vector<PF_LRect> requests;
    if (bands <= 1) return requests;  // empty: the whole layer at once
    for (int i = 0; i < bands; ++i) {
        // A band's bottom uses the same formula as the next one's top, so bands neither overlap
        // nor leave a gap: height 10 in 4 bands gives rows 0-2, 2-5, 5-7 and 7-10, the end
        // excluded.
        const A_long top = static_cast<A_long>(static_cast<long long>(height) * i / bands);
        const A_long bottom = static_cast<A_long>(static_cast<long long>(height) * (i + 1) / bands);
        // With more bands than rows some come out empty and are dropped: height 2 in 4 bands
        // leaves just 0-1 and 1-2.
        if (bottom > top) requests.push_back(PF_LRect{0, top, width, bottom});
    }
    return requests;
}

}  // namespace

std::string DescribeEffect(host::Host& host) {
    const host::Registration& reg = host.registration();
    const host::EffectVersion v = host::DecodeEffectVersion(host.effect_version());
    std::string text;
    auto line = [&text](const std::string& key, const std::string& value) {
        text += key + ": " + value + "\n";
    };
    line("registration calls", std::to_string(reg.calls));
    line("registration result", std::to_string(host.registration_result()));
    line("name", reg.name);
    line("match name", reg.matchName);
    line("category", reg.category);
    line("entry point", reg.entryPoint);
    line("kind", Hex32(static_cast<A_u_long>(reg.kind)));
    line("api version", std::to_string(reg.apiMajor) + "." + std::to_string(reg.apiMinor));
    line("reserved info", std::to_string(reg.reservedInfo));
    line("support url", "\"" + Escaped(reg.supportUrl) + "\"");
    line("version", std::to_string(v.version) + "." + std::to_string(v.subversion) + "." +
                        std::to_string(v.bugfix) + " " + host::StageName(v.stage) + " build " +
                        std::to_string(v.build) + " (" + std::to_string(host.effect_version()) +
                        ")");
    line("out flags", Hex32(static_cast<A_u_long>(host.out_flags())));
    line("out flags 2", Hex32(static_cast<A_u_long>(host.out_flags2())));
    line("parameters", std::to_string(host.num_params()));
    line("about", Escaped(host.AboutText()));
    return text;
}

host::RenderOutcome RenderFrameOn(const std::string& module, const FrameDef& frame,
                                  const host::World& layer) {
    host::HostOptions options;
    options.layerWidth = layer.width();
    options.layerHeight = layer.height();
    EffectSession session(module, options);
    std::vector<ControlChange> changes;
    // The frame's order is kept, because a control may be listed twice and the later value has to
    // be applied last.
    for (const auto& [name, value] : frame.controls) changes.push_back({false, name, value});
    session.Prepare(changes);
    session.ApplyAt(0.0);

    host::RenderJob job;
    job.layer = &layer;
    job.downsampleX = frame.downsample;
    job.downsampleY = frame.downsample;
    if (frame.path == RenderPath::kClassic) return host::RenderClassic(session.host(), job);
    // Bands are cut from the downsampled height, so 48 rows at half size in 2 bands give 0-12 and
    // 12-24. The classic path has already returned and ignores the band count.
    job.requests = Bands(host::DownsampledSize(layer.width(), frame.downsample),
                         host::DownsampledSize(layer.height(), frame.downsample), frame.bands);
    return host::RenderSmart(session.host(), job);
}

host::RenderOutcome RenderFrame(const std::string& module, const FrameDef& frame) {
    const host::World layer = MakeTestLayer(frame.width, frame.height, frame.depth);
    return RenderFrameOn(module, frame, layer);
}

// The first check that fails supplies the message, so unwritten pixels are reported only when both
// earlier checks have passed.
std::string RenderFailure(const host::RenderOutcome& outcome) {
    if (outcome.err != PF_Err_NONE)
        return "the effect returned error " + std::to_string(outcome.err);
    if (!outcome.clean()) return outcome.Problems();
    // Output worlds start filled with a value the effect never writes.
    A_long x = 0, y = 0;
    if (const std::int64_t left = outcome.image.CountSentinels(&x, &y); left > 0) {
        return "the effect left " + std::to_string(left) + " pixels unwritten, the first at (" +
               std::to_string(x) + ", " + std::to_string(y) + ")";
    }
    return {};
}

}  // namespace vexa::cli::raw
