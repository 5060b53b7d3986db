#include "ratio_table.h"

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <limits>
#include <string>

namespace tessel_bench {
namespace {

using vexa::host::PixelDepth;

constexpr int kThreadCounts[] = {1, 2};

// The goals, all at 2 threads.
constexpr int kGoalThreads = 2;
constexpr double kSquareGoal = 1.0;
constexpr double kDiamondTriangleGoal = 1.2;
constexpr double kHexGoal = 1.5;
constexpr double kSquareFloatGoal = 1.0;
constexpr double kScalingGoal = 0.55;     // 2-thread time over 1-thread time
constexpr double kBlendModeGoal = 2.0;    // any blend mode over "None"
constexpr char kNone[] = "None";
constexpr char kSquare[] = "Square";
// A figure that was not measured (the case did not run, or failed).
constexpr double kMissing = std::numeric_limits<double>::quiet_NaN();
bool Measured(double value) { return !std::isnan(value); }

std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

class Results {
public:
    Results(const std::map<std::string, double>& fastest_ms) : fastest_ms_(fastest_ms) {}

    double Ms(BenchCase c) const {
        const auto found = fastest_ms_.find(c.Name());
        return found == fastest_ms_.end() ? kMissing : found->second;
    }

    // The peer the effect at this depth is set against: the checker at float
    // for float frames, at uint8 for the integer depths (the peer has no
    // 16-bit run of its own).
    double PeerMs(PixelDepth depth, int threads) const {
        BenchCase peer;
        peer.kind = CaseKind::kPeer;
        peer.depth = depth == PixelDepth::kFloat ? PixelDepth::kFloat : PixelDepth::k8;
        peer.threads = threads;
        return Ms(peer);
    }

    double CopyFloorMs(PixelDepth depth, int threads) const {
        BenchCase floor;
        floor.kind = CaseKind::kCopyFloor;
        floor.depth = depth;
        floor.threads = threads;
        return Ms(floor);
    }

    static double Ratio(double a, double b) { return b > 0.0 ? a / b : kMissing; }

private:
    const std::map<std::string, double>& fastest_ms_;
};

std::string Cell(double value, const char* format) {
    return Measured(value) ? Format(format, value) : "-";
}

BenchCase Effect(const char* geometry, PixelDepth depth, const char* blend, int threads) {
    BenchCase c;
    c.kind = CaseKind::kEffect;
    c.geometry = geometry;
    c.depth = depth;
    c.blend = blend;
    c.threads = threads;
    return c;
}

void PrintGoal(std::ostream& out, const std::string& goal, double measured,
               double limit, const std::string& detail) {
    out << "| " << goal << " | " << Cell(measured, "%.3f") << " | " << Format("%.2f", limit)
        << " | " << (!Measured(measured) ? "not run" : measured <= limit ? "met" : "MISSED") << " | "
        << detail << " |\n";
}

void PrintGoals(std::ostream& out, const std::vector<BenchCase>& cases, const Results& results) {
    out << "\n| goal (2 threads) | measured | limit | | |\n|---|---|---|---|---|\n";
    const auto peer_ratio = [&](const char* geometry, PixelDepth depth) {
        const BenchCase c = Effect(geometry, depth, kNone, kGoalThreads);
        return results.Ratio(results.Ms(c), results.PeerMs(depth, kGoalThreads));
    };
    PrintGoal(out, "Square 8-bit None / peer uint8", peer_ratio(kSquare, PixelDepth::k8),
              kSquareGoal, "");
    PrintGoal(out, "Diamond 8-bit None / peer uint8", peer_ratio("Diamond", PixelDepth::k8),
              kDiamondTriangleGoal, "");
    PrintGoal(out, "Triangle 8-bit None / peer uint8", peer_ratio("Triangle", PixelDepth::k8),
              kDiamondTriangleGoal, "");
    PrintGoal(out, "Hex 8-bit None / peer uint8", peer_ratio("Hex", PixelDepth::k8), kHexGoal,
              "");
    PrintGoal(out, "Square 32f None / peer float", peer_ratio(kSquare, PixelDepth::kFloat),
              kSquareFloatGoal, "");

    // The worst case of each of the two "every case" goals.
    double worst_scaling = kMissing;
    std::string worst_scaling_case;
    double worst_blend = kMissing;
    std::string worst_blend_case;
    for (const BenchCase& c : cases) {
        if (c.kind != CaseKind::kEffect || c.threads != kGoalThreads) continue;
        BenchCase one = c;
        one.threads = 1;
        const auto scaling = results.Ratio(results.Ms(c), results.Ms(one));
        if (Measured(scaling) && !(scaling <= worst_scaling)) {
            worst_scaling = scaling;
            worst_scaling_case = c.Label();
        }
        if (c.geometry == kSquare && c.depth == PixelDepth::k8 && c.blend != kNone) {
            const BenchCase none = Effect(kSquare, PixelDepth::k8, kNone, kGoalThreads);
            const auto blend = results.Ratio(results.Ms(c), results.Ms(none));
            if (Measured(blend) && !(blend <= worst_blend)) {
                worst_blend = blend;
                worst_blend_case = c.Label();
            }
        }
    }
    PrintGoal(out, "2-thread time / 1-thread time, worst effect case", worst_scaling,
              kScalingGoal, worst_scaling_case);
    PrintGoal(out, "blend mode / None (Square 8-bit), worst mode", worst_blend, kBlendModeGoal,
              worst_blend_case);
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
        const double ms =
            run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e3;
        const std::string& name = run.run_name.function_name;
        const auto found = fastest_ms_.find(name);
        if (found == fastest_ms_.end()) {
            fastest_ms_.emplace(name, ms);
        } else {
            found->second = std::min(found->second, ms);
        }
    }
    ConsoleReporter::ReportRuns(runs);
}

void PrintRatioTable(std::ostream& out, const std::vector<BenchCase>& cases,
                     const std::map<std::string, double>& fastest_ms, double pixels) {
    const Results results(fastest_ms);
    out << "\nFastest of the repetitions; x peer: against the checker at uint8 (8/16-bit) or"
           " float (32f); x copy: against the iterate copy floor of the same depth.\n\n";
    out << "| case | 1T ms | 1T ns/px | 1T x peer | 1T x copy | 2T ms | 2T ns/px | 2T x peer"
           " | 2T x copy | 2T/1T | 2T x None |\n";
    out << "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n";

    std::vector<std::string> printed;
    for (const BenchCase& row : cases) {
        const std::string label = row.Label();
        if (std::find(printed.begin(), printed.end(), label) != printed.end()) continue;
        printed.push_back(label);

        out << "| " << label;
        double per_thread_ms[2] = {kMissing, kMissing};
        for (int i = 0; i < 2; ++i) {
            BenchCase c = row;
            c.threads = kThreadCounts[i];
            const auto ms = results.Ms(c);
            per_thread_ms[i] = ms;
            const double ns_per_pixel = ms * 1e6 / pixels;
            out << " | " << Cell(ms, "%.2f") << " | " << Cell(ns_per_pixel, "%.2f") << " | "
                << Cell(results.Ratio(ms, results.PeerMs(c.depth, c.threads)), "%.2f") << " | "
                << Cell(results.Ratio(ms, results.CopyFloorMs(c.depth, c.threads)), "%.2f");
        }
        out << " | " << Cell(results.Ratio(per_thread_ms[1], per_thread_ms[0]), "%.2f");
        double over_none = kMissing;
        if (row.kind == CaseKind::kEffect && row.geometry == kSquare &&
            row.depth == PixelDepth::k8 && row.blend != kNone) {
            over_none = results.Ratio(per_thread_ms[1],
                                      results.Ms(Effect(kSquare, PixelDepth::k8, kNone, 2)));
        }
        out << " | " << Cell(over_none, "%.2f") << " |\n";
    }
    PrintGoals(out, cases, results);
}

}  // namespace tessel_bench
