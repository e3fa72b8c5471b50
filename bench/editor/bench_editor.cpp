// The product editor's costs as a host meets them, against a plain cairo
// fill of a window of the editor's size measured in the same run: open
// (document, bitmaps, controls) and close at each scale (the goal: at 2
// within twice the time at 1), the first open of an instance, which decodes
// the pictures, an idle with nothing changed, an idle while the meters move,
// and the heap after many open/close cycles.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <malloc.h>

#include "editor/APVelmoranEditor.h"
#include "editor/CVuMeterAnalogComp.h"
#include "parameters/COpcodesBasis.h"
#include "plugin/APVelmoranPlugIn.h"
#include "toolkit/CFrame.h"

namespace {

vst::VstIntPtr host(vst::AEffect*, vst::VstInt32 opcode, vst::VstInt32, vst::VstIntPtr, void*, float)
{
    return opcode == vst::audioMasterVersion ? 2400 : 0;
}

struct Instance
{
    Instance()
    {
        plugin = static_cast<APVelmoranPlugIn*>(createEffectInstance(host));
        dispatch(vst::effMainsChanged, 1);
    }
    ~Instance() { dispatch(vst::effClose, 0); }
    vst::VstIntPtr dispatch(vst::VstInt32 opcode, vst::VstIntPtr value)
    {
        vst::AEffect* e = plugin->getAeffect();
        return e->dispatcher(e, opcode, 0, value, nullptr, 0.0f);
    }
    // The host's content-scale request.
    void requestScale(float factor)
    {
        vst::AEffect* e = plugin->getAeffect();
        e->dispatcher(e, vst::effVendorSpecific, vst::fourCharCode('P', 'r', 'e', 'S'),
                      vst::fourCharCode('A', 'e', 'C', 's'), nullptr, factor);
    }
    APVelmoranEditor* editor() const { return static_cast<APVelmoranEditor*>(plugin->getEditor()); }
    APVelmoranPlugIn* plugin;
};

void BM_BaselineCairoFill(benchmark::State& state)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 403, 371);
    cairo_t* cr = cairo_create(surface);
    for ([[maybe_unused]] auto _ : state) {
        cairo_set_source_rgb(cr, 0.2, 0.3, 0.4);
        cairo_rectangle(cr, 0, 0, 403, 371);
        cairo_fill(cr);
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_BaselineCairoFill)->Repetitions(9)->ReportAggregatesOnly(true);

// The argument is the scale in percent.
void BM_OpenAndFirstDraw(benchmark::State& state)
{
    Instance instance;
    instance.requestScale(static_cast<float>(state.range(0)) / 100.0f);
    for ([[maybe_unused]] auto _ : state) {
        instance.dispatch(vst::effEditOpen, 0);
        instance.dispatch(vst::effEditIdle, 0);
        state.PauseTiming();
        instance.dispatch(vst::effEditClose, 0);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenAndFirstDraw)
    ->Arg(100)
    ->Arg(150)
    ->Arg(200)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// The first open of the only instance: the pictures are decoded (four times
// the pixels at 2) before they are shared by later opens. The argument is
// the scale in percent.
void BM_FirstOpenOfAnInstance(benchmark::State& state)
{
    for ([[maybe_unused]] auto _ : state) {
        state.PauseTiming();
        {
            Instance instance;
            instance.requestScale(static_cast<float>(state.range(0)) / 100.0f);
            state.ResumeTiming();
            instance.dispatch(vst::effEditOpen, 0);
            instance.dispatch(vst::effEditIdle, 0);
            state.PauseTiming();
            instance.dispatch(vst::effEditClose, 0);
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstOpenOfAnInstance)
    ->Arg(100)
    ->Arg(150)
    ->Arg(200)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_IdleNothingChanged(benchmark::State& state)
{
    Instance instance;
    instance.dispatch(vst::effEditOpen, 0);
    for (int k = 0; k < 50; ++k)
        instance.dispatch(vst::effEditIdle, 0);
    CFrame* frame = instance.editor()->getFrame();
    long views = 0;
    for ([[maybe_unused]] auto _ : state) {
        instance.dispatch(vst::effEditIdle, 0);
        views += frame->getLastViewDraws();
    }
    state.counters["views/idle"] = static_cast<double>(views) / static_cast<double>(state.iterations());
    instance.dispatch(vst::effEditClose, 0);
}
BENCHMARK(BM_IdleNothingChanged)->Repetitions(9)->ReportAggregatesOnly(true);

void BM_IdleMetersMoving(benchmark::State& state)
{
    Instance instance;
    instance.dispatch(vst::effEditOpen, 0);
    COpcodesBasis* table = instance.editor()->getOpcodes();
    // Compressor and expander on, their reductions swinging.
    instance.plugin->setParameter(5, 1.0f);
    instance.plugin->setParameter(12, 1.0f);
    for (int k = 0; k < 50; ++k)
        instance.dispatch(vst::effEditIdle, 0);
    CFrame* frame = instance.editor()->getFrame();
    long views = 0, rects = 0, outside = 0;
    int n = 0;
    CRect meters = instance.editor()->getCompMeter()->getViewSize();
    meters.unite(instance.editor()->getExpMeter()->getViewSize());
    for ([[maybe_unused]] auto _ : state) {
        const float level = (n++ % 40) < 20 ? -30.0f : -2.0f;
        table->setValue(19, level);
        table->setValue(20, level);
        instance.dispatch(vst::effEditIdle, 0);
        views += frame->getLastViewDraws();
        rects += frame->getLastRedrawRects();
        // Every redrawn rectangle lies within the meters' rectangles.
        CRect bounds = frame->getLastRedrawBounds();
        if (!bounds.isEmpty() && (bounds.left < meters.left || bounds.top < meters.top || bounds.right > meters.right ||
                                  bounds.bottom > meters.bottom))
            ++outside;
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["views/idle"] = static_cast<double>(views) / iterations;
    state.counters["rects/idle"] = static_cast<double>(rects) / iterations;
    state.counters["idles beyond the meters"] = static_cast<double>(outside);
    instance.dispatch(vst::effEditClose, 0);
}
BENCHMARK(BM_IdleMetersMoving)->Repetitions(9)->ReportAggregatesOnly(true);

// The heap in use after 1000 open/close cycles, against the heap after the
// first ten (which may fill caches).
void BM_ThousandOpenCloseCycles(benchmark::State& state)
{
    Instance instance;
    double growth = 0;
    for ([[maybe_unused]] auto _ : state) {
        for (int k = 0; k < 10; ++k) {
            instance.dispatch(vst::effEditOpen, 0);
            instance.dispatch(vst::effEditIdle, 0);
            instance.dispatch(vst::effEditClose, 0);
        }
        const auto before = mallinfo2().uordblks;
        for (int k = 0; k < 1000; ++k) {
            instance.dispatch(vst::effEditOpen, 0);
            instance.dispatch(vst::effEditIdle, 0);
            instance.dispatch(vst::effEditClose, 0);
        }
        growth = static_cast<double>(mallinfo2().uordblks) - static_cast<double>(before);
    }
    state.counters["heap growth bytes"] = growth;
}
BENCHMARK(BM_ThousandOpenCloseCycles)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
