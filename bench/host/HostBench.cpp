// What the tool's render path costs on top of the module's own process call:
// the same 512-frame blocks through Effect::process directly (the baseline)
// and through the Renderer, which de-interleaves, keeps level statistics and
// reads the meters. Subject: VELMORAN_BENCH_MODULE, else our module, else the
// LSP stereo compressor.
#include "bench/host/BenchSupport.h"
#include "host/Effect.h"
#include "tools/velmoran/Programme.h"
#include "tools/velmoran/Renderer.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

constexpr int kBlock = 512;
constexpr int kRate = 48000;
// The subject where neither VELMORAN_BENCH_MODULE nor our module is there.
constexpr const char* kLspCompressor = "/usr/lib/vst/lsp-plugins/compressor-stereo.so";

void BM_DirectProcess(benchmark::State& state)
{
    auto effect = benchhost::openSubject(state, float(kRate), kBlock, kLspCompressor);
    if (!effect)
        return;
    const int channels = std::min(effect->numInputs(), 6);
    auto material = tool::makeProgrammePlanar(std::max(effect->numInputs(), 1), kRate, 1.0);
    std::vector<std::vector<float>> outputs(std::max(effect->numOutputs(), 1), std::vector<float>(kBlock));
    std::vector<float*> out;
    out.reserve(outputs.size());
    for (auto& o : outputs)
        out.push_back(o.data());
    std::vector<float*> in(material.size());
    effect->resume();
    std::size_t start = 0;
    for ([[maybe_unused]] auto _ : state) {
        for (std::size_t c = 0; c < material.size(); ++c)
            in[c] = material[c].data() + start;
        effect->process(in.data(), out.data(), kBlock);
        benchmark::DoNotOptimize(out[0][0]);
        start = (start + kBlock) % (material[0].size() - kBlock);
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    state.SetLabel(effect->effectName() + ", " + std::to_string(channels) + " channels");
}

void BM_RendererProcess(benchmark::State& state)
{
    auto effect = benchhost::openSubject(state, float(kRate), kBlock, kLspCompressor);
    if (!effect)
        return;
    const int channels = std::min(effect->numInputs(), 6);
    const auto material = tool::makeProgramme(channels, kRate, 1.0);
    std::vector<float> output(static_cast<std::size_t>(kBlock) * channels);
    tool::Renderer renderer(*effect, channels, kBlock);
    const std::size_t frames = material.size() / static_cast<std::size_t>(channels);
    std::size_t start = 0;
    for ([[maybe_unused]] auto _ : state) {
        renderer.process(material.data() + start * channels, output.data(), kBlock);
        benchmark::DoNotOptimize(output[0]);
        start = (start + kBlock) % (frames - kBlock);
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    state.SetLabel(effect->effectName() + ", " + std::to_string(channels) + " channels");
}

BENCHMARK(BM_DirectProcess);
BENCHMARK(BM_RendererProcess);

} // namespace
