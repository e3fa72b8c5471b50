// What measuring the loudness costs a render: the same file rendered as
// `velmoran render IN OUT` renders it (read, the subject's default program,
// written), without a meter (the baseline) and with the loudness and true
// peak of input and output measured, alternately in the same run. Input: 60 s
// of the programme material as 24-bit WAV at 48 kHz, stereo and 5.1, read
// from and written to memory. Counters: "realtime" is seconds of audio per
// second of wall time; "cost" the measured render's extra wall time over
// the best baseline of its channel count in this run (0.1 is 10 %); "cpu"
// the same for the processor time of all threads. Subject:
// VELMORAN_BENCH_MODULE, else our module.
#include "bench/host/BenchSupport.h"
#include "host/Effect.h"
#include "host/Module.h"
#include "tools/velmoran/AudioFile.h"
#include "tools/velmoran/FileRender.h"
#include "tools/velmoran/Loudness.h"
#include "tools/velmoran/Programme.h"
#include "tools/velmoran/Renderer.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>

namespace {

namespace fs = std::filesystem;

constexpr int kRate = 48000;
constexpr int kBlock = 512;
constexpr double kSeconds = 60.0;

benchhost::ScratchDir& scratch()
{
    static benchhost::ScratchDir s("loudness");
    return s;
}

std::string input(int channels)
{
    static std::map<int, std::string> made;
    auto& path = made[channels];
    if (path.empty()) {
        path = (scratch().dir / ("in-" + std::to_string(channels) + ".wav")).string();
        tool::AudioFormat format;
        format.channels = channels;
        format.sampleRate = kRate;
        format.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
        tool::writeAudioFile(path, format, tool::makeProgramme(channels, kRate, kSeconds));
    }
    return path;
}

void BM_Render(benchmark::State& state)
{
    const int channels = static_cast<int>(state.range(0));
    const bool measured = state.range(1) != 0;
    static std::map<int, std::pair<double, double>> baseline; // best wall and processor seconds per file
    const auto effect = benchhost::openSubject(state, float(kRate), kBlock);
    if (!effect)
        return;
    const std::string in = input(channels);
    const std::string out = (scratch().dir / "out.wav").string();
    double bestWall = 1e30, bestCpu = 1e30;
    for ([[maybe_unused]] auto _ : state) {
        const double cpuStart = benchhost::processCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        tool::AudioReader reader(in);
        tool::Renderer renderer(*effect, channels, kBlock);
        tool::AudioWriter writer(out, reader.format());
        if (measured) {
            tool::RenderLoudness loudness(channels, kRate);
            tool::streamFile(reader, renderer, &writer, kBlock, {}, 0, &loudness);
            loudness.finish();
            benchmark::DoNotOptimize(loudness.outputLoudness().integrated);
        } else {
            tool::streamFile(reader, renderer, &writer, kBlock);
        }
        writer.close();
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double cpu = benchhost::processCpuSeconds() - cpuStart;
        state.SetIterationTime(wall);
        bestWall = std::min(bestWall, wall);
        bestCpu = std::min(bestCpu, cpu);
        effect->suspend();
    }
    state.counters["realtime"] = kSeconds / bestWall;
    if (!measured) {
        auto& [wall, cpu] = baseline[channels];
        wall = wall > 0 ? std::min(wall, bestWall) : bestWall;
        cpu = cpu > 0 ? std::min(cpu, bestCpu) : bestCpu;
    } else if (baseline.count(channels)) {
        state.counters["cost"] = bestWall / baseline[channels].first - 1.0;
        state.counters["cpu"] = bestCpu / baseline[channels].second - 1.0;
    }
    state.SetLabel(std::to_string(channels) + " ch, " + (measured ? "measured" : "baseline"));
}

// Baseline and measured alternately, so that a slower spell of the machine
// falls on both.
void cases(benchmark::internal::Benchmark* b)
{
    for (int channels : {2, 6})
        for (int round = 0; round < 2; ++round)
            for (int measured : {0, 1})
                b->Args({channels, measured});
}

BENCHMARK(BM_Render)->Apply(cases)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
