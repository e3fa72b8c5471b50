// Host input the stages must survive: sample rates that are not real ones,
// empty channel sets, and memory that cannot be had.
#include "Signals.h"

#include "processors/Compress.h"
#include "processors/Expand.h"
#include "processors/Gate.h"
#include "processors/Limit.h"
#include "processors/SoftClip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <new>

// The stages allocate with the nothrow forms; a test can make the k-th of
// them fail. -1: never.
static int g_nothrowAllocationsLeft = -1;

static void* allocate(std::size_t size)
{
    if (g_nothrowAllocationsLeft == 0)
        return nullptr;
    if (g_nothrowAllocationsLeft > 0)
        --g_nothrowAllocationsLeft;
    return std::malloc(size ? size : 1);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate(size);
}
// The other forms on the same heap, so that every pair matches.
void* operator new(std::size_t size)
{
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

namespace {

// Runs every stage over a few blocks; memory errors show under the sanitizers.
template <typename Make> void runAll(int channels, Make make)
{
    auto x = signals::material(std::max(channels, 1), 3000, 3);
    x.resize(std::max(channels, 1));
    std::vector<float*> p;
    p.reserve(x.size());
    for (auto& c : x)
        p.push_back(c.data());
    make([&](auto& stage, auto process) {
        for (int k = 0; k + 700 <= 3000; k += 700) {
            std::vector<float*> q;
            q.reserve(p.size());
            for (float* c : p)
                q.push_back(c + k);
            process(stage, q.data(), 700);
        }
    });
}

} // namespace

// The latency a stage would have, known without building it (the plug-in
// answers its latency query so), is the latency of the built stage at every
// rate, real or not.
TEST(Robustness, LatencyForEqualsTheBuiltStagesLatency)
{
    for (float sampleRate :
         {0.0f, NAN, 1000.0f, 1499.0f, 22050.0f, 44100.0f, 48000.0f, 88200.0f, 96000.0f, 192000.0f, 768000.0f, 1e12f}) {
        SCOPED_TRACE(sampleRate);
        Compress comp(1, sampleRate, 10, 100, 30, 0.8f);
        Gate gate(1, sampleRate, 1, 10, 10, 0.8f);
        Limit limit(1, sampleRate, 1);
        EXPECT_EQ(Compress::latencyFor(sampleRate), comp.getLatency());
        EXPECT_EQ(Gate::latencyFor(sampleRate), gate.getLatency());
        EXPECT_EQ(Limit::latencyFor(sampleRate), limit.getLatency());
    }
}

TEST(Robustness, SampleRatesThatAreNotRealOnes)
{
    for (float sampleRate : {0.0f, -44100.0f, NAN, INFINITY, 1e12f, 1.0f, 100.0f, 1000.0f, 1499.0f}) {
        SCOPED_TRACE(sampleRate);
        runAll(2, [&](auto run) {
            Compress comp(2, sampleRate, 10, 100, 30, 0.8f);
            Expand exp(2, sampleRate, 100, 1, 30, 0.8f);
            Gate gate(2, sampleRate, 1, 10, 10, 0.8f);
            Limit limit(2, sampleRate, 1);
            EXPECT_TRUE(comp.isAllocated() && gate.isAllocated() && limit.isAllocated());
            EXPECT_GE(comp.getLatency(), 0);
            EXPECT_GE(limit.getLatency(), 2); // the ramp needs delayLength - 2 > 0
            gate.setHold(1e30f);
            run(comp, [](auto& s, float** io, int n) { s.process(io, io, n); });
            run(exp, [](auto& s, float** io, int n) { s.process(io, io, n); });
            run(gate, [](auto& s, float** io, int n) { s.process(io, io, io, n); });
            run(limit, [](auto& s, float** io, int n) { s.process(io, io, n); });
        });
    }
}

TEST(Robustness, NoChannelsAndNoSamples)
{
    for (int channels : {0, -3}) {
        Compress comp(channels, 44100, 10, 100, 30, 0.8f);
        Expand exp(channels, 44100, 100, 1, 30, 0.8f);
        Gate gate(channels, 44100, 1, 10, 10, 0.8f);
        Limit limit(channels, 44100, 1);
        SoftClip clip(channels);
        float* none[1] = {nullptr};
        comp.process(none, none, 512);
        exp.process(none, none, 512);
        gate.process(none, none, none, 512);
        limit.process(none, none, 512);
        clip.process(none, none, 512);
    }
    testaudio::ChannelBuffers b(2, 8, 0.5f);
    Compress comp(2, 44100, 10, 100, 30, 0.8f);
    for (int n : {0, -1})
        comp.process(b.get(), b.get(), n);
    comp.process(nullptr, nullptr, 8);
    EXPECT_EQ(b[0][0], 0.5f);
}

TEST(Robustness, FailedAllocationsAreReportedAndProcessDoesNothing)
{
    for (int failing = 0; failing < 4; ++failing) {
        SCOPED_TRACE(failing);
        testaudio::ChannelBuffers b(2, 64, 0.5f);
        g_nothrowAllocationsLeft = failing;
        Compress comp(2, 44100, 10, 100, 30, 0.8f);
        g_nothrowAllocationsLeft = failing;
        Gate gate(2, 44100, 1, 10, 10, 0.8f);
        g_nothrowAllocationsLeft = failing;
        Limit limit(2, 44100, 1);
        g_nothrowAllocationsLeft = -1;
        // The delay lines make two allocations (samples, per-channel state);
        // Compress adds its curve, Gate the gains of the samples in its lines.
        EXPECT_EQ(comp.isAllocated(), failing >= 3);
        EXPECT_EQ(gate.isAllocated(), failing >= 3);
        EXPECT_EQ(limit.isAllocated(), failing >= 2);
        if (!comp.isAllocated())
            comp.process(b.get(), b.get(), 64);
        if (!gate.isAllocated())
            gate.process(b.get(), b.get(), b.get(), 64);
        if (!limit.isAllocated())
            limit.process(b.get(), b.get(), 64);
        EXPECT_EQ(b[0][63], 0.5f);
    }
    g_nothrowAllocationsLeft = 0;
    Expand exp(2, 44100, 100, 1, 30, 0.8f);
    SoftClip clip(2);
    g_nothrowAllocationsLeft = -1;
    EXPECT_FALSE(exp.isAllocated());
    EXPECT_FALSE(clip.isAllocated());
    testaudio::ChannelBuffers b(2, 64, 0.5f);
    exp.process(b.get(), b.get(), 64);
    clip.process(b.get(), b.get(), 64);
    EXPECT_EQ(b[1][10], 0.5f);
}
