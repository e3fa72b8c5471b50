// What the host library's benchmarks share: the module they time, a scratch
// folder in memory, and the process's processor time.
#pragma once

#include "host/Effect.h"
#include "host/Module.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>

namespace benchhost {

// VELMORAN_BENCH_MODULE, else the module built with the benchmark (the
// VELMORAN_MODULE definition), else `fallback`.
inline std::string subjectPath(const char* fallback = "Velmoran6.so")
{
    if (const char* env = std::getenv("VELMORAN_BENCH_MODULE"))
        return env;
#ifdef VELMORAN_MODULE
    if (std::filesystem::exists(VELMORAN_MODULE))
        return VELMORAN_MODULE;
#endif
    return fallback;
}

// The subject opened as a host opens it; nullptr, with the benchmark skipped
// and the reason given, when it cannot be.
inline std::unique_ptr<host::Effect> openSubject(benchmark::State& state, float sampleRate, int blockSize,
                                                 const char* fallback = "Velmoran6.so")
{
    try {
        return std::make_unique<host::Effect>(host::Module::load(subjectPath(fallback)), sampleRate, blockSize);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return nullptr;
    }
}

// A folder of this run's own, removed when the run ends: in memory where the
// machine has a tmpfs, so that no disk sets the pace.
struct ScratchDir
{
    explicit ScratchDir(const std::string& name)
    {
        std::error_code ec;
        const std::filesystem::path root =
            std::filesystem::is_directory("/dev/shm", ec) ? "/dev/shm" : std::filesystem::temp_directory_path();
        dir = root / ("velmoran-bench-" + name + "-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
    }
    ~ScratchDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    std::filesystem::path dir;
};

// Seconds of processor time of all the process's threads.
inline double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

} // namespace benchhost
