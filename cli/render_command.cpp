/*
 * Turns parsed command-line options into one image file or a numbered run of them. Options are
 * parsed and checked first, then the first output is opened, the layer is loaded or filled, and
 * the effect session is created with the layer's dimensions. One session and one layer serve the
 * whole run: for each frame the session's changes are applied at that frame, the picture is
 * rendered, and its file is written and committed before the next is opened.
 */
#include "render_command.h"

#include <memory>
#include <optional>

#include "atomic_output.h"
#include "cli_error.h"
#include "frame_render.h"
#include "image_files.h"
#include "option_syntax.h"
#include "progress.h"
#include "size_limits.h"
#include "text.h"

namespace vexa::cli {

// The sizes are narrowed to int here without a check, so the caller must have bounded them first,
// as LoadLayer does.
Picture SolidLayer(const LayerSize& size, const Rgba& color, Depth depth) {
    Picture layer(int(size.width), int(size.height), depth);
    for (int y = 0; y < layer.height(); ++y) {
        for (int x = 0; x < layer.width(); ++x) layer.Set(x, y, color);
    }
    return layer;
}

// An input file wins over the size and colour options, which are then not even parsed. With no
// depth given, a solid layer is 8-bit, while a file's reader receives the empty option and reports
// the depth it uses.
Picture LoadLayer(const LayerOptions& options, std::optional<Depth> depth,
                  const Downsample& downsample) {
    if (!options.input.empty()) {
        ImageFileReader reader(options.input, depth);
        // The reader knows the dimensions before Read is called, so an oversized render is refused
        // before the picture is read.
        CheckRenderMemory(reader.width(), reader.height(), reader.pictureDepth(), downsample);
        return reader.Read().picture;
    }
    LayerSize size = kDefaultLayerSize;
    if (!options.size.empty()) size = ParseLayerSize(options.size);
    CheckLayerSize(size.width, size.height, "--size");
    const Depth layerDepth = depth.value_or(Depth::k8);
    const Rgba color = options.layerColor.empty() ? kDefaultLayerColor
                                                  : ParseLayerColor(options.layerColor, layerDepth);
    CheckRenderMemory(size.width, size.height, layerDepth, downsample);
    return SolidLayer(size, color, layerDepth);
}

void RunRender(const RenderOptions& options) {
    // Everything that can be checked without rendering is checked first, so
    // a mistake costs no render time and leaves no file behind.
    const std::optional<Depth> depth =
        options.depth.empty() ? std::nullopt : std::optional<Depth>(ParseDepth(options.depth));
    FrameSpec spec;
    spec.smart = options.path != "classic";
    if (!options.downsample.empty()) spec.downsample = ParseDownsample(options.downsample);
    if (!options.region.empty()) spec.region = ParseRegion(options.region);
    // Zero and negative counts become 1, so --tiles 1 passes the classic check below and
    // stepsPerFrame is never zero.
    spec.tiles = options.tiles > 0 ? options.tiles : 1;
    spec.threads = options.threads;
    spec.rate = ParseFrameRate(options.fps);
    if (!spec.smart && (spec.region || spec.tiles > 1)) {
        throw CliError(ExitCode::kUsage, std::string(spec.region ? "--region" : "--tiles") +
                                             " sends smart requests; it cannot be used with "
                                             "--path classic");
    }
    std::optional<FrameRange> frames;
    std::optional<FramePattern> pattern;
    if (!options.frames.empty()) {
        frames = ParseFrames(options.frames);
        pattern.emplace(options.output);
        // Later frames have later times, so testing the last one covers the range.
        if (!FrameTimeFits(frames->last, spec.rate)) {
            throw CliError(ExitCode::kUsage,
                           "frame " + std::to_string(frames->last) + " at --fps " + options.fps +
                               " lies beyond the host's time range (2^31 ticks)");
        }
    }
    const auto outputOf = [&](long frame) {
        return pattern ? pattern->NameOf(frame) : options.output;
    };
    // Without --frames the loop below runs once, at frame 0.
    const long first = frames ? frames->first : 0;
    const long last = frames ? frames->last : 0;
    CheckWritableFormat(outputOf(first));
    // The first file's temporary file is made now: a folder that is missing
    // or cannot be written is reported before any rendering.
    std::optional<AtomicOutput> file(std::in_place, outputOf(first));

    Picture layer =
        LoadLayer({options.input, options.size, options.layerColor}, depth, spec.downsample);

    host::HostOptions hostOptions;
    hostOptions.layer_width = layer.width();
    hostOptions.layer_height = layer.height();
    // The host's checks on every render (copies of the layer and the frame)
    // belong in the tests; a user's render reads and writes in place.
    hostOptions.render_checks = false;
    EffectSession session(options.module, hostOptions);
    session.Prepare(options.changes);

    const long count = last - first + 1;
    const int stepsPerFrame = spec.tiles * spec.tiles;
    // The total is tiles squared per frame: frames 10-19 with 3 tiles give 10 * 9 = 90 steps. The
    // cap keeps the cast to int in range.
    Progress progress(frames ? "frames" : "render",
                      int(std::min<long long>(count * stepsPerFrame, 1 << 30)));
    for (long frame = first; frame <= last; ++frame) {
        session.ApplyAt(double(frame));
        spec.frame = frame;
        // The first pass uses the file opened before the layer was loaded; later passes find it
        // reset and open their own.
        if (!file) file.emplace(outputOf(frame));
        const RenderedFrame rendered =
            RenderFrame(session.host(), layer, spec, [&] { progress.Advance(); });
        // The layer is not needed for writing the last frame.
        if (frame == last) layer = Picture();
        WriteImage(rendered.picture, file->finalPath(), file->writer());
        file->Commit();
        file.reset();
    }
}

}  // namespace vexa::cli
