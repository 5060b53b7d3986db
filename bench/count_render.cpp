// tessel_count: renders cases through the stand-in host as the bench times
// them (bench_frame.h), and nothing else: no peer, no OpenImageIO, so that
// it runs under valgrind on machines whose OpenImageIO libraries use
// instructions valgrind does not know. Prints each render's wall and CPU
// time and its iterate's.
//
//   valgrind --tool=callgrind --separate-threads=yes build/bench/tessel_count
//       --module=build/Vexa_Tessel.so --size=1920x1080 --threads=2 Square/32/None
//
// Per thread, the smart render command's inclusive count on the first
// thread minus its iterate's is the work done outside the parallel bands;
// IterateBand's count on each thread is that thread's band.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "bench_frame.h"
#include "host.h"
#include "world.h"

namespace {

struct Options {
    std::string module;
    A_long width = 960;
    A_long height = 540;
    int threads = 1;
    int renders = 1;
    std::vector<tessel_bench::Case> cases;
};

bool ParseArgs(int argc, char** argv, Options* options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        std::string v;
        if (tessel_bench::FlagValue(arg, "--module", &v)) {
            options->module = v;
        } else if (tessel_bench::FlagValue(arg, "--threads", &v)) {
            options->threads = std::atoi(v.c_str());
        } else if (tessel_bench::FlagValue(arg, "--renders", &v)) {
            options->renders = std::atoi(v.c_str());
        } else if (tessel_bench::FlagValue(arg, "--size", &v)) {
            if (!tessel_bench::ParseSize(v, &options->width, &options->height)) return false;
        } else {
            tessel_bench::Case c;
            if (!tessel_bench::ParseCase(arg, &c)) return false;
            options->cases.push_back(c);
        }
    }
    return !options->module.empty() && !options->cases.empty() && options->threads >= 1 &&
           options->renders >= 1 && options->width >= 2 && options->height >= 2;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tessel_bench;
    Options options;
    if (!ParseArgs(argc, argv, &options)) {
        std::cerr << "usage: tessel_count --module=MODULE [--size=WxH] [--threads=N]\n"
                     "                    [--renders=N] GEOMETRY/DEPTH/BLEND...\n";
        return 2;
    }
    const auto host = StartBenchHost(options.module, options.width, options.height);
    for (const Case& c : options.cases) {
        const vexa::host::World layer = GradientLayer(options.width, options.height, c.depth);
        vexa::host::World target(options.width, options.height, c.depth);
        ConfigureCase(*host, c.geometry, c.blend, options.threads);
        for (int i = 0; i < options.renders; ++i) {
            const TimedRender render = RenderTimed(*host, layer, target);
            if (!render.ok()) {
                std::cerr << c.label << ": the render failed, error " << render.outcome.err << "\n";
                return 1;
            }
            std::printf("%s: render %.2f ms (CPU %.2f ms), iterate %.2f ms (CPU %.2f ms)\n",
                        c.label.c_str(), render.seconds * 1e3, render.cpuSeconds * 1e3,
                        render.iterateSeconds * 1e3, render.iterateCpuSeconds * 1e3);
        }
    }
    return 0;
}
