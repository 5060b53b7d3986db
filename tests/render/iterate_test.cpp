// The host's iterate suites and world suite, called directly inside a
// command: every pixel once, the source pixel at the same position, bands of
// whole rows per thread, the first error, progress, cancel, and misuse.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "command_context.h"
#include "host.h"
#include "iterate_suites.h"
#include "render_control.h"
#include "world.h"
#include "world_suite.h"

namespace {

using vexa::host::CommandContext;
using vexa::host::ContextScope;
using vexa::host::DepthName;
using vexa::host::Host;
using vexa::host::PixelDepth;
using vexa::host::RenderControl;
using vexa::host::RenderControlOf;
using vexa::host::World;

// What the callback saw.
struct Visits {
    // Copied from the destination world. They bound the coordinates Record accepts and give the
    // row stride of count.
    A_long width = 0;
    A_long height = 0;
    // Borrowed, not owned: both worlds must outlive the Visits, because Record asks them for pixel
    // addresses on each call.
    const World* src = nullptr;
    const World* dst = nullptr;
    // Fail with this code at this pixel.
    A_long fail_x = -1;
    // With the -1 defaults no pixel fails, since Record returns on negative coordinates before it
    // compares them with these.
    A_long fail_y = -1;
    PF_Err fail_code = PF_Err_NONE;

    // One counter per destination pixel, row by row. They are atomic because the callback may run
    // on several threads at once.
    std::unique_ptr<std::atomic<int>[]> count;
    std::atomic<int> wrong_input{0};
    std::atomic<int> wrong_output{0};
    std::atomic<int> outside{0};
    // Guards row_thread, since inserting into a std::map from several threads at once is a data
    // race. The other tallies are atomic and need no lock.
    std::mutex mutex;
    std::map<A_long, std::thread::id> row_thread;  // the thread of each row
    std::atomic<int> row_split{0};                 // rows seen on two threads

    // The size of count reads the members width and height, so those must stay declared before it.
    // The empty parentheses after the array zero the counters; without them the counts could start
    // from garbage. A 0 by 0 world gives a valid empty array.
    Visits(const World& source, const World& destination)
        : width(destination.width()),
          height(destination.height()),
          src(&source),
          dst(&destination),
          count(new std::atomic<int>[std::size_t(width) * height]()) {}

    // The caller keeps x and y inside the world; nothing is checked here. At width 13, pixel (2,
    // 3) is counter 3 * 13 + 2 = 41.
    int At(A_long x, A_long y) const { return count[std::size_t(y) * width + x].load(); }
};

// The callback handed to the suites, one instance per pixel type. It tallies what it sees in the
// Visits passed as refcon and asserts nothing itself, leaving the tests to read the tallies once
// the iterate has returned.
template <typename Pixel>
PF_Err Record(void* refcon, A_long x, A_long y, Pixel* in, Pixel* out) {
    Visits& v = *static_cast<Visits*>(refcon);
    // Must come before the counter is touched: a stray coordinate would index outside count. It is
    // tallied and reported as success, so the iterate carries on and the test sees the total.
    if (x < 0 || y < 0 || x >= v.width || y >= v.height) {
        ++v.outside;
        return PF_Err_NONE;
    }
    ++v.count[std::size_t(y) * v.width + x];
    // Addresses are compared, not pixel values, so the worlds can stay unfilled and a wrong stride
    // or offset still shows.
    if (in != v.src->PixelAddress(x, y)) ++v.wrong_input;
    if (out != v.dst->PixelAddress(x, y)) ++v.wrong_output;
    {
        std::lock_guard<std::mutex> lock(v.mutex);
        // emplace keeps the first thread recorded for a row and hands back that entry when the row
        // is already known. A later pixel of the row on another thread therefore raises row_split,
        // once per such pixel rather than once per row.
        const auto found = v.row_thread.emplace(y, std::this_thread::get_id());
        if (!found.second && found.first->second != std::this_thread::get_id()) ++v.row_split;
    }
    // Checked last, so the failing pixel is itself counted as visited; the exact count for one
    // thread relies on that.
    if (x == v.fail_x && y == v.fail_y) return v.fail_code;
    return PF_Err_NONE;
}

// A command to run suites in, as the effect would be inside one.
struct InCommand {
    // Members are built in declaration order: the context first, then the scope that points at it,
    // then the input record made from it. Reordering the fields would hand out a context that does
    // not exist yet.
    explicit InCommand(Host& host)
        : context(host, PF_Cmd_RENDER), scope(&context), in_data(host.MakeInData(context)) {}
    CommandContext context;
    // Destroyed before context, so the scope never outlives what it points at.
    ContextScope scope;
    PF_InData in_data;
};

// Pairs the suite for a depth with the Record instance of the same pixel type. Both worlds must
// have that depth. A null area means the whole world.
PF_Err RunIterate(PixelDepth depth, PF_InData* in_data, A_long base, A_long final, World& src,
                  const PF_Rect* area, Visits* visits, World& dst) {
    switch (depth) {
        case PixelDepth::k8:
            return vexa::host::Iterate8Suite()->iterate(in_data, base, final, src.def(), area,
                                                        visits, &Record<PF_Pixel>, dst.def());
        case PixelDepth::k16:
            return vexa::host::Iterate16Suite()->iterate(in_data, base, final, src.def(), area,
                                                         visits, &Record<PF_Pixel16>, dst.def());
        case PixelDepth::kFloat:
            return vexa::host::IterateFloatSuite()->iterate(
                in_data, base, final, src.def(), area, visits, &Record<PF_PixelFloat>, dst.def());
    }
    // Reached only by a depth outside the three cases. It reports success with no pixel visited,
    // which the visit counts would then expose.
    return PF_Err_NONE;
}

// area is read only when has_area is set; otherwise the suite is given a null pointer. Right and
// bottom are exclusive.
struct CoverageCase {
    const char* what;
    A_long width;
    A_long height;
    int threads;
    bool has_area;
    PF_Rect area;
};

TEST(IterateSuites, EveryPixelOfTheAreaOnceWithItsSourcePixelInRowBands) {
    const CoverageCase cases[] = {
        {"one thread", 13, 9, 1, false, {}},
        {"two threads", 13, 9, 2, false, {}},
        {"seven threads", 13, 9, 7, false, {}},
        {"more threads than rows", 13, 9, 40, false, {}},
        {"a single row", 13, 1, 7, false, {}},
        {"an area inside", 13, 9, 3, true, {2, 3, 11, 8}},
        {"an area spilling over every edge", 13, 9, 3, true, {-5, -4, 100, 6}},
        {"an empty area", 13, 9, 3, true, {5, 5, 5, 9}},
        {"an inverted area", 13, 9, 3, true, {8, 2, 4, 6}},
        {"an empty world", 0, 0, 3, false, {}},
    };
    for (PixelDepth depth : vexa::host::kAllDepths) {
        for (const CoverageCase& c : cases) {
            const std::string label = std::string(c.what) + " at " + DepthName(depth);
            Host host;
            RenderControl& control = RenderControlOf(host);
            control.threads = c.threads;
            std::vector<std::pair<A_long, A_long>> progress;
            control.progress = [&progress](A_long current, A_long final) {
                progress.emplace_back(current, final);
            };
            World src(c.width, c.height, depth);
            World dst(c.width, c.height, depth);
            Visits visits(src, dst);
            InCommand command(host);
            const PF_Err err = RunIterate(depth, &command.in_data, 0, c.height, src,
                                          c.has_area ? &c.area : nullptr, &visits, dst);
            EXPECT_EQ(err, PF_Err_NONE) << label;

            // The area the suite should cover, worked out separately from it by clipping to the
            // world. The spilling area -5,-4,100,6 becomes 0,0,13,6, or 78 pixels. The inverted
            // one keeps left 8 and right 4, so no x satisfies both bounds and nothing is expected.
            PF_Rect inside{0, 0, c.width, c.height};
            if (c.has_area) {
                inside =
                    PF_Rect{std::max(0, c.area.left), std::max(0, c.area.top),
                            std::min(c.width, c.area.right), std::min(c.height, c.area.bottom)};
            }
            // Rows with at least one expected pixel. The empty area spans rows 5 to 8 but no
            // columns, so it adds none.
            std::set<A_long> rows;
            for (A_long y = 0; y < c.height; ++y) {
                for (A_long x = 0; x < c.width; ++x) {
                    const bool in_area = x >= inside.left && x < inside.right && y >= inside.top &&
                                         y < inside.bottom;
                    EXPECT_EQ(visits.At(x, y), in_area ? 1 : 0)
                        << label << ": visits of pixel " << x << "," << y;
                    if (in_area) rows.insert(y);
                }
            }
            EXPECT_EQ(visits.outside.load(), 0) << label;
            EXPECT_EQ(visits.wrong_input.load(), 0) << label;
            EXPECT_EQ(visits.wrong_output.load(), 0) << label;
            EXPECT_EQ(visits.row_split.load(), 0) << label << ": a row was split across threads";

            // Each thread's rows form one contiguous band.
            std::map<std::thread::id, std::vector<A_long>> bands;
            // row_thread is ordered by row, so each band's list comes out ascending, which the
            // contiguity check below depends on.
            for (const auto& [row, thread] : visits.row_thread) bands[thread].push_back(row);
            for (const auto& [thread, band] : bands) {
                // Rows 3, 4, 5 give 5 - 3 + 1 = 3, their number; rows 3 and 5 give 3 for a list of
                // two and fail.
                EXPECT_EQ(band.back() - band.front() + 1, static_cast<A_long>(band.size()))
                    << label << ": a thread's rows are not contiguous";
            }
            // No thread may go without a row: 40 threads on 9 rows must come down to 9, while the
            // inside area's 5 rows still use all 3. With nothing to visit the host must report 0.
            const int expected_threads =
                rows.empty() ? 0 : std::min<int>(c.threads, static_cast<int>(rows.size()));
            EXPECT_EQ(control.lastIterateThreads.load(), expected_threads) << label;
            if (!rows.empty()) {
                EXPECT_EQ(static_cast<int>(bands.size()), expected_threads) << label;
            }

            // Progress rises to the height and never goes back.
            ASSERT_FALSE(progress.empty()) << label;
            // Holds for empty areas too: the final report is the full height even when no pixel
            // was visited.
            EXPECT_EQ(progress.back(), std::make_pair(c.height, c.height)) << label;
            for (std::size_t i = 1; i < progress.size(); ++i) {
                // Strict, so a repeated value fails as well. For the empty world this allows
                // exactly one report, 0 of 0.
                EXPECT_LT(progress[i - 1].first, progress[i].first) << label << " step " << i;
            }
            EXPECT_GE(progress.front().first, 0) << label;
            EXPECT_TRUE(command.context.Report().clean()) << label << "\n"
                                                          << command.context.Report().ToString();
        }
    }
}

TEST(IterateSuites, FirstErrorStopsTheIterateAndIsReturned) {
    // Failing pixels at even and odd places of a row of 16 and of 15, and
    // at each row's end: the host may take a row's pixels in steps.
    for (A_long width : {16, 15}) {
        // The last entry is 15 for the row of 16 and 14 for the row of 15, so a row's end is tried
        // at an odd and an even place. A_long{...} gives the list a single element type.
        for (A_long fail_x : {A_long{4}, A_long{5}, A_long{6}, A_long{7}, width - 1}) {
            for (int threads : {1, 3}) {
                const std::string label = "width " + std::to_string(width) + ", pixel " +
                                          std::to_string(fail_x) + ", " + std::to_string(threads) +
                                          " threads";
                Host host;
                RenderControlOf(host).threads = threads;
                World src(width, 12, PixelDepth::k8);
                World dst(width, 12, PixelDepth::k8);
                Visits visits(src, dst);
                visits.fail_x = fail_x;
                // Row 1 rather than row 0, so that a single thread has one complete row behind it
                // when the failure comes.
                visits.fail_y = 1;
                // Any nonzero code would serve; the iterate must hand it back unchanged.
                visits.fail_code = 77;
                InCommand command(host);
                EXPECT_EQ(
                    RunIterate(PixelDepth::k8, &command.in_data, 0, 12, src, nullptr, &visits, dst),
                    77)
                    << label;
                int visited = 0;
                for (A_long y = 0; y < 12; ++y) {
                    for (A_long x = 0; x < width; ++x) visited += visits.At(x, y);
                }
                // The failing thread stops at once; the others finish their row.
                EXPECT_LT(visited, width * 12) << label;
                // With three threads the total depends on timing, so only the upper bound above
                // applies. One thread is exact: width 16 failing at pixel 5 gives 16 + 5 + 1 = 22
                // visits out of 192.
                if (threads == 1) {
                    EXPECT_EQ(visited, width + fail_x + 1)
                        << label << ": one thread stops right after the failing pixel";
                }
            }
        }
    }
}

TEST(IterateSuites, CancelStopsWithTheInterruptCode) {
    Host host;
    // Set before the iterate starts, so not even the first row may run, unlike a failing callback,
    // which leaves some pixels visited.
    RenderControlOf(host).cancel = true;
    World src(8, 8, PixelDepth::kFloat);
    World dst(8, 8, PixelDepth::kFloat);
    Visits visits(src, dst);
    InCommand command(host);
    EXPECT_EQ(RunIterate(PixelDepth::kFloat, &command.in_data, 0, 8, src, nullptr, &visits, dst),
              PF_Interrupt_CANCEL);
    for (A_long y = 0; y < 8; ++y) {
        for (A_long x = 0; x < 8; ++x) EXPECT_EQ(visits.At(x, y), 0) << x << "," << y;
    }
}

TEST(IterateSuites, MisuseIsRefusedAndReported) {
    Host host;
    World world8(6, 4, PixelDepth::k8);
    World world16(6, 4, PixelDepth::k16);
    World small8(3, 4, PixelDepth::k8);
    // Shared by all four refused calls, so the loop at the end shows that none of them reached the
    // callback.
    Visits visits(world8, world8);
    {
        // Each misuse gets its own command, so a problem reported by one cannot show up in the
        // next one's report.
        InCommand command(host);
        EXPECT_EQ(
            vexa::host::Iterate8Suite()->iterate(&command.in_data, 0, 4, world16.def(), nullptr,
                                                 &visits, &Record<PF_Pixel>, world16.def()),
            PF_Err_BAD_CALLBACK_PARAM)
            << "8-bit iterate over 16-bit worlds";
        EXPECT_FALSE(command.context.Report().problems.empty());
    }
    {
        // The source is 3 wide and the destination 6: columns 3 to 5 would have no source pixel to
        // pass.
        InCommand command(host);
        EXPECT_EQ(
            vexa::host::Iterate8Suite()->iterate(&command.in_data, 0, 4, small8.def(), nullptr,
                                                 &visits, &Record<PF_Pixel>, world8.def()),
            PF_Err_BAD_CALLBACK_PARAM)
            << "source narrower than the destination";
    }
    {
        InCommand command(host);
        EXPECT_EQ(vexa::host::Iterate8Suite()->iterate(&command.in_data, 0, 4, world8.def(),
                                                       nullptr, &visits, nullptr, world8.def()),
                  PF_Err_BAD_CALLBACK_PARAM)
            << "no callback";
    }
    {
        InCommand command(host);
        // A copy with one field changed, so everything but effect_ref is still valid and the
        // refusal can only come from that.
        PF_InData foreign = command.in_data;
        foreign.effect_ref = nullptr;
        EXPECT_EQ(vexa::host::Iterate8Suite()->iterate(&foreign, 0, 4, world8.def(), nullptr,
                                                       &visits, &Record<PF_Pixel>, world8.def()),
                  PF_Err_BAD_CALLBACK_PARAM)
            << "foreign input record";
    }
    for (A_long y = 0; y < 4; ++y) {
        for (A_long x = 0; x < 6; ++x) EXPECT_EQ(visits.At(x, y), 0) << x << "," << y;
    }
}

TEST(WorldSuite, PixelFormatOfEachDepth) {
    struct FormatCase {
        PixelDepth depth;
        PF_PixelFormat format;
    };
    // Written as plain numbers, with the first character in the lowest byte: 0x61 is the "a" that
    // begins each of them.
    const FormatCase cases[] = {
        {PixelDepth::k8, 0x62677261},      // "argb"
        {PixelDepth::k16, 0x36316561},     // "ae16"
        {PixelDepth::kFloat, 0x32336561},  // "ae32"
    };
    Host host;
    InCommand command(host);
    for (const FormatCase& c : cases) {
        World world(3, 2, c.depth);
        // Starts at 0, which matches no expected format, so a call that succeeds without writing
        // is caught.
        PF_PixelFormat format = 0;
        EXPECT_EQ(vexa::host::WorldSuite()->PF_GetPixelFormat(world.def(), &format), PF_Err_NONE);
        EXPECT_EQ(format, c.format) << DepthName(c.depth);
    }
    // A world the host did not make: refused, format untouched.
    PF_EffectWorld foreign{};
    // A marker that is none of the formats above. It is carried through both refused calls below,
    // so a write by either one shows.
    PF_PixelFormat format = 1234;
    EXPECT_EQ(vexa::host::WorldSuite()->PF_GetPixelFormat(&foreign, &format),
              PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(format, 1234u);
    // Set last because it makes the query fail even for a world the host made, which would break
    // the checks above. The exact code is left open; only an error and an untouched format are
    // required.
    RenderControlOf(host).failPixelFormat = true;
    World world(3, 2, PixelDepth::k16);
    EXPECT_NE(vexa::host::WorldSuite()->PF_GetPixelFormat(world.def(), &format), PF_Err_NONE);
    EXPECT_EQ(format, 1234u);
}

}  // namespace
