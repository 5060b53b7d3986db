// tessel_ab: builds of the module side by side, for judging optimisations
// on a machine that other work keeps busy. The modules are loaded into one
// process, each in its own stand-in host; every round times each case once
// with each build and once the peer (OpenImageIO's checker at the case's
// depth), so that a change of load hits them all alike. The figures are the
// fastest round of each, in CPU nanoseconds per pixel of the render as the
// bench times it (bench_frame.h), each build's time over the peer's, and
// the last build's over the first's.
//
//   tessel_ab --module=old/Vexa_Tessel.so --module=build/Vexa_Tessel.so
//             [--rounds=15] [--size=960x540] [--threads=1] [--no-peer] CASE...
//
// A case is GEOMETRY/DEPTH/BLEND, e.g. Square/8/None, Hex/16/None,
// Square/32/Hue; with no case, the bench's cases at 8-bit. For instruction
// counts under callgrind use tessel_count, which has no OpenImageIO.
#include <OpenImageIO/imagebuf.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench_frame.h"
#include "bench_peer.h"
#include "host.h"
#include "render.h"
#include "timed_iterate.h"
#include "world.h"

namespace tessel_bench {
namespace {

using vexa::host::Host;
using vexa::host::PixelDepth;
using vexa::host::World;

struct Options {
    std::vector<std::string> modules;
    int rounds = 15;
    A_long width = 960;
    A_long height = 540;
    int threads = 1;
    bool peer = true;
};

// CPU seconds of one smart render of the whole frame into `target`.
double TimeEffect(Host& host, const Case& c, const World& layer, World& target,
                  const Options& options) {
    ConfigureCase(host, c.geometry, c.blend, options.threads);
    const TimedRender render = RenderTimed(host, layer, target);
    if (!render.ok()) {
        std::cerr << c.label << ": the render failed, error " << render.outcome.err << "\n";
        std::exit(1);
    }
    return render.cpuSeconds;
}

double TimePeer(PixelDepth depth, const Options& options) {
    const OIIO::TypeDesc type =
        depth == PixelDepth::kFloat ? OIIO::TypeDesc::FLOAT : OIIO::TypeDesc::UINT8;
    static std::unique_ptr<OIIO::ImageBuf> frames[2];
    std::unique_ptr<OIIO::ImageBuf>& frame = frames[depth == PixelDepth::kFloat ? 1 : 0];
    if (!frame) {
        frame = std::make_unique<OIIO::ImageBuf>(
            OIIO::ImageSpec(options.width, options.height, 4, type));
    }
    const double start = ProcessCpuSeconds();
    FillPeer(*frame, options.threads);
    return ProcessCpuSeconds() - start;
}

bool ParseArgs(int argc, char** argv, Options* options, std::vector<Case>* cases) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        std::string v;
        if (FlagValue(arg, "--module", &v)) {
            options->modules.push_back(v);
        } else if (FlagValue(arg, "--rounds", &v)) {
            options->rounds = std::atoi(v.c_str());
        } else if (FlagValue(arg, "--threads", &v)) {
            options->threads = std::atoi(v.c_str());
        } else if (FlagValue(arg, "--size", &v)) {
            if (!ParseSize(v, &options->width, &options->height)) return false;
        } else if (arg == "--no-peer") {
            options->peer = false;
        } else {
            Case c;
            if (!ParseCase(arg, &c)) return false;
            cases->push_back(c);
        }
    }
    return !options->modules.empty() && options->rounds >= 1 && options->threads >= 1 &&
           options->width >= 2 && options->height >= 2;
}

}  // namespace
}  // namespace tessel_bench

int main(int argc, char** argv) {
    using namespace tessel_bench;
    Options options;
    std::vector<Case> cases;
    if (!ParseArgs(argc, argv, &options, &cases)) {
        std::cerr << "usage: tessel_ab --module=MODULE [--module=MODULE]... [--rounds=N]\n"
                     "                 [--size=WxH] [--threads=N] [--no-peer]\n"
                     "                 [GEOMETRY/DEPTH/BLEND]...\n";
        return 2;
    }
    if (cases.empty()) {
        for (const char* text :
             {"Square/8/None", "Diamond/8/None", "Triangle/8/None", "Hex/8/None"}) {
            Case c;
            ParseCase(text, &c);
            cases.push_back(c);
        }
    }
    std::vector<std::unique_ptr<vexa::host::Host>> hosts;
    for (const std::string& module : options.modules) {
        hosts.push_back(StartBenchHost(module, options.width, options.height));
    }

    // A layer and a target per depth, kept for every render as a host keeps
    // its layer and its pool of worlds.
    std::vector<World> layers;
    std::vector<World> targets;
    for (PixelDepth depth : vexa::host::kAllDepths) {
        layers.push_back(GradientLayer(options.width, options.height, depth));
        targets.emplace_back(options.width, options.height, depth);
    }
    const auto index_of = [](PixelDepth depth) {
        return depth == PixelDepth::k8 ? 0 : depth == PixelDepth::k16 ? 1 : 2;
    };

    constexpr double kNone = std::numeric_limits<double>::infinity();
    // best[case][module], the peer last.
    std::vector<std::vector<double>> best(cases.size(),
                                          std::vector<double>(hosts.size() + 1, kNone));
    for (int round = 0; round < options.rounds; ++round) {
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const Case& c = cases[i];
            for (std::size_t m = 0; m < hosts.size(); ++m) {
                const int d = index_of(c.depth);
                best[i][m] =
                    std::min(best[i][m], TimeEffect(*hosts[m], c, layers[d], targets[d], options));
            }
            if (options.peer) {
                best[i].back() = std::min(best[i].back(), TimePeer(c.depth, options));
            }
        }
    }

    const double pixels = static_cast<double>(options.width) * options.height;
    std::printf("%d x %d, %d thread(s), fastest of %d rounds; CPU ns per pixel, (x peer)\n",
                options.width, options.height, options.threads, options.rounds);
    for (std::size_t m = 0; m < hosts.size(); ++m) {
        std::printf("  %c: %s\n", static_cast<char>('A' + m), options.modules[m].c_str());
    }
    std::printf("%-24s", "case");
    for (std::size_t m = 0; m < hosts.size(); ++m) {
        std::printf(" %15c", static_cast<char>('A' + m));
    }
    std::printf(" %8s %8s\n", "peer", "last/A");
    for (std::size_t i = 0; i < cases.size(); ++i) {
        std::printf("%-24s", cases[i].label.c_str());
        const double peer = best[i].back();
        for (std::size_t m = 0; m < hosts.size(); ++m) {
            const double ns = best[i][m] * 1e9 / pixels;
            if (options.peer) {
                std::printf(" %7.2f (%5.3f)", ns, best[i][m] / peer);
            } else {
                std::printf(" %15.2f", ns);
            }
        }
        if (options.peer) {
            std::printf(" %8.2f", peer * 1e9 / pixels);
        } else {
            std::printf(" %8s", "-");
        }
        std::printf(" %8.3f\n", best[i][hosts.size() - 1] / best[i][0]);
    }
    return 0;
}
