/*
 * Collects benchmark timings and prints them as Markdown tables with verdicts against fixed goals.
 * CollectingReporter keeps the fastest times under the benchmark's name; PrintRatioTable wraps
 * that map in Results and looks cases up by BenchCase::Name(), so registered names must match that
 * text exactly. NaN stands for a missing figure and travels through the arithmetic until Cell
 * prints it as "-". The ratio table comes first, then the scaling table, then the goals, whose
 * scaling verdicts depend on how well the peer itself scaled.
 */
#include "ratio_table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <string>
#include <thread>

namespace tessel_bench {
namespace {

using vexa::host::PixelDepth;

// The goals, as times over the peer's of the same depth (the uint8 checker
// for 8 and 16 bits, the float one for 32f) at 1 and at 2 threads, the worse
// of the two counting.
constexpr double kSquareGoal = 0.35;
constexpr double kSquareCopyGoal = 3.0;      // Square 8-bit over the 8-bit copy floor
constexpr double kOtherGeometryGoal = 0.45;  // Diamond, Triangle and Hex at 8-bit
constexpr double kDeepGoal = 0.6;            // every geometry at 16-bit and at 32f
constexpr double kBlendModeGoal = 1.0;       // every blend mode, Square 8-bit
constexpr double kScalingGoal = 0.55;        // 2-thread time over 1-thread time
constexpr double kSerialGoal = 0.05;         // serial part over the 1-thread time
// The peer's own 2-thread over 1-thread time on a machine whose second core
// is free; past it the scaling figures measure the load.
constexpr double kIdlePeerScaling = 0.55;
constexpr char kNone[] = "None";
constexpr char kSquare[] = "Square";
constexpr const char* kGeometries[] = {"Square", "Diamond", "Triangle", "Hex"};
constexpr const char* kOtherGeometries[] = {"Diamond", "Triangle", "Hex"};
// Bounds the thread counts FitSerial looks for and sizes the array in PrintScalingTable, whose
// initialiser lists one entry per index from 0 to 4.
constexpr int kMostThreads = 4;

// A figure that was not measured (the case did not run, or failed).
constexpr double kMissing = std::numeric_limits<double>::quiet_NaN();
// NaN compares false with everything, itself included, so a missing figure has to be tested for
// this way and not with ==.
bool Measured(double value) { return !std::isnan(value); }

// `format` must hold exactly one floating-point conversion, as it goes straight to snprintf with
// the value.
std::string Cell(double value, const char* format) {
    if (!Measured(value)) return "-";
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// A zero, negative or missing divisor gives kMissing, since each fails b > 0; a missing `a` stays
// NaN through the division.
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

// Geometry and blend are left as BenchCase sets them, because Label() does not read them for the
// peer and floor kinds.
BenchCase OfKind(CaseKind kind, PixelDepth depth, int threads) {
    BenchCase c;
    c.kind = kind;
    c.depth = depth;
    c.threads = threads;
    return c;
}

bool IsSquare8BlendMode(const BenchCase& c) {
    return c.kind == CaseKind::kEffect && c.geometry == kSquare && c.depth == PixelDepth::k8 &&
           c.blend != kNone;
}

// Looks fastest times up by case. It holds a reference to the map, so the map must outlive it;
// PrintRatioTable keeps both for the length of one call.
class Results {
public:
    explicit Results(const std::map<std::string, Fastest>& fastest) : fastest_(fastest) {}

    // A case that was filtered out or failed yields two missing times and not an error, so callers
    // can compute first and test the result afterwards.
    Fastest Of(const BenchCase& c) const {
        const auto found = fastest_.find(c.Name());
        return found == fastest_.end() ? Fastest{kMissing, kMissing} : found->second;
    }

    // The peer the effect at this depth is set against: the checker at float
    // for float frames, at uint8 for the integer depths (the peer has no
    // 16-bit run of its own).
    Fastest Peer(PixelDepth depth, int threads) const {
        return Of(OfKind(CaseKind::kPeer,
                         depth == PixelDepth::kFloat ? PixelDepth::kFloat : PixelDepth::k8,
                         threads));
    }

    // Unlike Peer, this uses the depth as given, so a 16-bit case is set against a 16-bit copy.
    Fastest CopyFloor(PixelDepth depth, int threads) const {
        return Of(OfKind(CaseKind::kCopyFloor, depth, threads));
    }

private:
    const std::map<std::string, Fastest>& fastest_;
};

// The serial part s and the parallel part p of t(n) = s + p / n, fitted by
// least squares to a case's wall times at the thread counts it ran at; with
// two counts, the line through both.
struct SerialFit {
    double serialMs = kMissing;
    double parallelMs = kMissing;
    double oneThreadMs = kMissing;

    // Missing when the fit was not made, even if the 1-thread time is known, because serialMs is
    // then still NaN.
    double share() const { return Ratio(serialMs, oneThreadMs); }
};

// With x = 1/n the model is a straight line: the slope is p and the intercept s. For 10 ms at one
// thread and 6 ms at two, the sums are x 1.5, t 16, xx 1.25 and xt 13, so spread is 0.25, p is (26
// - 24) / 0.25 = 8 and s is (16 - 12) / 2 = 2. The share is then 20%.
SerialFit FitSerial(const BenchCase& row, const Results& results) {
    double sum_x = 0.0, sum_t = 0.0, sum_xx = 0.0, sum_xt = 0.0;
    int points = 0;
    SerialFit fit;
    for (int threads = 1; threads <= kMostThreads; ++threads) {
        BenchCase c = row;
        c.threads = threads;
        const double t = results.Of(c).wallMs;
        // Thread counts that did not run are left out of the sums, as one NaN would spoil the
        // whole fit.
        if (!Measured(t)) continue;
        if (threads == 1) fit.oneThreadMs = t;
        const double x = 1.0 / threads;
        sum_x += x, sum_t += t, sum_xx += x * x, sum_xt += x * t;
        ++points;
    }
    const double spread = points * sum_xx - sum_x * sum_x;
    // A line needs two different x values, and share() needs the 1-thread time; otherwise the
    // parts stay missing.
    if (points < 2 || !Measured(fit.oneThreadMs) || !(spread > 0.0)) return fit;
    fit.parallelMs = (points * sum_xt - sum_x * sum_t) / spread;
    // The serial part is not clamped: it comes out negative when two threads take less than half
    // the 1-thread time.
    fit.serialMs = (sum_t - fit.parallelMs * sum_x) / points;
    return fit;
}

// The worst of a set of cases by one figure, with the same case's figure by
// CPU time, and its label.
struct Worst {
    double value = kMissing;
    double cpu = kMissing;
    std::string label;

    void Consider(double candidate, double candidate_cpu, const std::string& candidate_label) {
        // While `value` is still NaN the comparison is false, so the first measured candidate is
        // taken. A tie keeps the earlier case.
        if (!Measured(candidate) || candidate <= value) return;
        value = candidate;
        cpu = candidate_cpu;
        label = candidate_label;
    }
};

// The case against `against` (the peer or the copy floor of its depth), at
// 1 and at 2 threads.
template <typename Against>
void ConsiderBothThreadCounts(Worst* worst, BenchCase c, const Results& results, Against against) {
    // `c` is a copy whose thread count is overwritten here, so the count the caller built it with
    // does not matter.
    for (int threads : kPairThreadCounts) {
        c.threads = threads;
        const Fastest effect = results.Of(c);
        const Fastest base = against(c);
        // Wall time alone picks the worst case; the CPU ratio just accompanies it and may be
        // larger for another case.
        worst->Consider(Ratio(effect.wallMs, base.wallMs), Ratio(effect.cpuMs, base.cpuMs),
                        c.Name());
    }
}

// `judged` false: the figure measures the machine's load (see PeerScaling).
void PrintGoal(std::ostream& out, const std::string& goal, const Worst& worst, double limit,
               const char* format, bool judged = true) {
    // A missing value is tested first, because NaN <= limit is false and would read as "MISSED".
    // The unrounded value is judged, so 0.3502 against 0.35 is missed though "%.3f" prints it as
    // 0.350.
    const char* verdict = !Measured(worst.value) ? "not run"
                          : !judged              ? "not judged: machine busy"
                          : worst.value <= limit ? "met"
                                                 : "MISSED";
    out << "| " << goal << " | " << Cell(worst.value, format) << " | " << Cell(worst.cpu, format)
        << " | " << Cell(limit, format) << " | " << verdict << " | " << worst.label << " |\n";
}

// Whether the second core was free: the peer's own 2-thread over 1-thread
// time, the worse of its two depths. Missing when the peer did not run.
double PeerScaling(const Results& results) {
    double worst = kMissing;
    for (PixelDepth depth : {PixelDepth::k8, PixelDepth::kFloat}) {
        const double scaling = Ratio(results.Peer(depth, 2).wallMs, results.Peer(depth, 1).wallMs);
        // The negated comparison also holds while `worst` is NaN, which lets the first measured
        // depth in. Ratios of 0.52 and 0.58 give 0.58, which is above kIdlePeerScaling.
        if (Measured(scaling) && !(scaling <= worst)) worst = scaling;
    }
    return worst;
}

// Prints one row per label, then says whether the machine was idle enough for the rows to mean
// anything.
void PrintScalingTable(std::ostream& out, const std::vector<BenchCase>& cases,
                       const Results& results) {
    out << "\nScaling: wall ms at each thread count, and the serial part s of t(n) = s + p / n "
           "fitted to them.\n\n"
           "| case | 1T ms | 2T ms | 4T ms | 2T/1T | 4T/1T | serial ms | serial % of 1T |\n"
           "|---|---:|---:|---:|---:|---:|---:|---:|\n";
    std::vector<std::string> printed;
    for (const BenchCase& row : cases) {
        if (!InScalingTable(row)) continue;
        const std::string label = row.Label();
        // The list may hold the same case at several thread counts. Labels leave the count out, so
        // the first entry stands for them all and the times are looked up again below.
        if (std::find(printed.begin(), printed.end(), label) != printed.end()) continue;
        printed.push_back(label);
        // Indexed by thread count, so slots 0 and 3 stay missing and are not printed.
        double ms[kMostThreads + 1] = {kMissing, kMissing, kMissing, kMissing, kMissing};
        for (int threads : {1, 2, 4}) {
            BenchCase c = row;
            c.threads = threads;
            ms[threads] = results.Of(c).wallMs;
        }
        // A row with just a 4-thread time is dropped, as it has neither a base for the ratios nor
        // enough points for a fit.
        if (!Measured(ms[1]) && !Measured(ms[2])) continue;
        const SerialFit fit = FitSerial(row, results);
        out << "| " << label << " | " << Cell(ms[1], "%.2f") << " | " << Cell(ms[2], "%.2f")
            << " | " << Cell(ms[4], "%.2f") << " | " << Cell(Ratio(ms[2], ms[1]), "%.2f") << " | "
            << Cell(Ratio(ms[4], ms[1]), "%.2f") << " | " << Cell(fit.serialMs, "%.2f") << " | "
            << Cell(fit.share() * 100.0, "%.1f") << " |\n";
    }
    const double peer_scaling = PeerScaling(results);
    out << "\nIdle enough to judge the scaling: ";
    if (!Measured(peer_scaling)) {
        out << "unknown (the peer did not run at both thread counts).\n";
    } else if (peer_scaling <= kIdlePeerScaling) {
        out << "yes: the peer itself scaled " << Cell(peer_scaling, "%.2f") << " (at most "
            << Cell(kIdlePeerScaling, "%.2f") << " on a free second core).\n";
    } else {
        out << "NO: the peer itself scaled " << Cell(peer_scaling, "%.2f") << " (more than "
            << Cell(kIdlePeerScaling, "%.2f")
            << "), so other work held a core; the 2-thread figures and the serial parts "
               "measure that load, not the render.\n";
    }
}

// Gathers a Worst for each goal and prints it, so one slow case is enough to miss the goal. The
// scaling, serial and blend figures come from the cases passed in; the others are built here from
// fixed geometry lists and read "not run" if no time was collected.
void PrintGoals(std::ostream& out, const std::vector<BenchCase>& cases, const Results& results) {
    const double peer_scaling = PeerScaling(results);
    // An unmeasured peer counts as not idle, so the two scaling goals are then left unjudged.
    const bool idle = Measured(peer_scaling) && peer_scaling <= kIdlePeerScaling;
    out << "\n| goal | measured | by CPU time | limit | | worst case |\n"
           "|---|---:|---:|---:|---|---|\n";

    Worst scaling;
    Worst serial;
    Worst blend;
    std::vector<std::string> seen;
    for (const BenchCase& c : cases) {
        if (c.kind != CaseKind::kEffect) continue;
        if (std::find(seen.begin(), seen.end(), c.Label()) != seen.end()) continue;
        seen.push_back(c.Label());
        // Both counts are looked up by name whatever count `c` carries, which is why one pass per
        // label is enough.
        const Fastest one = results.Of(Effect(c.geometry.c_str(), c.depth, c.blend.c_str(), 1));
        const Fastest two = results.Of(Effect(c.geometry.c_str(), c.depth, c.blend.c_str(), 2));
        scaling.Consider(Ratio(two.wallMs, one.wallMs), kMissing, c.Label());
        // The share is turned into percent to match the limit, passed below as kSerialGoal * 100.
        // No CPU figure goes with either scaling goal, so that column shows "-".
        serial.Consider(FitSerial(c, results).share() * 100.0, kMissing, c.Label());
        if (IsSquare8BlendMode(c)) {
            // Runs inside the label check, so a blend mode listed at several thread counts is
            // still considered once at each pair count.
            ConsiderBothThreadCounts(&blend, c, results, [&](const BenchCase& e) {
                return results.Peer(e.depth, e.threads);
            });
        }
    }
    PrintGoal(out, "2-thread / 1-thread time, every case", scaling, kScalingGoal, "%.2f", idle);
    PrintGoal(out, "serial part, % of the 1-thread time, every case", serial, kSerialGoal * 100.0,
              "%.1f", idle);

    const auto against_peer = [&](const BenchCase& e) { return results.Peer(e.depth, e.threads); };
    // The float goal is printed once per thread count, each with its own worst case, whereas the
    // goals below fold the counts into one line.
    for (int threads : kPairThreadCounts) {
        Worst deep_float;
        for (const char* geometry : kGeometries) {
            const BenchCase c = Effect(geometry, PixelDepth::kFloat, kNone, threads);
            const Fastest effect = results.Of(c);
            const Fastest peer = results.Peer(c.depth, threads);
            deep_float.Consider(Ratio(effect.wallMs, peer.wallMs), Ratio(effect.cpuMs, peer.cpuMs),
                                c.Name());
        }
        PrintGoal(out,
                  "every geometry 32f None / peer float, " + std::to_string(threads) +
                      (threads == 1 ? " thread" : " threads"),
                  deep_float, kDeepGoal, "%.3f");
    }
    Worst deep16;
    for (const char* geometry : kGeometries) {
        ConsiderBothThreadCounts(&deep16, Effect(geometry, PixelDepth::k16, kNone, 1), results,
                                 against_peer);
    }
    PrintGoal(out, "every geometry 16-bit None / peer uint8", deep16, kDeepGoal, "%.3f");

    Worst square;
    ConsiderBothThreadCounts(&square, Effect(kSquare, PixelDepth::k8, kNone, 1), results,
                             against_peer);
    PrintGoal(out, "Square 8-bit None / peer uint8", square, kSquareGoal, "%.3f");
    // The same Square times as above, now over the iterate copy at equal depth and thread count,
    // which shows the cost beyond moving the pixels.
    Worst square_copy;
    const auto against_copy = [&](const BenchCase& e) {
        return results.CopyFloor(e.depth, e.threads);
    };
    ConsiderBothThreadCounts(&square_copy, Effect(kSquare, PixelDepth::k8, kNone, 1), results,
                             against_copy);
    PrintGoal(out, "Square 8-bit None / iterate copy 8-bit", square_copy, kSquareCopyGoal, "%.2f");
    Worst others;
    for (const char* geometry : kOtherGeometries) {
        ConsiderBothThreadCounts(&others, Effect(geometry, PixelDepth::k8, kNone, 1), results,
                                 against_peer);
    }
    PrintGoal(out, "Diamond, Triangle, Hex 8-bit None / peer uint8", others, kOtherGeometryGoal,
              "%.3f");
    PrintGoal(out, "every blend mode, Square 8-bit / peer uint8", blend, kBlendModeGoal, "%.3f");
}

}  // namespace

// These names become part of the benchmark names and so of the lookup keys, as well as the printed
// tables.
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

// Leaves the thread count out, so the runs of one case share a label and the tables can group by
// it. For the peer, any depth but float reads "uint8", so 8-bit and 16-bit peer cases would share
// one label.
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

// The key under which times are stored and found, e.g. "Square 8-bit None/threads:2".
std::string BenchCase::Name() const { return Label() + "/threads:" + std::to_string(threads); }

// Keeps the smallest times over the repetitions, then lets the console reporter print the runs as
// usual. Wall and CPU minima are taken separately and may come from different repetitions.
void CollectingReporter::ReportRuns(const std::vector<Run>& runs) {
    for (const Run& run : runs) {
        // Aggregate rows such as mean and standard deviation are not timings of a run and would
        // corrupt the minimum.
        if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
        // The adjusted time is per iteration in the run's own unit, and the multiplier is that
        // unit's count per second. So 2,500,000 ns / 1e9 * 1e3 is 2.5 ms.
        const double wall_ms =
            run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e3;
        // CPU time comes from the benchmark's own counter; a run without it gets a missing CPU
        // figure but still counts for wall time.
        const auto counter = run.counters.find(kCpuMsCounter);
        const double cpu_ms = counter == run.counters.end() ? kMissing : counter->second.value;
        // function_name is the registered name without the suffixes the library appends for its
        // own settings, which keeps it equal to BenchCase::Name().
        const std::string& name = run.run_name.function_name;
        const auto found = fastest_.find(name);
        if (found == fastest_.end()) {
            fastest_.emplace(name, Fastest{wall_ms, cpu_ms});
        } else {
            found->second.wallMs = std::min(found->second.wallMs, wall_ms);
            found->second.cpuMs = std::min(found->second.cpuMs, cpu_ms);
        }
    }
    ConsoleReporter::ReportRuns(runs);
}

// Picks the cases for the scaling table: the peer, the copy floor at 8-bit and 32f, and Square and
// Hex without blending at those same depths.
bool InScalingTable(const BenchCase& c) {
    switch (c.kind) {
        case CaseKind::kPeer:
            return true;
        case CaseKind::kCopyFloor:
            return c.depth != PixelDepth::k16;
        case CaseKind::kMemsetFloor:
            return false;
        case CaseKind::kEffect:
            return c.blend == kNone && c.depth != PixelDepth::k16 &&
                   (c.geometry == kSquare || c.geometry == "Hex");
    }
    return false;
}

std::vector<int> ScalingThreadCounts() {
    std::vector<int> counts(std::begin(kPairThreadCounts), std::end(kPairThreadCounts));
    // hardware_concurrency() may return 0 when the count is unknown; the 4-thread runs are then
    // left out, and the scaling table shows "-" for them.
    if (std::thread::hardware_concurrency() >= kMostThreads) counts.push_back(kMostThreads);
    return counts;
}

// `pixels` must be the pixel count of the frames that were timed, since it scales the CPU column.
// `cases` sets the row order, and cases without a time in `fastest` drop out or show "-".
void PrintRatioTable(std::ostream& out, const std::vector<BenchCase>& cases,
                     const std::map<std::string, Fastest>& fastest, double pixels) {
    const Results results(fastest);
    out << "\nms: wall time per frame; cpu: CPU time of all threads, ns per pixel; x peer: "
           "against the checker at uint8 (8/16-bit) or float (32f); x copy: against the iterate "
           "copy floor of the same depth; serial: the part of the 1-thread time that the 2-thread "
           "time leaves unshared, 2 t2 - t1.\n\n";
    out << "| case | 1T ms | 1T cpu | 1T x peer | 1T x copy | 2T ms | 2T cpu | 2T x peer"
           " | 2T x copy | 2T/1T | serial % |\n";
    out << "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n";

    std::vector<std::string> printed;
    for (const BenchCase& row : cases) {
        const std::string label = row.Label();
        if (std::find(printed.begin(), printed.end(), label) != printed.end()) continue;
        printed.push_back(label);
        double wall_ms[2] = {kMissing, kMissing};
        for (int i = 0; i < 2; ++i) {
            BenchCase c = row;
            // Slot 0 must be the 1-thread time and slot 1 the 2-thread time, as the last two
            // columns rely on that order.
            c.threads = kPairThreadCounts[i];
            wall_ms[i] = results.Of(c).wallMs;
        }
        if (!Measured(wall_ms[0]) && !Measured(wall_ms[1])) continue;  // filtered out

        out << "| " << label;
        for (int threads : kPairThreadCounts) {
            BenchCase c = row;
            c.threads = threads;
            const Fastest f = results.Of(c);
            // Milliseconds times 1e6 are nanoseconds: 5.184 ms over 960 x 540 = 518,400 pixels is
            // 10 ns per pixel.
            out << " | " << Cell(f.wallMs, "%.2f") << " | " << Cell(f.cpuMs * 1e6 / pixels, "%.2f")
                << " | " << Cell(Ratio(f.wallMs, results.Peer(c.depth, threads).wallMs), "%.2f")
                << " | "
                << Cell(Ratio(f.wallMs, results.CopyFloor(c.depth, threads).wallMs), "%.2f");
        }
        // From t1 = s + p and t2 = s + p/2 it follows that s = 2 t2 - t1. With 10 ms and 6 ms that
        // is 2 ms, or 20%. This uses two counts even where the scaling table fits three, so the
        // two tables can differ.
        const double serial_ms = 2.0 * wall_ms[1] - wall_ms[0];
        out << " | " << Cell(Ratio(wall_ms[1], wall_ms[0]), "%.2f") << " | "
            << Cell(Ratio(serial_ms, wall_ms[0]) * 100.0, "%.1f") << " |\n";
    }
    PrintScalingTable(out, cases, results);
    PrintGoals(out, cases, results);
}

}  // namespace tessel_bench
