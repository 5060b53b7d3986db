// A render allocates a few times, never per pixel and never per row. Every
// allocation of the process goes through the counting operator new below
// (the loaded module's too: its calls bind to this program's operator new).
// The same scene rendered on a frame with 16 times the pixels and 4 times the
// rows must allocate exactly as often, over the whole render (the effect's
// commands and the host's work around them) and within its iterate, which
// the iterate suites are wrapped to count.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "control_values.h"
#include "host.h"
#include "iterate_suites.h"
#include "render.h"
#include "render_control.h"
#include "suite_registry.h"
#include "test_host.h"
#include "world.h"

namespace {

std::atomic<long> g_allocations{0};

void* CountedAllocation(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}

void* CountedAlignedAllocation(std::size_t size, std::align_val_t alignment) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    const std::size_t align = static_cast<std::size_t>(alignment);
    // aligned_alloc wants a size that is a multiple of the alignment.
    const std::size_t rounded = (size + align - 1) / align * align;
    return std::aligned_alloc(align, rounded == 0 ? align : rounded);
}

// Kept out of line: inlined into a sized operator delete, the call to free
// looks to the compiler like freeing memory that came from operator new.
[[gnu::noinline]] void CountedFree(void* p) noexcept { std::free(p); }

}  // namespace

void* operator new(std::size_t size) {
    if (void* p = CountedAllocation(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return CountedAllocation(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return CountedAllocation(size);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    if (void* p = CountedAlignedAllocation(size, alignment)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return operator new(size, alignment);
}
void operator delete(void* p) noexcept { CountedFree(p); }
void operator delete[](void* p) noexcept { CountedFree(p); }
void operator delete(void* p, std::size_t) noexcept { CountedFree(p); }
void operator delete[](void* p, std::size_t) noexcept { CountedFree(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { CountedFree(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { CountedFree(p); }
void operator delete(void* p, std::align_val_t) noexcept { CountedFree(p); }
void operator delete[](void* p, std::align_val_t) noexcept { CountedFree(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { CountedFree(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { CountedFree(p); }

namespace {

using vexa::host::Host;
using vexa::host::PixelDepth;
using vexa::host::World;

// Allocations made while iterates ran, on any thread, since the last reset.
// Nothing else allocates while a render's iterate runs, so the count belongs
// to the iterate: the host's own bookkeeping and the effect's callbacks.
std::atomic<long> g_iterate_allocations{0};
std::atomic<int> g_iterate_calls{0};

template <typename Iterate, typename Callback>
PF_Err Counted(Iterate iterate, PF_InData* in_data, A_long progress_base, A_long progress_final,
               PF_EffectWorld* src, const PF_Rect* area, void* refcon, Callback pix_fn,
               PF_EffectWorld* dst) {
    const long before = g_allocations.load();
    const PF_Err err =
        iterate(in_data, progress_base, progress_final, src, area, refcon, pix_fn, dst);
    g_iterate_allocations.fetch_add(g_allocations.load() - before);
    g_iterate_calls.fetch_add(1);
    return err;
}

PF_Err CountedIterate8(PF_InData* in_data, A_long base, A_long final, PF_EffectWorld* src,
                       const PF_Rect* area, void* refcon, PF_IteratePixel8Func pix_fn,
                       PF_EffectWorld* dst) {
    return Counted(vexa::host::Iterate8Suite()->iterate, in_data, base, final, src, area, refcon,
                   pix_fn, dst);
}
PF_Err CountedIterate16(PF_InData* in_data, A_long base, A_long final, PF_EffectWorld* src,
                        const PF_Rect* area, void* refcon, PF_IteratePixel16Func pix_fn,
                        PF_EffectWorld* dst) {
    return Counted(vexa::host::Iterate16Suite()->iterate, in_data, base, final, src, area, refcon,
                   pix_fn, dst);
}
PF_Err CountedIterateFloat(PF_InData* in_data, A_long base, A_long final, PF_EffectWorld* src,
                           const PF_Rect* area, void* refcon, PF_IteratePixelFloatFunc pix_fn,
                           PF_EffectWorld* dst) {
    return Counted(vexa::host::IterateFloatSuite()->iterate, in_data, base, final, src, area,
                   refcon, pix_fn, dst);
}

const PF_Iterate8Suite2 kCountedIterate8 = vexa::host::Replacing(
    *vexa::host::Iterate8Suite(), &PF_Iterate8Suite2::iterate, &CountedIterate8);
const PF_iterate16Suite2 kCountedIterate16 = vexa::host::Replacing(
    *vexa::host::Iterate16Suite(), &PF_iterate16Suite2::iterate, &CountedIterate16);
const PF_iterateFloatSuite1 kCountedIterateFloat = vexa::host::Replacing(
    *vexa::host::IterateFloatSuite(), &PF_iterateFloatSuite1::iterate, &CountedIterateFloat);

// The small frame, and the large one with 4 times its columns and rows.
constexpr A_long kSmallWidth = 48;
constexpr A_long kSmallHeight = 30;
constexpr A_long kGrowth = 4;

enum class Path { kSmart, kClassic };

struct Case {
    const char* geometry;
    const char* blend;
    PixelDepth depth;
    Path path;
    int threads;
};

std::string Describe(const Case& c) {
    return std::string(c.geometry) + " / " + c.blend + " / " + vexa::host::DepthName(c.depth) +
           (c.path == Path::kSmart ? " / smart" : " / classic") + " / " +
           std::to_string(c.threads) + " thread(s)";
}

struct Counts {
    long render;   // the whole render: every command it sends
    long iterate;  // while the iterate ran
};

// Allocations during one render of `c` at width x height.
Counts RenderAllocations(const Case& c, A_long width, A_long height) {
    const auto started = test_support::StartedHost(width, height);
    Host& host = *started;
    host.suites().Provide(kPFIterate8Suite, kPFIterate8SuiteVersion2, &kCountedIterate8);
    host.suites().Provide(kPFIterate16Suite, kPFIterate16SuiteVersion2, &kCountedIterate16);
    host.suites().Provide(kPFIterateFloatSuite, kPFIterateFloatSuiteVersion1,
                          &kCountedIterateFloat);
    vexa::host::RenderControlOf(host).threads.store(c.threads);
    vexa::host::SetFromText(host.params(), "Grid Geometry", c.geometry);
    vexa::host::SetFromText(host.params(), "Blend Mode", c.blend);
    vexa::host::SetFromText(host.params(), "Cell Size", "9");
    vexa::host::SetFromText(host.params(), "Grid Rotation", "30");
    vexa::host::SetFromText(host.params(), "Gap Width", "2");

    const World layer = test_support::PatternLayer(width, height, c.depth);
    const vexa::host::RenderJob job = test_support::Job(layer);
    g_iterate_allocations.store(0);
    g_iterate_calls.store(0);
    const long before = g_allocations.load();
    const vexa::host::RenderOutcome outcome = c.path == Path::kSmart
                                                  ? vexa::host::RenderSmart(host, job)
                                                  : vexa::host::RenderClassic(host, job);
    const long render = g_allocations.load() - before;
    EXPECT_EQ(outcome.err, PF_Err_NONE) << Describe(c);
    EXPECT_TRUE(outcome.clean()) << Describe(c) << "\n" << outcome.Problems();
    EXPECT_EQ(g_iterate_calls.load(), 1) << Describe(c);
    return Counts{render, g_iterate_allocations.load()};
}

class RenderAllocationTest : public ::testing::TestWithParam<Case> {};

TEST_P(RenderAllocationTest, DoesNotGrowWithPixelsOrRows) {
    const Case c = GetParam();
    const Counts small = RenderAllocations(c, kSmallWidth, kSmallHeight);
    const Counts large = RenderAllocations(c, kSmallWidth * kGrowth, kSmallHeight * kGrowth);
    const auto sizes = [](long small_count, long large_count) {
        return std::to_string(small_count) + " allocations for " +
               std::to_string(kSmallWidth * kSmallHeight) + " pixels, " +
               std::to_string(large_count) + " for " +
               std::to_string(kSmallWidth * kSmallHeight * kGrowth * kGrowth);
    };
    EXPECT_EQ(large.render, small.render)
        << Describe(c) << ", whole render: " << sizes(small.render, large.render);
    EXPECT_EQ(large.iterate, small.iterate)
        << Describe(c) << ", iterate: " << sizes(small.iterate, large.iterate);
}

// Every geometry and every class of "Blend Mode" (none, stencil,
// silhouette, separable and non-separable blends, dither), at every depth,
// through both render paths, on one thread and on two.
const Case kCases[] = {
    {"Square", "None", PixelDepth::k8, Path::kSmart, 1},
    {"Diamond", "None", PixelDepth::k16, Path::kSmart, 2},
    {"Triangle", "None", PixelDepth::kFloat, Path::kSmart, 2},
    {"Hex", "None", PixelDepth::k8, Path::kSmart, 2},
    {"Square", "Stencil Alpha", PixelDepth::k16, Path::kClassic, 1},
    {"Hex", "Silhouette Alpha", PixelDepth::kFloat, Path::kClassic, 2},
    {"Square", "Soft Light", PixelDepth::k8, Path::kSmart, 2},
    {"Triangle", "Multiply", PixelDepth::kFloat, Path::kSmart, 1},
    {"Diamond", "Luminosity", PixelDepth::k8, Path::kClassic, 2},
    {"Square", "Hue", PixelDepth::kFloat, Path::kSmart, 2},
    {"Hex", "Dither", PixelDepth::k16, Path::kSmart, 2},
    {"Square", "Dither Only", PixelDepth::k8, Path::kClassic, 1},
};

INSTANTIATE_TEST_SUITE_P(Scenes, RenderAllocationTest, ::testing::ValuesIn(kCases));

// The counter sees the module's allocations too: a module's calls to
// operator new bind to the first definition in the process, which is this
// program's, as long as the lookup by name finds it first.
TEST(RenderAllocationCounter, CountsForTheLoadedModuleToo) {
    using PlainNew = void* (*)(std::size_t);
    using NothrowNew = void* (*)(std::size_t, const std::nothrow_t&);
    EXPECT_EQ(dlsym(RTLD_DEFAULT, "_Znwm"),
              reinterpret_cast<void*>(static_cast<PlainNew>(&::operator new)));
    EXPECT_EQ(dlsym(RTLD_DEFAULT, "_ZnwmRKSt9nothrow_t"),
              reinterpret_cast<void*>(static_cast<NothrowNew>(&::operator new)));
}

}  // namespace
