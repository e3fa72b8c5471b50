// How the cost of each stage and of the whole chain grows with the work:
// every stage, and the algorithm with all five on, over 1, 2 and 6
// channels, blocks of 32, 64, 512 and 4096 frames and rates of 44.1, 96
// and 192 kHz, each beside a plain copy of the same buffers in the same
// run. Every iteration takes 8192 frames of programme material from the
// host's input buffers into separate output buffers, in blocks of the
// size named, as a host would. tools/bench-scaling-table.sh turns the
// results into the table of bench/README.md.
//
// Names: scaling/STAGE/CHANNELS/BLOCK/RATE.
#include "tests/processors/Signals.h"

#include "processing/APVelmoranAlgo.h"
#include "processing/APVelmoranParameters.h"
#include "processors/Compress.h"
#include "processors/Expand.h"
#include "processors/Gate.h"
#include "processors/Limit.h"
#include "processors/SoftClip.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kSpan = 8192; // frames per iteration

using Process = std::function<void(float** in, float** out, int n)>;

// Two seconds of material at the rate, walked through block by block.
struct Host
{
    Host(int channelCount, int rate)
        : channels(channelCount), frames(2 * rate), source(signals::material(channelCount, frames, 42)),
          out(channelCount, std::vector<float>(kSpan)), in(channelCount), outPointers(channelCount)
    {
        for (int c = 0; c < channels; ++c)
            outPointers[c] = out[c].data();
    }

    void run(benchmark::State& state, int block, const Process& process)
    {
        int offset = 0;
        for ([[maybe_unused]] auto _ : state) {
            if (offset + kSpan > frames)
                offset = 0;
            for (int done = 0; done < kSpan; done += block) {
                for (int c = 0; c < channels; ++c) {
                    in[c] = source[c].data() + offset + done;
                    outPointers[c] = out[c].data() + done;
                }
                process(in.data(), outPointers.data(), block);
            }
            offset += kSpan;
            benchmark::DoNotOptimize(out[0][0]);
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(state.iterations() * kSpan);
    }

    int channels;
    int frames;
    std::vector<std::vector<float>> source, out;
    std::vector<float*> in, outPointers;
};

enum Stage
{
    kCopy,
    kGate,
    kCompressor,
    kExpander,
    kSoftClipper,
    kLimiter,
    kChain,
    kStages
};

const char* const kStageNames[kStages] = {"copy", "gate", "compressor", "expander", "soft-clipper", "limiter", "chain"};

void runStage(benchmark::State& state, int stage, int channels, int block, int rate)
{
    Host host(channels, rate);
    const auto sr = static_cast<float>(rate);
    switch (stage) {
    case kCopy:
        host.run(state, block, [&](float** in, float** out, int n) {
            for (int c = 0; c < channels; ++c)
                std::memcpy(out[c], in[c], sizeof(float) * static_cast<std::size_t>(n));
        });
        break;
    case kGate: {
        Gate gate(channels, sr, 1, 10, 10, 0.8f);
        gate.setHold(50);
        host.run(state, block, [&](float** in, float** out, int n) { gate.process(in, out, in, n); });
        break;
    }
    case kCompressor: {
        Compress comp(channels, sr, 10, 100, 30, 0.8f);
        comp.setThreshold(-20), comp.setRatio(4);
        host.run(state, block, [&](float** in, float** out, int n) { comp.process(in, out, n); });
        break;
    }
    case kExpander: {
        Expand exp(channels, sr, 100, 1, 30, 0.8f);
        exp.setThreshold(-50), exp.setRatio(2);
        host.run(state, block, [&](float** in, float** out, int n) { exp.process(in, out, n); });
        break;
    }
    case kSoftClipper: {
        SoftClip clip(channels);
        host.run(state, block, [&](float** in, float** out, int n) { clip.process(in, out, n); });
        break;
    }
    case kLimiter: {
        Limit limit(channels, sr, 1);
        limit.setCeiling(-1.025f);
        host.run(state, block, [&](float** in, float** out, int n) { limit.process(in, out, n); });
        break;
    }
    default: {
        // The frame as the plug-in runs it: every stage on, silence test,
        // the non-finite guard and the hand-back included.
        APVelmoranAlgo algo(channels, rate, channels, block);
        algo.prepare();
        using namespace velmoran;
        for (auto [index, value] : {std::pair{kGateOn, 1.0f},
                                    {kGateHold, 50.0f},
                                    {kCompOn, 1.0f},
                                    {kCompThreshold, -20.0f},
                                    {kCompRatio, 4.0f},
                                    {kExpOn, 1.0f},
                                    {kExpThreshold, -50.0f},
                                    {kSoftClipOn, 1.0f},
                                    {kLimitOn, 1.0f},
                                    {kLimitCeiling, -1.0f}})
            algo.setParameter(index, value);
        host.run(state, block, [&](float** in, float** out, int n) { algo.process(in, out, n); });
        break;
    }
    }
}

const bool registered = [] {
    for (int rate : {44100, 96000, 192000})
        for (int channels : {1, 2, 6})
            for (int block : {32, 64, 512, 4096})
                for (int stage = 0; stage < kStages; ++stage) {
                    const std::string name = std::string("scaling/") + kStageNames[stage] + "/" +
                                             std::to_string(channels) + "/" + std::to_string(block) + "/" +
                                             std::to_string(rate);
                    benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) {
                        runStage(state, stage, channels, block, rate);
                    })->Unit(benchmark::kMicrosecond);
                }
    return true;
}();

} // namespace
