// The cost of the processing frame itself: every stage off, six channels of
// 512 frames through the module's process entry, against a plain copy of the
// same buffers in the same run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "host/Effect.h"
#include "host/Module.h"

namespace {

constexpr int kChannels = 6;
constexpr int kFrames = 512;

// level 0.5 gives programme-like material; a level near 1e-38 gives a
// signal made of denormal numbers, as a decaying reverb tail upstream does,
// with one normal sample per block so that the block is not silence.
struct Buffers
{
    explicit Buffers(float level = 0.5f)
        : in(kChannels, std::vector<float>(kFrames)), out(kChannels, std::vector<float>(kFrames))
    {
        for (int c = 0; c < kChannels; ++c) {
            for (int i = 0; i < kFrames; ++i)
                in[c][i] = level * std::sin(0.01f * static_cast<float>(i * (c + 1)));
            in[c][0] = 0.5f;
            inPtr.push_back(in[c].data());
            outPtr.push_back(out[c].data());
        }
    }
    std::vector<std::vector<float>> in, out;
    std::vector<float*> inPtr, outPtr;
};

void BM_PlainCopy(benchmark::State& state)
{
    Buffers b;
    for ([[maybe_unused]] auto _ : state) {
        for (int c = 0; c < kChannels; ++c)
            std::memcpy(b.outPtr[c], b.inPtr[c], sizeof(float) * kFrames);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}

void runModule(benchmark::State& state, int program, bool allOff, float level = 0.5f)
{
    host::Effect effect(host::Module::load(VELMORAN_MODULE_PATH), 48000.0f, kFrames);
    effect.setProgram(program);
    if (allOff)
        for (int sw : {0, 5, 12, 15, 18})
            effect.setParameter(sw, 0.0f);
    effect.resume();
    Buffers b(level);
    vst::AEffect* raw = effect.raw();
    for ([[maybe_unused]] auto _ : state) {
        raw->processReplacing(raw, b.inPtr.data(), b.outPtr.data(), kFrames);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}

void BM_ModuleAllStagesOff(benchmark::State& state)
{
    runModule(state, 0, true);
}

void BM_ModuleAllStagesOn(benchmark::State& state)
{
    runModule(state, 7, false);
}

void BM_ModuleAllStagesOnDenormalInput(benchmark::State& state)
{
    runModule(state, 7, false, 1e-38f);
}

vst::VstIntPtr versionOnly(vst::AEffect*, vst::VstInt32 opcode, vst::VstInt32, vst::VstIntPtr, void*, float)
{
    return opcode == vst::audioMasterVersion ? 2400 : 0;
}

// Creation as a host sees it: entry point to a defined parameter table and
// initialised programs (deciphering and reading the description included),
// then closing the instance. No algorithm is built before the first resume.
void BM_CreateInstance(benchmark::State& state)
{
    auto module = host::Module::load(VELMORAN_MODULE_PATH);
    for ([[maybe_unused]] auto _ : state) {
        vst::AEffect* e = module->entry()(versionOnly);
        benchmark::DoNotOptimize(e);
        e->dispatcher(e, vst::effClose, 0, 0, nullptr, 0.0f);
    }
}

// The first resume: building the algorithm for 6 channels at 48 kHz.
void BM_FirstResume(benchmark::State& state)
{
    auto module = host::Module::load(VELMORAN_MODULE_PATH);
    for ([[maybe_unused]] auto _ : state) {
        state.PauseTiming();
        vst::AEffect* e = module->entry()(versionOnly);
        e->dispatcher(e, vst::effSetSampleRate, 0, 0, nullptr, 48000.0f);
        state.ResumeTiming();
        e->dispatcher(e, vst::effMainsChanged, 0, 1, nullptr, 0.0f);
        state.PauseTiming();
        e->dispatcher(e, vst::effClose, 0, 0, nullptr, 0.0f);
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_PlainCopy);
BENCHMARK(BM_ModuleAllStagesOff);
BENCHMARK(BM_ModuleAllStagesOn);
BENCHMARK(BM_ModuleAllStagesOnDenormalInput);
BENCHMARK(BM_CreateInstance)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FirstResume)->Unit(benchmark::kMicrosecond);
