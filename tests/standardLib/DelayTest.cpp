#include "standardLib/CDelay.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

using standardLib::CDelay;

namespace {

constexpr int kChannels = 2;

// Distinct, non-zero input: sample k of channel c.
float inputSample(int c, long k)
{
    return float(1 + c * 1000 + k);
}

// Feeds blocks of the given sizes (repeated until total samples) and
// compares the output with the input delayed by d, silence before the start.
void expectDelayed(CDelay<float>& delay, int d, const std::vector<int>& blocks, bool inPlace, int total)
{
    long k = 0;
    for (std::size_t b = 0; k < total; ++b) {
        const int n = blocks[b % blocks.size()];
        std::vector<float> in[kChannels], out[kChannels];
        float* inPtr[kChannels];
        float* outPtr[kChannels];
        for (int c = 0; c < kChannels; ++c) {
            in[c].resize(n);
            out[c].assign(n, -7.0f);
            for (int i = 0; i < n; ++i)
                in[c][i] = inputSample(c, k + i);
            inPtr[c] = in[c].data();
            outPtr[c] = inPlace ? in[c].data() : out[c].data();
        }
        delay.process(inPtr, outPtr, n);
        for (int c = 0; c < kChannels; ++c)
            for (int i = 0; i < n; ++i) {
                const long source = k + i - d;
                const float expected = source < 0 ? 0.0f : inputSample(c, source);
                ASSERT_EQ(outPtr[c][i], expected) << "channel " << c << " sample " << k + i;
            }
        k += n;
    }
}

} // namespace

TEST(CDelay, OutputIsTheInputDelayedAcrossBlocks)
{
    struct Case
    {
        int maxDelay;
        int delay; // -1: the delay from construction (maxDelay)
        std::vector<int> blocks;
    };
    const Case cases[] = {
        {8, 0, {5}},             // delay 0 copies
        {8, -1, {20}},           // blocks longer than the delay
        {8, -1, {3}},            // blocks shorter than the delay
        {8, 5, {1, 7, 13, 2}},   // mixed sizes around the delay
        {8, 8, {8}},             // block equal to the delay
        {1, 1, {1, 2}},          // smallest ring
        {87, 87, {512, 64, 33}}, // a processing-sized delay
    };
    for (const Case& c : cases) {
        for (bool inPlace : {false, true}) {
            SCOPED_TRACE(::testing::Message()
                         << "maxDelay " << c.maxDelay << " delay " << c.delay << (inPlace ? " in place" : ""));
            CDelay<float> delay(kChannels, c.maxDelay);
            ASSERT_TRUE(delay.isAllocated());
            if (c.delay >= 0)
                delay.setDelay(c.delay);
            const int d = c.delay >= 0 ? c.delay : c.maxDelay;
            EXPECT_EQ(delay.getLatency(), d);
            expectDelayed(delay, d, c.blocks, inPlace, 4 * c.maxDelay + 50);
        }
    }
}

TEST(CDelay, SetDelayStartsFromSilence)
{
    CDelay<float> delay(kChannels, 6);
    std::vector<int> blocks{4};
    expectDelayed(delay, 6, blocks, false, 40);
    delay.setDelay(3);
    expectDelayed(delay, 3, blocks, false, 40); // checks zeros for the first 3 again
}

TEST(CDelay, FramesMatchTheBlockForm)
{
    CDelay<float> frames(kChannels, 4);
    CDelay<float> blocks(kChannels, 4);
    for (int k = 0; k < 30; ++k) {
        float in[kChannels] = {inputSample(0, k), inputSample(1, k)};
        // Different fillers, so a form that leaves its output unwritten shows.
        float out[kChannels] = {-1.0f, -1.0f};
        frames.processFrame(in, out);
        float blockOut[kChannels][1] = {{-2.0f}, {-2.0f}};
        float* inPtr[kChannels] = {&in[0], &in[1]};
        float* outPtr[kChannels] = {blockOut[0], blockOut[1]};
        blocks.process(inPtr, outPtr, 1);
        EXPECT_EQ(out[0], blockOut[0][0]) << k;
        EXPECT_EQ(out[1], blockOut[1][0]) << k;
    }
}

TEST(CDelay, OutOfRangeDelaysStayWithinTheRing)
{
    struct Case
    {
        int requested;
        int applied;
    };
    for (Case c : {Case{-5, 0}, Case{100, 6}, Case{6, 6}}) {
        CDelay<float> delay(kChannels, 6);
        delay.setDelay(c.requested);
        EXPECT_EQ(delay.getLatency(), c.applied) << c.requested;
        expectDelayed(delay, c.applied, {5}, false, 30);
    }
    CDelay<float> none(kChannels, -3); // no ring at all: a plain copy
    EXPECT_EQ(none.getLatency(), 0);
    expectDelayed(none, 0, {5}, true, 10);
}

TEST(CDelay, LongestRingTakesEveryDelay)
{
    // No channels, so the longest ring costs no memory; the read position is
    // still computed, and must not overflow (the sanitizer build checks).
    CDelay<float> delay(0, INT_MAX);
    for (int d : {1, INT_MAX / 4, INT_MAX / 2 - 1, INT_MAX / 2}) {
        delay.setDelay(d);
        EXPECT_EQ(delay.getLatency(), d);
    }
}
