// Throughput of the gain stages on programme material, 48 kHz, 512-frame
// blocks, in place as the chain runs them. Baselines in the same run: a
// plain copy of the same buffers and the straightforward readings of the
// stages (tests/processors/Reference.h). Items are frames. Below them, each
// entry of each kernel table on one block, against the plain table's.
#include "tests/processors/Reference.h"
#include "tests/processors/Signals.h"

#include "processors/Compress.h"
#include "processors/Expand.h"
#include "processors/Gate.h"
#include "processors/KernelTable.h"
#include "processors/Limit.h"
#include "processors/SoftClip.h"
#include "processors/SoftClipConstants.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

// Each stage that takes a sample rate is constructed with this one.
constexpr float kSampleRate = 48000;
constexpr int kBlock = 512;
// Four seconds per channel, which is exactly 375 blocks of 512 frames.
constexpr int kFrames = 48000 * 4;

// Material generated before timing; each iteration copies one block of it
// into the work buffers and processes them in place.
struct Bench
{
    // The material is made here, outside the timed loop. A stage and its reference pass the same
    // arguments for the same channel count.
    explicit Bench(int channelCount) : channels(channelCount), source(signals::material(channelCount, kFrames, 42))
    {
        // One block-sized buffer per channel. pointers keeps the address of each buffer's data, so
        // work must not be resized or reassigned after this.
        work.assign(channels, std::vector<float>(kBlock));
        for (auto& w : work)
            pointers.push_back(w.data());
    }
    // Refills the work buffers with the next source block and returns one pointer per channel. The
    // stages work in place, so without the refill each iteration would process the output of the
    // one before. The copy is part of the timed work.
    float** next()
    {
        for (int c = 0; c < channels; ++c)
            std::memcpy(work[c].data(), source[c].data() + offset, sizeof(float) * kBlock);
        // Offsets run 0, 512 and so on to 190976; the next step, 191488, wraps to 0. That gives
        // 374 blocks per pass, and a read ends at frame 191488 at most, inside the 192000 of the
        // source.
        offset = (offset + kBlock) % (kFrames - kBlock);
        return pointers.data();
    }
    // Times body on freshly filled blocks. Callers construct their stage before calling this, so
    // construction is not timed and one stage object serves all iterations.
    template <typename Body> void run(benchmark::State& state, Body body)
    {
        for (auto _ : state) {
            float** io = next();
            body(io);
            // Nothing else reads the results, so the compiler could drop the work. This marks a
            // sample as used, and the clobber makes pending writes to memory count as observed.
            benchmark::DoNotOptimize(io[0][0]);
            benchmark::ClobberMemory();
        }
        // Channels are not multiplied in: an iteration counts 512 items with 2 channels and with
        // 6, so at equal rates the six-channel run handles three times the samples.
        state.SetItemsProcessed(state.iterations() * kBlock);
    }
    int channels;
    std::vector<std::vector<float>> source, work;
    std::vector<float*> pointers;
    int offset = 0;
};

// The number given to Arg() in the registrations at the end, 2 or 6.
int channelsOf(const benchmark::State& state)
{
    return int(state.range(0));
}

void Copy(benchmark::State& state)
{
    Bench b(channelsOf(state));
    // The empty body leaves only the refill in next(), a cost that the other benchmarks' figures
    // include as well.
    b.run(state, [](float**) {});
}

void Compressor(benchmark::State& state)
{
    Bench b(channelsOf(state));
    // Arguments and settings equal those in CompressorReference; change both together or the two
    // figures no longer compare.
    Compress comp(b.channels, kSampleRate, 10, 100, 30, 0.8f);
    comp.setThreshold(-20), comp.setRatio(4);
    b.run(state, [&](float** io) { comp.process(io, io, kBlock); });
}

void CompressorReference(benchmark::State& state)
{
    Bench b(channelsOf(state));
    reference::Compress comp(b.channels, kSampleRate, 10, 100, 30, 0.8f);
    comp.setThreshold(-20), comp.setRatio(4);
    b.run(state, [&](float** io) { comp.process(io, io, kBlock); });
}

void Expander(benchmark::State& state)
{
    Bench b(channelsOf(state));
    Expand exp(b.channels, kSampleRate, 100, 1, 30, 0.8f);
    // Paired with ExpanderReference in the same way, threshold and ratio included.
    exp.setThreshold(-50), exp.setRatio(2);
    b.run(state, [&](float** io) { exp.process(io, io, kBlock); });
}

void ExpanderReference(benchmark::State& state)
{
    Bench b(channelsOf(state));
    reference::Expand exp(b.channels, kSampleRate, 100, 1, 30, 0.8f);
    exp.setThreshold(-50), exp.setRatio(2);
    b.run(state, [&](float** io) { exp.process(io, io, kBlock); });
}

void AutoGate(benchmark::State& state)
{
    Bench b(channelsOf(state));
    Gate gate(b.channels, kSampleRate, 1, 10, 10, 0.8f);
    gate.setHold(50);
    // The gate takes three sets of buffers; all are the work block here, so it reads and writes
    // the same memory.
    b.run(state, [&](float** io) { gate.process(io, io, io, kBlock); });
}

void AutoGateReference(benchmark::State& state)
{
    Bench b(channelsOf(state));
    reference::Gate gate(b.channels, kSampleRate, 1, 10, 10, 0.8f);
    gate.setHold(50);
    b.run(state, [&](float** io) { gate.process(io, io, io, kBlock); });
}

void Limiter(benchmark::State& state)
{
    Bench b(channelsOf(state));
    Limit limit(b.channels, kSampleRate, 1);
    // The release is left as constructed, here and in LimiterReference.
    limit.setCeiling(-1.025f);
    b.run(state, [&](float** io) { limit.process(io, io, kBlock); });
}

// Deep limiting: most peaks above the ceiling.
void LimiterDeep(benchmark::State& state)
{
    Bench b(channelsOf(state));
    Limit limit(b.channels, kSampleRate, 1);
    // Both ceiling and release differ from Limiter, so a gap between the two figures is not due to
    // the ceiling alone.
    limit.setCeiling(-6), limit.setRelease(73.5f);
    b.run(state, [&](float** io) { limit.process(io, io, kBlock); });
}

void LimiterDeepReference(benchmark::State& state)
{
    Bench b(channelsOf(state));
    reference::Limit limit(b.channels, kSampleRate, 1);
    limit.setCeiling(-6), limit.setRelease(73.5f);
    b.run(state, [&](float** io) { limit.process(io, io, kBlock); });
}

void LimiterReference(benchmark::State& state)
{
    Bench b(channelsOf(state));
    reference::Limit limit(b.channels, kSampleRate, 1);
    limit.setCeiling(-1.025f);
    b.run(state, [&](float** io) { limit.process(io, io, kBlock); });
}

void SoftClipper(benchmark::State& state)
{
    Bench b(channelsOf(state));
    SoftClip clip(b.channels);
    b.run(state, [&](float** io) { clip.process(io, io, kBlock); });
}

// Driven hard: the material four times louder, so that most samples bend.
void SoftClipperDriven(benchmark::State& state)
{
    Bench b(channelsOf(state));
    // Scales the source once, before timing starts; in the body the multiplication would be
    // charged to the stage.
    for (auto& channel : b.source)
        for (float& x : channel)
            x *= 4.0f;
    SoftClip clip(b.channels);
    b.run(state, [&](float** io) { clip.process(io, io, kBlock); });
}

void SoftClipperReference(benchmark::State& state)
{
    Bench b(channelsOf(state));
    // The reference is a free function that gets the channel count with each call, so no object is
    // set up.
    b.run(state, [&](float** io) { reference::softClip(io, io, b.channels, kBlock); });
}

// All five stages in the chain's order, in place.
void Chain(benchmark::State& state)
{
    Bench b(channelsOf(state));
    Gate gate(b.channels, kSampleRate, 1, 10, 10, 0.8f);
    Compress comp(b.channels, kSampleRate, 10, 100, 30, 0.8f);
    Expand exp(b.channels, kSampleRate, 100, 1, 30, 0.8f);
    SoftClip clip(b.channels);
    Limit limit(b.channels, kSampleRate, 1);
    // These settings must match ChainReference. exp is given no ratio in either chain.
    gate.setHold(50), comp.setThreshold(-20), comp.setRatio(4), exp.setThreshold(-50), limit.setCeiling(-1.025f);
    // One refill serves five stages, whereas adding up the single benchmarks counts it five times.
    // Each stage after the gate also works on the output of the one before, not on the raw
    // material.
    b.run(state, [&](float** io) {
        gate.process(io, io, io, kBlock);
        comp.process(io, io, kBlock);
        exp.process(io, io, kBlock);
        clip.process(io, io, kBlock);
        limit.process(io, io, kBlock);
    });
}

void ChainReference(benchmark::State& state)
{
    Bench b(channelsOf(state));
    reference::Gate gate(b.channels, kSampleRate, 1, 10, 10, 0.8f);
    reference::Compress comp(b.channels, kSampleRate, 10, 100, 30, 0.8f);
    reference::Expand exp(b.channels, kSampleRate, 100, 1, 30, 0.8f);
    reference::Limit limit(b.channels, kSampleRate, 1);
    gate.setHold(50), comp.setThreshold(-20), comp.setRatio(4), exp.setThreshold(-50), limit.setCeiling(-1.025f);
    // Keeps the order of Chain; another order would feed the stages different signals.
    b.run(state, [&](float** io) {
        gate.process(io, io, io, kBlock);
        comp.process(io, io, kBlock);
        exp.process(io, io, kBlock);
        reference::softClip(io, io, b.channels, kBlock);
        limit.process(io, io, kBlock);
    });
}

// One block of two channels of programme material, its gains, and a block
// to write to (the inputs stay as they are from one iteration to the next).
struct KernelBench
{
    KernelBench() : source(signals::material(2, kBlock * 64, 43)), out(kBlock), peaks(kBlock)
    {
        for (int i = 0; i < kBlock; ++i) {
            gains.push_back(0.5f + 0.5f * float(i) / kBlock);
            wideGains.push_back(gains.back());
        }
        // Past the silence the material may start with.
        channels = {source[0].data() + kBlock * 32, source[1].data() + kBlock * 32};
    }
    std::vector<std::vector<float>> source;
    std::vector<float> out, peaks, gains;
    std::vector<double> wideGains;
    std::vector<float*> channels;
};

using KernelRun = std::function<void(const kernels::Table&, KernelBench&)>;

const std::pair<const char*, KernelRun> kKernelRuns[] = {
    {"squaredPeaks", [](const kernels::Table& k,
                        KernelBench& b) { k.squaredPeaks(b.peaks.data(), b.channels.data(), 2, 0, kBlock, 1e-10f); }},
    {"applyGain",
     [](const kernels::Table& k, KernelBench& b) { k.applyGain(b.out.data(), b.channels[0], b.gains.data(), kBlock); }},
    {"applyScaledGain",
     [](const kernels::Table& k, KernelBench& b) {
         k.applyScaledGain(b.out.data(), b.channels[0], b.gains.data(), 1.5f, kBlock);
     }},
    {"applyGainAndClip",
     [](const kernels::Table& k, KernelBench& b) {
         k.applyGainAndClip(b.out.data(), b.channels[0], b.wideGains.data(), 0.5f, kBlock);
     }},
    {"clip", [](const kernels::Table& k, KernelBench& b) { k.clip(b.out.data(), b.channels[0], 0.5f, kBlock); }},
    {"softClip",
     [](const kernels::Table& k, KernelBench& b) {
         k.softClip(b.out.data(), b.channels[0], kBlock, 0.0f, 1.0f / softClip::kInputLimit, 0.0f);
     }},
    {"copyAndCheck",
     [](const kernels::Table& k, KernelBench& b) {
         benchmark::DoNotOptimize(k.copyAndCheck(b.channels[0], b.out.data(), kBlock));
     }},
    {"largestMagnitude", [](const kernels::Table& k,
                            KernelBench& b) { benchmark::DoNotOptimize(k.largestMagnitude(b.channels[0], kBlock)); }},
    // Over the whole block: the gains lie below 1.5.
    {"firstAbove", [](const kernels::Table& k,
                      KernelBench& b) { benchmark::DoNotOptimize(k.firstAbove(b.gains.data(), kBlock, 1.5f)); }},
};

// Kernel/<entry>/<instruction set>, for the sets this processor offers.
const bool kKernelsRegistered = [] {
    for (const auto& [entry, run] : kKernelRuns)
        for (const kernels::Isa isa : kernels::kIsas) {
            const kernels::Table* table = kernels::table(isa);
            if (!table)
                continue;
            const std::string name = std::string("Kernel/") + entry + "/" + kernels::name(isa);
            benchmark::RegisterBenchmark(name.c_str(), [table, &run = run](benchmark::State& state) {
                KernelBench b;
                for (auto _ : state) {
                    run(*table, b);
                    benchmark::ClobberMemory();
                }
                state.SetItemsProcessed(state.iterations() * kBlock);
            });
        }
    return true;
}();

} // namespace

// Each line registers two runs, here Copy/2 and Copy/6.
BENCHMARK(Copy)->Arg(2)->Arg(6);
BENCHMARK(Compressor)->Arg(2)->Arg(6);
BENCHMARK(CompressorReference)->Arg(2)->Arg(6);
BENCHMARK(Expander)->Arg(2)->Arg(6);
BENCHMARK(ExpanderReference)->Arg(2)->Arg(6);
BENCHMARK(AutoGate)->Arg(2)->Arg(6);
BENCHMARK(AutoGateReference)->Arg(2)->Arg(6);
BENCHMARK(Limiter)->Arg(2)->Arg(6);
BENCHMARK(LimiterReference)->Arg(2)->Arg(6);
BENCHMARK(LimiterDeep)->Arg(2)->Arg(6);
BENCHMARK(LimiterDeepReference)->Arg(2)->Arg(6);
BENCHMARK(SoftClipper)->Arg(2)->Arg(6);
BENCHMARK(SoftClipperDriven)->Arg(2)->Arg(6);
BENCHMARK(SoftClipperReference)->Arg(2)->Arg(6);
BENCHMARK(Chain)->Arg(2)->Arg(6);
BENCHMARK(ChainReference)->Arg(2)->Arg(6);
