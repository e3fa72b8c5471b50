// The LV2 plug-in against the VST module in the same run: the same engine
// behind two front ends, 512-frame blocks at 48 kHz, programme-like
// material, the default program and the one with every stage on, stereo
// and six channels. The LV2 instance is loaded through lilv as hosts do.
// Third argument 1: the host shows meters and the delay (the VST host asks
// for the meters and the latency each block, the LV2 host connects their
// ports); 0: neither (plain processing; ffmpeg's way).
#include <benchmark/benchmark.h>

#include <lilv/lilv.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/Effect.h"
#include "host/Module.h"
#include "lv2/Lv2Ports.h"
#include "vst/VendorCalls.h"

namespace {

using namespace velmoran;
using namespace velmoran::lv2;

constexpr int kFrames = 512;

struct Buffers
{
    explicit Buffers(int channels)
        : in(static_cast<std::size_t>(channels), std::vector<float>(kFrames)),
          out(static_cast<std::size_t>(channels), std::vector<float>(kFrames))
    {
        for (std::size_t c = 0; c < in.size(); ++c) {
            for (int i = 0; i < kFrames; ++i)
                in[c][static_cast<std::size_t>(i)] =
                    0.5f * std::sin(0.01f * static_cast<float>(i * static_cast<int>(c + 1)));
            inPtr.push_back(in[c].data());
            outPtr.push_back(out[c].data());
        }
    }
    std::vector<std::vector<float>> in, out;
    std::vector<float*> inPtr, outPtr;
};

void BM_Vst(benchmark::State& state)
{
    const int program = static_cast<int>(state.range(0)), channels = static_cast<int>(state.range(1));
    host::Effect effect(host::Module::load(VELMORAN_MODULE_PATH), 48000.0f, kFrames);
    if (channels < 6)
        effect.setSpeakerArrangement(channels, channels);
    effect.setProgram(program);
    effect.resume();
    // The module has six inputs; those a stereo track leaves are silent.
    Buffers b(6);
    for (std::size_t c = static_cast<std::size_t>(channels); c < 6; ++c)
        std::fill(b.in[c].begin(), b.in[c].end(), 0.0f);
    vst::AEffect* raw = effect.raw();
    const bool metered = state.range(2) != 0;
    float shown = 0.0f;
    for ([[maybe_unused]] auto _ : state) {
        if (metered)
            raw->dispatcher(raw, vst::effVendorSpecific, vendorCall::kMeterRequest, 0, nullptr, 0.0f);
        raw->processReplacing(raw, b.inPtr.data(), b.outPtr.data(), kFrames);
        if (metered) {
            for (int m = kParameterCount; m < kEntryCount; ++m)
                shown += raw->getParameter(raw, m);
            shown += static_cast<float>(
                raw->dispatcher(raw, vst::effVendorSpecific, vendorCall::kLatencyQuery, 0, nullptr, 0.0f));
        }
        benchmark::DoNotOptimize(shown);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}

void BM_Lv2(benchmark::State& state)
{
    const int program = static_cast<int>(state.range(0)), channels = static_cast<int>(state.range(1));
    setenv("LV2_PATH", VELMORAN_LV2_DIR, 1);
    LilvWorld* world = lilv_world_new();
    lilv_world_load_all(world);
    LilvNode* uri = lilv_new_uri(world, channels == 6 ? kSurroundUri : kStereoUri);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
    LilvInstance* instance = plugin ? lilv_plugin_instantiate(plugin, 48000.0, nullptr) : nullptr;
    if (!instance) {
        state.SkipWithError("the LV2 plug-in did not instantiate");
        return;
    }
    // The preset's values, read from the bundle as a host restores them.
    float controls[kParameterCount] = {};
    LilvNode* preset = lilv_new_uri(world, (kPresetPrefix + std::to_string(program)).c_str());
    lilv_world_load_resource(world, preset);
    LilvNode* portPred = lilv_new_uri(world, LV2_CORE__port);
    LilvNode* symbolPred = lilv_new_uri(world, LV2_CORE__symbol);
    LilvNode* valuePred = lilv_new_uri(world, "http://lv2plug.in/ns/ext/presets#value");
    LilvNodes* ports = lilv_world_find_nodes(world, preset, portPred, nullptr);
    LILV_FOREACH(nodes, it, ports)
    {
        const LilvNode* port = lilv_nodes_get(ports, it);
        LilvNode* symbol = lilv_world_get(world, port, symbolPred, nullptr);
        LilvNode* value = lilv_world_get(world, port, valuePred, nullptr);
        for (int i = 0; i < kParameterCount; ++i)
            if (symbol && value && !std::strcmp(lilv_node_as_string(symbol), kEntryNames[i]))
                controls[i] = lilv_node_as_float(value);
        lilv_node_free(symbol);
        lilv_node_free(value);
    }
    lilv_nodes_free(ports);
    float meters[kMeterPortCount] = {}, latency = 0.0f;
    for (std::uint32_t i = 0; i < kParameterCount; ++i)
        lilv_instance_connect_port(instance, i, &controls[i]);
    const bool metered = state.range(2) != 0;
    for (std::uint32_t m = 0; m < kMeterPortCount; ++m)
        lilv_instance_connect_port(instance, kFirstMeterPort + m, metered ? &meters[m] : nullptr);
    lilv_instance_connect_port(instance, kLatencyPort, metered ? &latency : nullptr);
    Buffers b(channels);
    for (int c = 0; c < channels; ++c) {
        lilv_instance_connect_port(instance, audioInputPort(c), b.inPtr[static_cast<std::size_t>(c)]);
        lilv_instance_connect_port(instance, audioOutputPort(channels, c), b.outPtr[static_cast<std::size_t>(c)]);
    }
    lilv_instance_activate(instance);
    for ([[maybe_unused]] auto _ : state) {
        lilv_instance_run(instance, kFrames);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
    lilv_instance_deactivate(instance);
    lilv_instance_free(instance);
    for (LilvNode* n : {uri, preset, portPred, symbolPred, valuePred})
        lilv_node_free(n);
    lilv_world_free(world);
}

// Arguments: program, channels, meters shown.
void arguments(benchmark::internal::Benchmark* b)
{
    for (const int program : {0, 7})
        for (const int channels : {2, 6})
            for (const int metered : {0, 1})
                b->Args({program, channels, metered});
}

BENCHMARK(BM_Vst)->Apply(arguments)->MinTime(0.5);
BENCHMARK(BM_Lv2)->Apply(arguments)->MinTime(0.5);

} // namespace
