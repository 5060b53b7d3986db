// tessel_ab: builds of the module side by side, for judging optimisations
// on a machine that other work keeps busy. The modules are loaded into one
// process, each in its own stand-in host; every round times each case once
// with each build and once the peer (OpenImageIO's checker at the case's
// depth), so that a change of load hits them all alike. The figures are the
// fastest round of each, in CPU nanoseconds per pixel of the timed iterate
// (the bench's own measure), each build's time over the peer's, and the last
// build's over the first's.
//
//   tessel_ab --module=old/Vexa_Tessel.so --module=build/Vexa_Tessel.so
//             [--rounds=15] [--size=960x540] [--threads=1] [--no-peer] CASE...
//
// A case is GEOMETRY/DEPTH/BLEND, e.g. Square/8/None, Hex/16/None,
// Square/32/Hue; with no case, the bench's cases at 8-bit. With one module
// and --no-peer --rounds=1 it is the form to hand to callgrind
// (--toggle-collect='*TimedIterate*') for instruction counts.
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

#include "bench_scene.h"
#include "host.h"
#include "param_store.h"
#include "render.h"
#include "render_control.h"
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

struct Case {
    std::string geometry;
    PixelDepth depth = PixelDepth::k8;
    std::string blend;
    std::string label;
};

std::unique_ptr<Host> StartHost(const std::string& module, const Options& options) {
    vexa::host::HostOptions host_options;
    host_options.layer_width = options.width;
    host_options.layer_height = options.height;
    auto host = std::make_unique<Host>(host_options);
    host->Load(module);
    host->Start();
    InstallTimedIterate(*host);
    vexa::host::RenderControlOf(*host).threads.store(options.threads);
    return host;
}

// CPU seconds of the iterate of one smart render of the whole frame.
double TimeEffect(Host& host, const Case& c, const World& layer) {
    SetScene(host.params(), c.geometry, c.blend);
    vexa::host::RenderJob job;
    job.layer = &layer;
    IterateProbe& probe = Probe();
    probe.Reset();
    const vexa::host::RenderOutcome outcome = vexa::host::RenderSmart(host, job);
    if (outcome.err != PF_Err_NONE || probe.lastError != PF_Err_NONE || probe.calls != 1) {
        std::cerr << c.label << ": the render failed, error " << outcome.err << "\n";
        std::exit(1);
    }
    return probe.cpuSeconds;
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

bool ParseCase(const std::string& text, Case* c) {
    const auto first = text.find('/');
    const auto second = first == std::string::npos ? first : text.find('/', first + 1);
    if (second == std::string::npos) return false;
    c->geometry = text.substr(0, first);
    const auto depth = vexa::host::ParseDepth(text.substr(first + 1, second - first - 1));
    if (!depth) return false;
    c->depth = *depth;
    c->blend = text.substr(second + 1);
    c->label = text;
    return true;
}

bool ParseArgs(int argc, char** argv, Options* options, std::vector<Case>* cases) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&arg](const char* flag, std::string* out) {
            const std::string prefix = std::string(flag) + "=";
            if (arg.rfind(prefix, 0) != 0) return false;
            *out = arg.substr(prefix.size());
            return true;
        };
        std::string v;
        if (value("--module", &v)) {
            options->modules.push_back(v);
        } else if (value("--rounds", &v)) {
            options->rounds = std::atoi(v.c_str());
        } else if (value("--threads", &v)) {
            options->threads = std::atoi(v.c_str());
        } else if (value("--size", &v)) {
            if (std::sscanf(v.c_str(), "%dx%d", &options->width, &options->height) != 2) {
                return false;
            }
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
        for (const char* text : {"Square/8/None", "Diamond/8/None", "Triangle/8/None",
                                 "Hex/8/None"}) {
            Case c;
            ParseCase(text, &c);
            cases.push_back(c);
        }
    }
    std::vector<std::unique_ptr<vexa::host::Host>> hosts;
    for (const std::string& module : options.modules) hosts.push_back(StartHost(module, options));

    std::vector<World> layers;
    for (PixelDepth depth : vexa::host::kAllDepths) {
        layers.push_back(GradientLayer(options.width, options.height, depth));
    }
    const auto layer_for = [&](PixelDepth depth) -> const World& {
        return layers[depth == PixelDepth::k8 ? 0 : depth == PixelDepth::k16 ? 1 : 2];
    };

    constexpr double kNone = std::numeric_limits<double>::infinity();
    // best[case][module], the peer last.
    std::vector<std::vector<double>> best(cases.size(),
                                          std::vector<double>(hosts.size() + 1, kNone));
    for (int round = 0; round < options.rounds; ++round) {
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const Case& c = cases[i];
            for (std::size_t m = 0; m < hosts.size(); ++m) {
                best[i][m] = std::min(best[i][m], TimeEffect(*hosts[m], c, layer_for(c.depth)));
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
