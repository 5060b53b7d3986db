#include "ratio_table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace tessel_bench {
namespace {

using vexa::host::PixelDepth;

constexpr int kThreadCounts[] = {1, 2};

// The goals, all at 2 threads, as times over the peer's of the same depth
// (the uint8 checker for 8 and 16 bits, the float one for 32f).
constexpr int kGoalThreads = 2;
constexpr double kSquareGoal = 0.5;
constexpr double kDiamondTriangleGoal = 0.6;
constexpr double kHexGoal = 0.8;
constexpr double kDeepGoal = 0.8;       // every geometry at 16-bit and at 32f
constexpr double kBlendModeGoal = 1.5;  // every blend mode, Square 8-bit
constexpr double kScalingGoal = 0.55;   // 2-thread time over 1-thread time
constexpr char kNone[] = "None";
constexpr char kSquare[] = "Square";
constexpr const char* kGeometries[] = {"Square", "Diamond", "Triangle", "Hex"};

// A figure that was not measured (the case did not run, or failed).
constexpr double kMissing = std::numeric_limits<double>::quiet_NaN();
bool Measured(double value) { return !std::isnan(value); }

std::string Cell(double value, const char* format) {
    if (!Measured(value)) return "-";
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

double Ratio(double a, double b) { return b > 0.0 ? a / b : kMissing; }

BenchCase Effect(const char* geometry, PixelDepth depth, const char* blend, int threads) {
    BenchCase c;
    c.kind = CaseKind::kEffect;
    c.geometry = geometry;
    c.depth = depth;
    c.blend = blend;
    c.threads = threads;
    return c;
}

bool IsSquare8BlendMode(const BenchCase& c) {
    return c.kind == CaseKind::kEffect && c.geometry == kSquare && c.depth == PixelDepth::k8 &&
           c.blend != kNone;
}

class Results {
public:
    explicit Results(const std::map<std::string, Fastest>& fastest) : fastest_(fastest) {}

    Fastest Of(const BenchCase& c) const {
        const auto found = fastest_.find(c.Name());
        return found == fastest_.end() ? Fastest{kMissing, kMissing} : found->second;
    }

    // The peer the effect at this depth is set against: the checker at float
    // for float frames, at uint8 for the integer depths (the peer has no
    // 16-bit run of its own).
    Fastest Peer(PixelDepth depth, int threads) const {
        BenchCase peer;
        peer.kind = CaseKind::kPeer;
        peer.depth = depth == PixelDepth::kFloat ? PixelDepth::kFloat : PixelDepth::k8;
        peer.threads = threads;
        return Of(peer);
    }

    Fastest CopyFloor(PixelDepth depth, int threads) const {
        BenchCase floor;
        floor.kind = CaseKind::kCopyFloor;
        floor.depth = depth;
        floor.threads = threads;
        return Of(floor);
    }

private:
    const std::map<std::string, Fastest>& fastest_;
};

void PrintGoal(std::ostream& out, const std::string& goal, double wall, double cpu, double limit,
               const std::string& detail) {
    out << "| " << goal << " | " << Cell(wall, "%.3f") << " | " << Cell(cpu, "%.3f") << " | "
        << Cell(limit, "%.2f") << " | "
        << (!Measured(wall) ? "not run" : wall <= limit ? "met" : "MISSED") << " | " << detail
        << " |\n";
}

// The worst of a set of cases against the peer: the wall ratio, the CPU
// ratio of the same case, and its label.
struct Worst {
    double wall = kMissing;
    double cpu = kMissing;
    std::string label;

    void Consider(const BenchCase& c, const Results& results) {
        const Fastest effect = results.Of(c);
        const Fastest peer = results.Peer(c.depth, c.threads);
        const double ratio = Ratio(effect.wall_ms, peer.wall_ms);
        if (!Measured(ratio) || ratio <= wall) return;
        wall = ratio;
        cpu = Ratio(effect.cpu_ms, peer.cpu_ms);
        label = c.Label();
    }
};

void PrintGoals(std::ostream& out, const std::vector<BenchCase>& cases, const Results& results) {
    out << "\n| goal, at 2 threads | measured | by CPU time | limit | | worst case |\n"
           "|---|---:|---:|---:|---|---|\n";
    const auto peer_goal = [&](const char* goal, const char* geometry, PixelDepth depth,
                               double limit) {
        Worst one;
        one.Consider(Effect(geometry, depth, kNone, kGoalThreads), results);
        PrintGoal(out, goal, one.wall, one.cpu, limit, "");
    };
    peer_goal("Square 8-bit None / peer uint8", kSquare, PixelDepth::k8, kSquareGoal);
    peer_goal("Diamond 8-bit None / peer uint8", "Diamond", PixelDepth::k8,
              kDiamondTriangleGoal);
    peer_goal("Triangle 8-bit None / peer uint8", "Triangle", PixelDepth::k8,
              kDiamondTriangleGoal);
    peer_goal("Hex 8-bit None / peer uint8", "Hex", PixelDepth::k8, kHexGoal);

    Worst deep16;
    Worst deepFloat;
    for (const char* geometry : kGeometries) {
        deep16.Consider(Effect(geometry, PixelDepth::k16, kNone, kGoalThreads), results);
        deepFloat.Consider(Effect(geometry, PixelDepth::kFloat, kNone, kGoalThreads), results);
    }
    PrintGoal(out, "every geometry 16-bit None / peer uint8", deep16.wall, deep16.cpu,
              kDeepGoal, deep16.label);
    PrintGoal(out, "every geometry 32f None / peer float", deepFloat.wall, deepFloat.cpu,
              kDeepGoal, deepFloat.label);

    // The worst case of each of the two goals that hold for many cases.
    Worst blend;
    double worst_scaling = kMissing;
    std::string worst_scaling_case;
    for (const BenchCase& c : cases) {
        if (c.kind != CaseKind::kEffect || c.threads != kGoalThreads) continue;
        BenchCase one_thread = c;
        one_thread.threads = 1;
        const double scaling = Ratio(results.Of(c).wall_ms, results.Of(one_thread).wall_ms);
        if (Measured(scaling) && !(scaling <= worst_scaling)) {
            worst_scaling = scaling;
            worst_scaling_case = c.Label();
        }
        if (IsSquare8BlendMode(c)) blend.Consider(c, results);
    }
    PrintGoal(out, "every blend mode, Square 8-bit / peer uint8", blend.wall, blend.cpu,
              kBlendModeGoal, blend.label);
    PrintGoal(out, "2-thread time / 1-thread time", worst_scaling, kMissing, kScalingGoal,
              worst_scaling_case);
}

}  // namespace

const char* ShortDepthName(PixelDepth depth) {
    switch (depth) {
        case PixelDepth::k8:
            return "8-bit";
        case PixelDepth::k16:
            return "16-bit";
        case PixelDepth::kFloat:
            return "32f";
    }
    return "?";
}

std::string BenchCase::Label() const {
    const std::string depth_name = ShortDepthName(depth);
    switch (kind) {
        case CaseKind::kEffect:
            return geometry + " " + depth_name + " " + blend;
        case CaseKind::kPeer:
            return std::string("peer: OIIO checker ") +
                   (depth == PixelDepth::kFloat ? "float" : "uint8");
        case CaseKind::kCopyFloor:
            return "floor: iterate copy " + depth_name;
        case CaseKind::kMemsetFloor:
            return "floor: memset " + depth_name;
    }
    return "?";
}

std::string BenchCase::Name() const { return Label() + "/threads:" + std::to_string(threads); }

void CollectingReporter::ReportRuns(const std::vector<Run>& runs) {
    for (const Run& run : runs) {
        if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
        const double wall_ms =
            run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e3;
        const auto counter = run.counters.find(kCpuMsCounter);
        const double cpu_ms = counter == run.counters.end() ? kMissing : counter->second.value;
        const std::string& name = run.run_name.function_name;
        const auto found = fastest_.find(name);
        if (found == fastest_.end()) {
            fastest_.emplace(name, Fastest{wall_ms, cpu_ms});
        } else {
            found->second.wall_ms = std::min(found->second.wall_ms, wall_ms);
            found->second.cpu_ms = std::min(found->second.cpu_ms, cpu_ms);
        }
    }
    ConsoleReporter::ReportRuns(runs);
}

void PrintRatioTable(std::ostream& out, const std::vector<BenchCase>& cases,
                     const std::map<std::string, Fastest>& fastest, double pixels) {
    const Results results(fastest);
    out << "\nms: wall time per frame; ns/px: wall time per pixel; cpu: CPU time of all threads"
           " per pixel; x peer: against the checker at uint8 (8/16-bit) or float (32f);"
           " x copy: against the iterate copy floor of the same depth.\n\n";
    out << "| case | 1T ms | 1T ns/px | 1T cpu | 1T x peer | 1T x copy | 2T ms | 2T ns/px"
           " | 2T cpu | 2T x peer | 2T x copy | 2T/1T | 2T x None |\n";
    out << "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n";

    std::vector<std::string> printed;
    for (const BenchCase& row : cases) {
        const std::string label = row.Label();
        if (std::find(printed.begin(), printed.end(), label) != printed.end()) continue;
        printed.push_back(label);
        BenchCase one = row;
        BenchCase two = row;
        one.threads = 1;
        two.threads = 2;
        if (!Measured(results.Of(one).wall_ms) && !Measured(results.Of(two).wall_ms)) {
            continue;  // filtered out of this run
        }

        out << "| " << label;
        double wall_ms[2] = {kMissing, kMissing};
        for (int i = 0; i < 2; ++i) {
            BenchCase c = row;
            c.threads = kThreadCounts[i];
            const Fastest f = results.Of(c);
            wall_ms[i] = f.wall_ms;
            out << " | " << Cell(f.wall_ms, "%.2f") << " | " << Cell(f.wall_ms * 1e6 / pixels, "%.2f")
                << " | " << Cell(f.cpu_ms * 1e6 / pixels, "%.2f") << " | "
                << Cell(Ratio(f.wall_ms, results.Peer(c.depth, c.threads).wall_ms), "%.2f")
                << " | "
                << Cell(Ratio(f.wall_ms, results.CopyFloor(c.depth, c.threads).wall_ms), "%.2f");
        }
        out << " | " << Cell(Ratio(wall_ms[1], wall_ms[0]), "%.2f");
        double over_none = kMissing;
        if (IsSquare8BlendMode(row)) {
            over_none =
                Ratio(wall_ms[1], results.Of(Effect(kSquare, PixelDepth::k8, kNone, 2)).wall_ms);
        }
        out << " | " << Cell(over_none, "%.2f") << " |\n";
    }
    PrintGoals(out, cases, results);
}

}  // namespace tessel_bench
