// Many files at once (`velmoran render IN... --out-dir DIR`): the same files
// rendered with one worker, the baseline, and with more, up to one per core,
// all in one run. Short files (4 s, 60 of them) and long ones (3 min, 30 of
// them), stereo 24-bit WAV at 48 kHz, through the subject's default program,
// read from and written to memory. Counters: "realtime" is seconds
// of audio per second of wall time, "speedup" the ratio to the best
// one-worker run on the same files earlier in this run (with
// --benchmark_repetitions, the best repetition). Subject: VELMORAN_BENCH_MODULE, else our
// module.
#include "bench/host/BenchSupport.h"
#include "tools/velmoran/AudioFile.h"
#include "tools/velmoran/Batch.h"
#include "tools/velmoran/Programme.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

namespace {

namespace fs = std::filesystem;

constexpr int kRate = 48000;
constexpr int kChannels = 2;

struct Corpus
{
    int files;
    double seconds; // per file
};
constexpr Corpus kCorpora[] = {{60, 4.0}, {30, 180.0}};

benchhost::ScratchDir& scratch()
{
    static benchhost::ScratchDir s("batch");
    return s;
}

// The input files of a corpus, written on first use: one file, copied.
const std::vector<std::string>& inputs(int corpus)
{
    static std::map<int, std::vector<std::string>> made;
    auto found = made.find(corpus);
    if (found != made.end())
        return found->second;
    const Corpus& c = kCorpora[corpus];
    const fs::path dir = scratch().dir / ("in-" + std::to_string(corpus));
    fs::create_directories(dir);
    tool::AudioFormat format;
    format.channels = kChannels;
    format.sampleRate = kRate;
    format.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    std::vector<std::string> files;
    for (int i = 0; i < c.files; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "take-%02d.wav", i);
        files.push_back((dir / name).string());
        if (i == 0)
            tool::writeAudioFile(files[0], format, tool::makeProgramme(kChannels, kRate, c.seconds));
        else
            fs::copy_file(files[0], files[i], fs::copy_options::overwrite_existing);
    }
    return made[corpus] = files;
}

// One untimed pass over a corpus, so that the memory the outputs take has
// been touched once before the baseline runs (first touches of a virtual
// machine's memory cost far more than later ones).
void warmUp(int corpus, const std::vector<std::string>& files, const fs::path& outDir,
            const tool::ProcessOptions& options)
{
    static std::set<int> warm;
    if (!warm.insert(corpus).second)
        return;
    fs::remove_all(outDir);
    tool::renderBatch(files, outDir.string(), options, 0, nullptr, false);
}

void BM_RenderBatch(benchmark::State& state)
{
    const int corpus = static_cast<int>(state.range(0));
    const int jobs = static_cast<int>(state.range(1));
    static std::map<int, double> baseline; // one worker's best realtime factor per corpus
    const std::vector<std::string>& files = inputs(corpus);
    const fs::path outDir = scratch().dir / "out";
    tool::ProcessOptions options;
    options.module = benchhost::subjectPath();
    options.quiet = true;
    try {
        warmUp(corpus, files, outDir, options);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    double audio = 0, wall = 0;
    for ([[maybe_unused]] auto _ : state) {
        // Fresh outputs every time: writing over files first frees theirs.
        fs::remove_all(outDir);
        const auto start = std::chrono::steady_clock::now();
        tool::BatchReport report;
        try {
            report = tool::renderBatch(files, outDir.string(), options, jobs, nullptr, false);
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (report.failed > 0) {
            state.SkipWithError(tool::failureSummary(report).c_str());
            return;
        }
        state.SetIterationTime(seconds);
        audio += report.audioSeconds;
        wall += seconds;
    }
    const double realtime = audio / wall;
    // The best of the one-worker runs, so that a slow one inflates no ratio.
    if (jobs == 1)
        baseline[corpus] = std::max(baseline[corpus], realtime);
    state.counters["realtime"] = realtime;
    if (baseline.count(corpus))
        state.counters["speedup"] = realtime / baseline[corpus];
    char label[64];
    std::snprintf(label, sizeof label, "%d files of %.0f s, %d workers", kCorpora[corpus].files,
                  kCorpora[corpus].seconds, jobs);
    state.SetLabel(label);
}

// For each corpus: one worker first (the baseline), then more, up to one per core.
void workerCounts(benchmark::internal::Benchmark* b)
{
    std::set<int> counts = {1, 2, 4, 8, tool::availableCores()};
    for (int corpus = 0; corpus < static_cast<int>(std::size(kCorpora)); ++corpus)
        for (int jobs : counts)
            if (jobs <= tool::availableCores())
                b->Args({corpus, jobs});
}

BENCHMARK(BM_RenderBatch)->Apply(workerCounts)->UseManualTime()->MinTime(1.0)->Unit(benchmark::kMillisecond);

} // namespace
