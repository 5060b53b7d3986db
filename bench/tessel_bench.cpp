// The speed of the effect on a 3840 x 2160 frame at 1 and 2 threads, set
// against a peer and two floors measured in the same run:
// - the effect through the stand-in host's smart render, timed as a host
//   times it: the pre-render and the smart render, with the worlds handed
//   over ready and rendered in place (bench_frame.h);
// - the peer: OpenImageIO's checker filling a 4-channel frame of the same
//   size, at uint8 and at float, on the same number of threads;
// - the floors: the host's iterate over the same world with a callback that
//   only copies the input pixel, and a memset of the frame.
// A few cases also run at 4 threads when the machine has 4 cores, for the
// serial part of a render. After the usual benchmark output it prints a
// ratio table in Markdown and the goals (ratio_table.h).
//
// Flags besides Google Benchmark's: --iterations=N (renders per repetition),
// --repetitions=N (the table takes the fastest), --table=FILE (also write the
// table there).
#include <benchmark/benchmark.h>

#include <OpenImageIO/imagebuf.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_frame.h"
#include "bench_peer.h"
#include "control_values.h"
#include "host.h"
#include "param_store.h"
#include "ratio_table.h"
#include "render.h"
#include "timed_iterate.h"
#include "world.h"

namespace tessel_bench {
namespace {

using vexa::host::Host;
using vexa::host::PixelDepth;
using vexa::host::World;

constexpr A_long kFrameWidth = 3840;
constexpr A_long kFrameHeight = 2160;
constexpr double kFramePixels = double{kFrameWidth} * kFrameHeight;

constexpr const char* kGeometries[] = {"Square", "Diamond", "Triangle", "Hex"};
constexpr PixelDepth kDepths[] = {PixelDepth::k8, PixelDepth::k16, PixelDepth::kFloat};

int g_iterations = 2;
int g_repetitions = 3;

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The process CPU time of the timed spans, per iteration, in milliseconds.
void SetCpuCounter(benchmark::State& state, double cpu_seconds) {
    state.counters[kCpuMsCounter] =
        benchmark::Counter(cpu_seconds * 1e3, benchmark::Counter::kAvgIterations);
}

// The loaded module, the layers and the output worlds, made once and shared
// by every case, as a host keeps its layer and its pool of worlds.
class EffectBench {
public:
    static EffectBench& Get() {
        static EffectBench bench;
        return bench;
    }

    Host& host() { return *host_; }

    const World& Layer(PixelDepth depth) {
        std::unique_ptr<World>& layer = layers_[depth];
        if (!layer) {
            layer = std::make_unique<World>(GradientLayer(kFrameWidth, kFrameHeight, depth));
        }
        return *layer;
    }

    World& Target(PixelDepth depth) {
        std::unique_ptr<World>& target = targets_[depth];
        if (!target) target = std::make_unique<World>(kFrameWidth, kFrameHeight, depth);
        return *target;
    }

    std::vector<std::string> BlendChoices() {
        const auto& params = host_->params();
        const auto choices = vexa::host::PopupChoices(params.At(params.Find("Blend Mode")).def);
        std::vector<std::string> chosen;
        for (const std::string& choice : choices) {
            if (!vexa::host::IsSeparatorChoice(choice)) chosen.push_back(choice);
        }
        return chosen;
    }

private:
    EffectBench() : host_(StartBenchHost(TESSEL_MODULE_PATH, kFrameWidth, kFrameHeight)) {}

    std::unique_ptr<Host> host_;
    std::map<PixelDepth, std::unique_ptr<World>> layers_;
    std::map<PixelDepth, std::unique_ptr<World>> targets_;
};

// One smart render of the whole frame per iteration, timed as the host
// times it; the copy floor takes the time of its iterate alone, the
// protocol's own per-pixel cost. The target is filled with the sentinel
// before the first render, whose image is checked for unwritten pixels.
void RunThroughHost(benchmark::State& state, const BenchCase& c, IterateMode mode) {
    EffectBench& bench = EffectBench::Get();
    const std::string geometry = c.kind == CaseKind::kEffect ? c.geometry : "Square";
    const std::string blend = c.kind == CaseKind::kEffect ? c.blend : "None";
    ConfigureCase(bench.host(), geometry, blend, c.threads);
    const World& layer = bench.Layer(c.depth);
    World& target = bench.Target(c.depth);
    target.FillSentinel();

    IterateProbe& probe = Probe();
    probe.mode = mode;
    probe.floorSource = const_cast<PF_EffectWorld*>(layer.def());
    bool checked = false;
    double cpu_seconds = 0.0;
    for (auto _ : state) {
        const TimedRender render = RenderTimed(bench.host(), layer, target);
        if (!render.ok()) {
            state.SkipWithError(("render failed, error " + std::to_string(render.outcome.err) +
                                 ", iterate calls " + std::to_string(render.iterateCalls))
                                    .c_str());
            break;
        }
        if (!checked) {
            checked = true;
            if (!render.outcome.clean() || target.CountSentinels() != 0) {
                state.SkipWithError("the render left pixels unwritten or misused the host");
                break;
            }
        }
        const bool floor = mode == IterateMode::kCopyFloor;
        state.SetIterationTime(floor ? render.iterateSeconds : render.seconds);
        cpu_seconds += floor ? render.iterateCpuSeconds : render.cpuSeconds;
    }
    probe.mode = IterateMode::kEffect;
    SetCpuCounter(state, cpu_seconds);
}

void RunPeer(benchmark::State& state, const BenchCase& c) {
    const OIIO::TypeDesc type =
        c.depth == PixelDepth::kFloat ? OIIO::TypeDesc::FLOAT : OIIO::TypeDesc::UINT8;
    OIIO::ImageBuf frame(OIIO::ImageSpec(kFrameWidth, kFrameHeight, 4, type));
    // Every page touched before timing, as the effect's worlds and the
    // memset floor's frame are: the first fill of a fresh frame pays its
    // page faults, more or less as the system finds large pages, and would
    // flatter every ratio to the peer by that.
    FillPeer(frame, c.threads);
    double cpu_seconds = 0.0;
    for (auto _ : state) {
        const double cpu_start = ProcessCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        const bool ok = FillPeer(frame, c.threads);
        state.SetIterationTime(SecondsSince(start));
        cpu_seconds += ProcessCpuSeconds() - cpu_start;
        if (!ok) {
            state.SkipWithError(("checker failed: " + frame.geterror()).c_str());
            break;
        }
    }
    SetCpuCounter(state, cpu_seconds);
}

void RunMemset(benchmark::State& state, const BenchCase& c) {
    const std::size_t bytes =
        static_cast<std::size_t>(kFramePixels) * vexa::host::BytesPerPixel(c.depth);
    std::unique_ptr<unsigned char[]> frame(new unsigned char[bytes]);
    std::memset(frame.get(), 0, bytes);  // touch every page before timing
    const std::size_t band = bytes / c.threads;
    int value = 0;
    double cpu_seconds = 0.0;
    for (auto _ : state) {
        value = (value + 1) & 0xFF;
        const double cpu_start = ProcessCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::thread> workers;
        for (int t = 1; t < c.threads; ++t) {
            const std::size_t begin = band * t;
            const std::size_t end = t + 1 == c.threads ? bytes : begin + band;
            workers.emplace_back([&frame, begin, end, value] {
                std::memset(frame.get() + begin, value, end - begin);
            });
        }
        std::memset(frame.get(), value, band);
        for (std::thread& worker : workers) worker.join();
        state.SetIterationTime(SecondsSince(start));
        cpu_seconds += ProcessCpuSeconds() - cpu_start;
        benchmark::DoNotOptimize(frame.get());
    }
    SetCpuCounter(state, cpu_seconds);
}

void Register(const BenchCase& c, std::vector<BenchCase>* cases) {
    cases->push_back(c);
    benchmark::RegisterBenchmark(c.Name().c_str(),
                                 [c](benchmark::State& state) {
                                     switch (c.kind) {
                                         case CaseKind::kEffect:
                                             RunThroughHost(state, c, IterateMode::kEffect);
                                             break;
                                         case CaseKind::kCopyFloor:
                                             RunThroughHost(state, c, IterateMode::kCopyFloor);
                                             break;
                                         case CaseKind::kPeer:
                                             RunPeer(state, c);
                                             break;
                                         case CaseKind::kMemsetFloor:
                                             RunMemset(state, c);
                                             break;
                                     }
                                 })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(g_iterations)
        ->Repetitions(g_repetitions);
}

std::vector<BenchCase> RegisterAll() {
    std::vector<BenchCase> cases;
    const auto each_thread_count = [&](BenchCase c) {
        const std::vector<int> counts =
            InScalingTable(c)
                ? ScalingThreadCounts()
                : std::vector<int>(std::begin(kPairThreadCounts), std::end(kPairThreadCounts));
        for (int threads : counts) {
            c.threads = threads;
            Register(c, &cases);
        }
    };
    for (PixelDepth depth : {PixelDepth::k8, PixelDepth::kFloat}) {
        BenchCase peer;
        peer.kind = CaseKind::kPeer;
        peer.depth = depth;
        each_thread_count(peer);
    }
    for (PixelDepth depth : kDepths) {
        BenchCase floor;
        floor.depth = depth;
        floor.kind = CaseKind::kMemsetFloor;
        each_thread_count(floor);
        floor.kind = CaseKind::kCopyFloor;
        each_thread_count(floor);
    }
    for (PixelDepth depth : kDepths) {
        for (const char* geometry : kGeometries) {
            BenchCase effect;
            effect.kind = CaseKind::kEffect;
            effect.depth = depth;
            effect.geometry = geometry;
            effect.blend = "None";
            each_thread_count(effect);
        }
    }
    for (const std::string& blend : EffectBench::Get().BlendChoices()) {
        if (blend == "None") continue;
        BenchCase effect;
        effect.kind = CaseKind::kEffect;
        effect.depth = PixelDepth::k8;
        effect.geometry = "Square";
        effect.blend = blend;
        each_thread_count(effect);
    }
    return cases;
}

std::string CpuModel() {
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line)) {
        if (line.rfind("model name", 0) == 0) {
            const auto colon = line.find(':');
            if (colon != std::string::npos) return line.substr(colon + 2);
        }
    }
    return "unknown";
}

// The 1-minute load average, as /proc/loadavg gives it.
std::string LoadAverage() {
    std::ifstream loadavg("/proc/loadavg");
    std::string one_minute;
    return loadavg >> one_minute ? one_minute : std::string("unknown");
}

// Takes this program's own flags out of argv; Google Benchmark gets the rest.
bool TakeOwnFlags(int* argc, char** argv, std::string* table_path) {
    int kept = 1;
    for (int i = 1; i < *argc; ++i) {
        const std::string arg = argv[i];
        std::string value;
        if (FlagValue(arg, "--iterations", &value)) {
            g_iterations = std::atoi(value.c_str());
        } else if (FlagValue(arg, "--repetitions", &value)) {
            g_repetitions = std::atoi(value.c_str());
        } else if (FlagValue(arg, "--table", &value)) {
            *table_path = value;
        } else {
            argv[kept++] = argv[i];
        }
    }
    *argc = kept;
    if (g_iterations < 1 || g_repetitions < 1) {
        std::cerr << "--iterations and --repetitions take a number of at least 1\n";
        return false;
    }
    return true;
}

}  // namespace
}  // namespace tessel_bench

int main(int argc, char** argv) {
    using namespace tessel_bench;
    std::string table_path;
    if (!TakeOwnFlags(&argc, argv, &table_path)) return 2;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;

    const std::vector<BenchCase> cases = RegisterAll();
    CollectingReporter reporter;
    const std::string load_before = LoadAverage();
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const std::string load_after = LoadAverage();

    std::ostringstream table;
    table << "Frame " << kFrameWidth << " x " << kFrameHeight
          << "; machine: " << std::thread::hardware_concurrency() << " CPUs, " << CpuModel() << "; "
          << g_iterations << " renders per repetition, fastest of " << g_repetitions
          << " repetitions; load average " << load_before << " before, " << load_after
          << " after.\n";
    PrintRatioTable(table, cases, reporter.fastest(), kFramePixels);
    std::cout << table.str();
    if (!table_path.empty()) {
        std::ofstream file(table_path);
        file << table.str();
        if (!file) {
            std::cerr << "could not write " << table_path << "\n";
            return 1;
        }
    }
    return 0;
}
