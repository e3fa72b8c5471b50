// What one more instance costs a host: creation plus the first resume as a
// DAW does them (entry point, open, sample rate, blocks of 512, resume), at
// 48 and 192 kHz, for our module and, as the baseline in the same run,
// Debian's LSP stereo compressor. Every iteration makes a fresh instance and
// keeps it until kBatch are alive (then they are closed and their memory is
// given back, with the timing paused), so that each creation touches fresh
// memory as in a session that loads many.
//
// Counters per instance: heap/inst, the bytes it keeps allocated (counted
// by interposing malloc and free in this program: the modules' allocations
// end there too), allocs/inst and RSS/inst from /proc/self/smaps_rollup.
// BM_EditorOpen reports what an open editor adds to one of our instances.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "host/Effect.h"
#include "host/Module.h"

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);
}

namespace {
std::atomic<long> allocations{0};
std::atomic<long long> liveBytes{0};

void* counted(void* p)
{
    if (p) {
        allocations.fetch_add(1, std::memory_order_relaxed);
        liveBytes.fetch_add(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
    }
    return p;
}
} // namespace

extern "C" {
void* malloc(std::size_t n)
{
    return counted(__libc_malloc(n));
}
void* calloc(std::size_t n, std::size_t size)
{
    return counted(__libc_calloc(n, size));
}
void* realloc(void* p, std::size_t n)
{
    if (p)
        liveBytes.fetch_sub(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
    return counted(__libc_realloc(p, n));
}
void* memalign(std::size_t alignment, std::size_t n)
{
    return counted(__libc_memalign(alignment, n));
}
void* aligned_alloc(std::size_t alignment, std::size_t n)
{
    return counted(__libc_memalign(alignment, n));
}
int posix_memalign(void** p, std::size_t alignment, std::size_t n)
{
    *p = counted(__libc_memalign(alignment, n));
    return *p ? 0 : 12;
}
void free(void* p)
{
    if (p)
        liveBytes.fetch_sub(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
    __libc_free(p);
}
}

namespace {

constexpr int kBlock = 512;
constexpr int kBatch = 50;
const char* const kLspCompressor = "/usr/lib/vst/lsp-plugins/compressor-stereo.so";

long residentKb()
{
    std::ifstream rollup("/proc/self/smaps_rollup");
    std::string key;
    long value = 0;
    while (rollup >> key) {
        if (key == "Rss:" && rollup >> value)
            return value;
        rollup.ignore(1 << 12, '\n');
    }
    return 0;
}

void BM_CreateAndResume(benchmark::State& state, const char* path)
{
    if (!std::filesystem::exists(path)) {
        state.SkipWithError("module not installed");
        return;
    }
    const auto rate = static_cast<float>(state.range(0));
    auto module = host::Module::load(path);
    // One instance first, so that what the module shares between instances
    // is counted for none of them.
    host::Effect first(module, rate, kBlock);
    first.resume();

    std::vector<std::unique_ptr<host::Effect>> alive;
    long long kept = 0;
    long allocs = 0;
    long rss = 0;
    long measured = 0;
    long rssStart = residentKb();
    for ([[maybe_unused]] auto _ : state) {
        const long long bytesBefore = liveBytes.load();
        const long allocsBefore = allocations.load();
        alive.push_back(std::make_unique<host::Effect>(module, rate, kBlock));
        alive.back()->resume();
        kept += liveBytes.load() - bytesBefore;
        allocs += allocations.load() - allocsBefore;
        if (alive.size() == kBatch) {
            state.PauseTiming();
            rss += residentKb() - rssStart;
            measured += kBatch;
            alive.clear();
            malloc_trim(0); // the next batch starts on fresh pages again
            rssStart = residentKb();
            state.ResumeTiming();
        }
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["heap/inst"] =
        benchmark::Counter(static_cast<double>(kept) / n, benchmark::Counter::kDefaults, benchmark::Counter::kIs1024);
    state.counters["allocs/inst"] = static_cast<double>(allocs) / n;
    if (measured > 0)
        state.counters["RSS/inst"] = benchmark::Counter(1024.0 * static_cast<double>(rss) / measured,
                                                        benchmark::Counter::kDefaults, benchmark::Counter::kIs1024);
    alive.clear();
}

// Open, one idle (the first drawing), close, on an instance that stays; the
// counter is the heap the open editor held beyond the closed one.
void BM_EditorOpen(benchmark::State& state)
{
    host::Effect effect(host::Module::load(VELMORAN_MODULE_PATH), 48000.0f, kBlock);
    effect.resume();
    long long added = 0;
    long long leftOver = 0;
    for ([[maybe_unused]] auto _ : state) {
        const long long closed = liveBytes.load();
        effect.dispatch(vst::effEditOpen, 0, 0, nullptr);
        effect.dispatch(vst::effEditIdle);
        added += liveBytes.load() - closed;
        effect.dispatch(vst::effEditClose);
        leftOver += liveBytes.load() - closed;
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["open heap"] =
        benchmark::Counter(static_cast<double>(added) / n, benchmark::Counter::kDefaults, benchmark::Counter::kIs1024);
    state.counters["after close"] = benchmark::Counter(static_cast<double>(leftOver) / n, benchmark::Counter::kDefaults,
                                                       benchmark::Counter::kIs1024);
}

} // namespace

BENCHMARK_CAPTURE(BM_CreateAndResume, velmoran, VELMORAN_MODULE_PATH)
    ->Arg(48000)
    ->Arg(192000)
    ->Iterations(4 * kBatch)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CreateAndResume, lsp_compressor_stereo, kLspCompressor)
    ->Arg(48000)
    ->Arg(192000)
    ->Iterations(4 * kBatch)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EditorOpen)->Unit(benchmark::kMicrosecond);
