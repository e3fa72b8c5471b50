// What `velmoran render IN OUT` costs against the module's own work on the
// same audio: 300 s of stereo 32-bit float programme at 48 kHz, read from and
// written to memory (/dev/shm where there is one), so that no disk sets the
// pace. The baseline runs the module on the same samples, already planar in
// memory, through the host library in the render's 512-frame blocks, with the
// same speaker arrangement, and nothing else. The render runs the built
// command as a user does, in a process of its own, and so measures the
// loudness of input and output too; the stream alone is the host's file
// render in this process without those (reading, processing with the
// levels, writing). Counters: "realtime" is
// seconds of audio per second of wall time; "wall" and "cpu" are the
// render's (or stream's) wall and CPU time over the best baseline's earlier
// in this run.
// Subject: VELMORAN_BENCH_MODULE, else our module. VELMORAN_BENCH_BEFORE
// names another build of the command (an earlier one) to render beside it.
#include "bench/host/BenchSupport.h"
#include "host/Effect.h"
#include "host/Module.h"
#include "tools/velmoran/AudioFile.h"
#include "tools/velmoran/FileRender.h"
#include "tools/velmoran/Programme.h"
#include "tools/velmoran/Renderer.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kRate = 48000;
constexpr int kChannels = 2;
constexpr double kSeconds = 300.0;
constexpr int kBlock = 512;

struct Scratch : benchhost::ScratchDir
{
    std::vector<std::vector<float>> planar = tool::makeProgrammePlanar(kChannels, kRate, kSeconds);
    std::string input = (dir / "in.wav").string();
    std::string output = (dir / "out.wav").string();

    Scratch() : ScratchDir("render")
    {
        std::vector<float> interleaved;
        interleaved.reserve(planar[0].size() * kChannels);
        for (std::size_t i = 0; i < planar[0].size(); ++i)
            for (const auto& channel : planar)
                interleaved.push_back(channel[i]);
        tool::writeAudioFile(input, tool::floatWav(kChannels, kRate), interleaved);
    }
};

Scratch& scratch()
{
    static Scratch s;
    return s;
}

struct Baseline
{
    double wall = 0; // seconds, the best run
    double cpu = 0;
};
Baseline g_baseline;

void BM_ModuleOwnProcessing(benchmark::State& state)
{
    Scratch& s = scratch();
    const auto effect = benchhost::openSubject(state, float(kRate), kBlock);
    if (!effect)
        return;
    // As the render sets it up: every buffer the module declares, the
    // channels in use told to a wider module.
    const std::size_t frames = s.planar[0].size();
    std::vector<float> silence(kBlock, 0.0f);
    std::vector<std::vector<float>> outputs(static_cast<std::size_t>(std::max(effect->numOutputs(), kChannels)),
                                            std::vector<float>(kBlock));
    std::vector<float*> in(static_cast<std::size_t>(std::max(effect->numInputs(), kChannels)), silence.data());
    std::vector<float*> out;
    out.reserve(outputs.size());
    for (auto& o : outputs)
        out.push_back(o.data());
    effect->setBlockSize(kBlock);
    if (kChannels < effect->numInputs())
        effect->setSpeakerArrangement(kChannels, kChannels);
    double wall = 0;
    for ([[maybe_unused]] auto _ : state) {
        effect->resume();
        const double cpuStart = benchhost::processCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        for (std::size_t done = 0; done < frames; done += kBlock) {
            const int n = static_cast<int>(std::min<std::size_t>(kBlock, frames - done));
            for (int c = 0; c < kChannels; ++c)
                in[static_cast<std::size_t>(c)] = s.planar[static_cast<std::size_t>(c)].data() + done;
            effect->process(in.data(), out.data(), n);
            benchmark::DoNotOptimize(out[0][0]);
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double cpuSeconds = benchhost::processCpuSeconds() - cpuStart;
        effect->suspend();
        state.SetIterationTime(seconds);
        if (g_baseline.wall == 0 || seconds < g_baseline.wall)
            g_baseline.wall = seconds;
        if (g_baseline.cpu == 0 || cpuSeconds < g_baseline.cpu)
            g_baseline.cpu = cpuSeconds;
        wall += seconds;
    }
    state.counters["realtime"] = kSeconds * double(state.iterations()) / wall;
    state.SetLabel(effect->effectName() + ", " + std::to_string(kChannels) + " channels, 300 s");
}

void BM_StreamAlone(benchmark::State& state)
{
    Scratch& s = scratch();
    const auto effect = benchhost::openSubject(state, float(kRate), kBlock);
    if (!effect)
        return;
    double best = 0, bestCpu = 0;
    for ([[maybe_unused]] auto _ : state) {
        fs::remove(s.output);
        const double cpuStart = benchhost::processCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        tool::AudioReader reader(s.input);
        tool::Renderer renderer(*effect, kChannels, kBlock);
        tool::AudioWriter writer(s.output, reader.format());
        tool::streamFile(reader, renderer, &writer, kBlock);
        writer.close();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double cpuSeconds = benchhost::processCpuSeconds() - cpuStart;
        effect->suspend();
        state.SetIterationTime(seconds);
        best = best == 0 ? seconds : std::min(best, seconds);
        bestCpu = bestCpu == 0 ? cpuSeconds : std::min(bestCpu, cpuSeconds);
    }
    state.counters["realtime"] = kSeconds / best;
    if (g_baseline.wall > 0) {
        state.counters["wall"] = best / g_baseline.wall;
        state.counters["cpu"] = bestCpu / g_baseline.cpu;
    }
    state.SetLabel("stream alone, 2 channels, 300 s float WAV in memory");
}

void BM_RenderCommand(benchmark::State& state, const std::string& tool)
{
    Scratch& s = scratch();
    const std::string module = benchhost::subjectPath();
    std::vector<std::string> args = {tool, "render", s.input, s.output, "--quiet", "--module", module};
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    double wall = 0, best = 0, bestCpu = 0;
    for ([[maybe_unused]] auto _ : state) {
        // Written afresh every time: writing over a file first frees its pages.
        fs::remove(s.output);
        const auto start = std::chrono::steady_clock::now();
        pid_t child = 0;
        int status = 0;
        rusage usage = {};
        if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) != 0 ||
            wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("velmoran render failed");
            break;
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                                  1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
        state.SetIterationTime(seconds);
        best = best == 0 ? seconds : std::min(best, seconds);
        bestCpu = bestCpu == 0 ? cpuSeconds : std::min(bestCpu, cpuSeconds);
        wall += seconds;
    }
    posix_spawn_file_actions_destroy(&actions);
    if (state.iterations() == 0 || wall == 0)
        return;
    state.counters["realtime"] = kSeconds * double(state.iterations()) / wall;
    if (g_baseline.wall > 0) {
        state.counters["wall"] = best / g_baseline.wall;
        state.counters["cpu"] = bestCpu / g_baseline.cpu;
    }
    state.SetLabel(tool + " render, 2 channels, 300 s float WAV in memory");
}

// The baseline first: the render's ratios are to its best run.
BENCHMARK(BM_ModuleOwnProcessing)->UseManualTime()->MinTime(2.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamAlone)->UseManualTime()->MinTime(2.0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RenderCommand, built, std::string(VELMORAN_TOOL))
    ->UseManualTime()
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond);

const bool g_before = [] {
    if (const char* before = std::getenv("VELMORAN_BENCH_BEFORE"))
        benchmark::RegisterBenchmark("BM_RenderCommand/before", BM_RenderCommand, std::string(before))
            ->UseManualTime()
            ->MinTime(2.0)
            ->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace
