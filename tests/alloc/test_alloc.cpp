// The processing path allocates nothing: every call into the C library's
// allocator made while the module processes is counted. The module carries
// its own C++ runtime, whose operator new ends in this malloc too.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstddef>
#include <vector>

#include "host/Effect.h"
#include "host/Module.h"
#include "tests/support/ChannelBuffers.h"

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
}

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

void count()
{
    if (counting.load(std::memory_order_relaxed))
        allocations.fetch_add(1, std::memory_order_relaxed);
}
} // namespace

extern "C" {
void* malloc(std::size_t n)
{
    count();
    return __libc_malloc(n);
}
void* calloc(std::size_t n, std::size_t size)
{
    count();
    return __libc_calloc(n, size);
}
void* realloc(void* p, std::size_t n)
{
    count();
    return __libc_realloc(p, n);
}
void* memalign(std::size_t alignment, std::size_t n)
{
    count();
    return __libc_memalign(alignment, n);
}
void* aligned_alloc(std::size_t alignment, std::size_t n)
{
    count();
    return __libc_memalign(alignment, n);
}
int posix_memalign(void** p, std::size_t alignment, std::size_t n)
{
    count();
    *p = __libc_memalign(alignment, n);
    return *p ? 0 : 12;
}
}

TEST(Allocation, ProcessingAllocatesNothingAfterTheRebuild)
{
    constexpr int kBlock = 512;
    host::Effect effect(host::Module::load(VELMORAN_MODULE_PATH), 48000.0f, kBlock);
    effect.setProgram(7); // every stage on
    effect.resume();

    // Blocks longer than the block size go in slices, without a rebuild.
    constexpr int kLong = 3 * kBlock + 5;
    testaudio::Block audio(6, kLong);
    auto& in = audio.in;
    auto& out = audio.out;
    vst::AEffect* raw = effect.raw();
    long seen = 0;
    for (int block = 0; block < 400; ++block) {
        // Loud, quiet and silent stretches, so that every stage and the idle
        // path run, and the return to rest with the sound inside a block;
        // parameter changes between blocks reach the setters.
        const float level = block % 50 < 10 ? 0.0f : (block % 3 == 0 ? 1.5f : 0.05f);
        const int silentHead = block % 50 == 10 ? 100 : 0;
        for (int c = 0; c < 6; ++c)
            for (int i = 0; i < kLong; ++i)
                in[c][i] = i < silentHead
                               ? 0.0f
                               : level * std::sin(0.003f * static_cast<float>((block * kBlock + i) * (c + 1)));
        if (block % 7 == 0)
            effect.setParameter(block % 19, static_cast<float>(block % 11) / 10.0f);
        const int frames = block % 5 == 0 ? kBlock / 3 : (block % 11 == 0 ? kLong : kBlock);
        allocations = 0;
        counting = true;
        raw->processReplacing(raw, in.get(), out.get(), frames);
        counting = false;
        seen += allocations.load();
    }
    EXPECT_EQ(seen, 0);
}
