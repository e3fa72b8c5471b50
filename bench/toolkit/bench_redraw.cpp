// Redraw costs of a frame of the editor's size (403 × 371) holding 40
// controls: from scratch, one control, and an idle pass with nothing dirty.
// The baseline is a plain cairo fill of a surface of the same size, so the
// figures read as ratios to it. Each benchmark also reports the views and
// primitives it drew and the heap allocations made per iteration after the
// first frame (counted by interposing malloc in this program).
#include "tools/gallery/Gallery.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>

extern "C" {
// These are glibc's own allocator entry points. The replacements below must call them, because a
// call to malloc in there would come back to itself.
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
}

namespace {
// Constant initialisation makes the counter usable before any constructor has run, which matters
// because malloc can be called during program start.
std::atomic<long> allocations{0};
}

extern "C" {
// Counts calls, not bytes, and failed calls too. free is not replaced: the blocks still come from
// glibc's allocator, so its free takes them. Relaxed order is enough because the counter guards no
// other data.
void* malloc(std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
void* calloc(std::size_t n, std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(n, size);
}
// Counts one per call, whether the block grows in place, moves or is new.
void* realloc(void* p, std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, size);
}
}

namespace {

constexpr int kControls = 40;

// Discards notifications, so that no listener work enters the figures.
struct NoListener : CControlListener
{
    void valueChanged(CControl*) override {}
};

// The order of the members matters: they are destroyed in reverse, so frame goes first, while the
// bitmaps and the listener handed to its grid still exist.
struct Scene
{
    Scene()
    {
        bitmaps = gallery::makeBitmaps();
        frame = std::make_unique<CFrame>(CRect(0, 0, gallery::kFrameWidth, gallery::kFrameHeight), nullptr, nullptr);
        gallery::populateGrid(frame.get(), *bitmaps, &listener, kControls);
        // Spreads the values over the controls: view 0 gets 0.1, view 20 gets 0.5 and view 39 gets
        // 0.88. Views that are not controls are skipped.
        for (long i = 0; i < frame->getNbViews(); ++i)
            if (auto* c = dynamic_cast<CControl*>(frame->getView(i)))
                c->setValue(0.1f + 0.8f * static_cast<float>(i) / kControls);
        frame->drawDirty(); // the first frame may set up caches
    }
    NoListener listener;
    std::unique_ptr<gallery::Bitmaps> bitmaps;
    std::unique_ptr<CFrame> frame;
};

// Turns totals over a run into means: 4000 views in 100 iterations report 40. Call it after the
// timing loop, since state.iterations() is the divisor and is zero before it.
void report(benchmark::State& state, long views, long primitives, long allocs)
{
    const auto n = static_cast<double>(state.iterations());
    state.counters["views/iter"] = static_cast<double>(views) / n;
    state.counters["draws/iter"] = static_cast<double>(primitives) / n;
    state.counters["allocs/iter"] = static_cast<double>(allocs) / n;
}

void BM_BaselineCairoFill(benchmark::State& state)
{
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, gallery::kFrameWidth, gallery::kFrameHeight);
    cairo_t* cr = cairo_create(surface);
    for ([[maybe_unused]] auto _ : state) {
        cairo_set_source_rgb(cr, 0.2, 0.3, 0.4);
        cairo_rectangle(cr, 0, 0, gallery::kFrameWidth, gallery::kFrameHeight);
        cairo_fill(cr);
        // Completes pending drawing before the pixels are accessed directly, as cairo requires.
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
// Runs nine times and prints only aggregates such as mean and median.
BENCHMARK(BM_BaselineCairoFill)->Repetitions(9)->ReportAggregatesOnly(true);

void BM_RedrawFromScratch(benchmark::State& state)
{
    Scene scene;
    CDrawContext* context = scene.frame->getBackContext();
    long views = 0, primitives = 0, allocs = 0;
    for ([[maybe_unused]] auto _ : state) {
        // Draw count and allocations are running totals, so each pass adds the difference between
        // two readings, while getLastViewDraws() is added whole.
        const long before = context->getDrawCount();
        const long a = allocations.load();
        scene.frame->redraw();
        scene.frame->drawDirty();
        allocs += allocations.load() - a;
        views += scene.frame->getLastViewDraws();
        primitives += context->getDrawCount() - before;
    }
    report(state, views, primitives, allocs);
}
BENCHMARK(BM_RedrawFromScratch)->Repetitions(9)->ReportAggregatesOnly(true);

void BM_RedrawOneControl(benchmark::State& state)
{
    Scene scene;
    CDrawContext* context = scene.frame->getBackContext();
    // The cast is unchecked: the first view of the grid has to be a CControl.
    auto* knob = static_cast<CControl*>(scene.frame->getView(0));
    long views = 0, primitives = 0, allocs = 0;
    float v = 0;
    for ([[maybe_unused]] auto _ : state) {
        const long before = context->getDrawCount();
        const long a = allocations.load();
        // Climbs in steps of 0.01 to just past 0.9 and restarts at 0, so each pass sets a value
        // different from the last and the control has something new to show.
        v = v > 0.9f ? 0.0f : v + 0.01f;
        knob->setValue(v);
        scene.frame->idle();
        allocs += allocations.load() - a;
        views += scene.frame->getLastViewDraws();
        primitives += context->getDrawCount() - before;
    }
    report(state, views, primitives, allocs);
}
BENCHMARK(BM_RedrawOneControl)->Repetitions(9)->ReportAggregatesOnly(true);

void BM_IdleNothingDirty(benchmark::State& state)
{
    Scene scene;
    CDrawContext* context = scene.frame->getBackContext();
    long views = 0, primitives = 0, allocs = 0;
    for ([[maybe_unused]] auto _ : state) {
        const long before = context->getDrawCount();
        const long a = allocations.load();
        // Nothing changes between passes and Scene has already drawn the first frame, so this is
        // the same call as in BM_RedrawOneControl without its cause for drawing.
        scene.frame->idle();
        allocs += allocations.load() - a;
        views += scene.frame->getLastViewDraws();
        primitives += context->getDrawCount() - before;
    }
    report(state, views, primitives, allocs);
}
BENCHMARK(BM_IdleNothingDirty)->Repetitions(9)->ReportAggregatesOnly(true);

} // namespace
