// The bypass: no ring until one is reserved, the dry signal delayed by the
// latency once on, a delay line that runs on while off, and no allocation
// outside reserve.
#include "standardLib/CBypass.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/standardLib/NothrowAllocations.h"

using standardLib::CBypass;

namespace {

constexpr int kChannels = 2;
constexpr float kUntouched = -7.0f;

// Distinct, non-zero input: sample k of channel c.
float inputSample(int c, long k)
{
    return float(1 + c * 1000 + k);
}

// Feeds blocks of n samples from sample k on and keeps what came out.
struct Feeder
{
    explicit Feeder(CBypass<float>& b) : bypass(b) {}

    void block(int n)
    {
        for (int c = 0; c < kChannels; ++c) {
            in[c].resize(n);
            out[c].assign(n, kUntouched);
            for (int i = 0; i < n; ++i)
                in[c][i] = inputSample(c, k + i);
            inPtr[c] = in[c].data();
            outPtr[c] = out[c].data();
        }
        bypass.process(inPtr, outPtr, n);
        k += n;
    }

    CBypass<float>& bypass;
    long k = 0;
    std::vector<float> in[kChannels], out[kChannels];
    float* inPtr[kChannels] = {};
    float* outPtr[kChannels] = {};
};

} // namespace

TEST(CBypass, HasNoRingUntilReserved)
{
    CBypass<float> bypass(kChannels, 48000);
    EXPECT_TRUE(bypass.isAllocated());
    EXPECT_EQ(bypass.getCapacity(), 0);
    EXPECT_EQ(bypass.getLatency(), 0);
    bypass.setDelay(100); // no room: stays 0
    EXPECT_EQ(bypass.getLatency(), 0);

    Feeder run(bypass);
    run.block(16); // off: the outputs are not written
    for (int c = 0; c < kChannels; ++c)
        for (float v : run.out[c])
            ASSERT_EQ(v, kUntouched);
    bypass.setBypass(true); // on without latency: the input itself
    run.block(16);
    for (int c = 0; c < kChannels; ++c)
        for (int i = 0; i < 16; ++i)
            ASSERT_EQ(run.out[c][i], inputSample(c, 16 + i));
}

TEST(CBypass, OnAfterRunningOffIsTheInputDelayedSeamlessly)
{
    struct Case
    {
        int delay;
        int block;
        int blocksOff;
    };
    const Case cases[] = {
        {1, 1, 3},    // smallest ring, single samples
        {5, 3, 4},    // blocks shorter than the delay
        {5, 16, 2},   // blocks longer than the delay
        {12, 12, 1},  // block equal to the delay
        {87, 512, 3}, // a processing-sized latency
        {7, 5, 0},    // on from the start: silence first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "delay " << c.delay << " block " << c.block << " off " << c.blocksOff);
        CBypass<float> bypass(kChannels, 1000);
        ASSERT_TRUE(bypass.reserve(c.delay));
        bypass.setDelay(c.delay);
        EXPECT_EQ(bypass.getLatency(), c.delay);
        Feeder run(bypass);
        for (int b = 0; b < c.blocksOff; ++b) {
            run.block(c.block);
            for (int ch = 0; ch < kChannels; ++ch)
                for (float v : run.out[ch])
                    ASSERT_EQ(v, kUntouched);
        }
        bypass.setBypass(true);
        for (int b = 0; b < 4; ++b) {
            const long first = run.k;
            run.block(c.block);
            for (int ch = 0; ch < kChannels; ++ch)
                for (int i = 0; i < c.block; ++i) {
                    const long source = first + i - c.delay;
                    ASSERT_EQ(run.out[ch][i], source < 0 ? 0.0f : inputSample(ch, source)) << "sample " << first + i;
                }
        }
    }
}

TEST(CBypass, ReserveStaysWithinMaxDelayAndNeverShrinks)
{
    CBypass<float> bypass(kChannels, 64);
    EXPECT_TRUE(bypass.reserve(-3));
    EXPECT_EQ(bypass.getCapacity(), 0);
    EXPECT_TRUE(bypass.reserve(20));
    EXPECT_EQ(bypass.getCapacity(), 20);
    EXPECT_TRUE(bypass.reserve(10));
    EXPECT_EQ(bypass.getCapacity(), 20);
    EXPECT_TRUE(bypass.reserve(1000));
    EXPECT_EQ(bypass.getCapacity(), 64);
    bypass.setDelay(100);
    EXPECT_EQ(bypass.getLatency(), 64);
}

TEST(CBypass, GrowingKeepsTheDelayAndStartsFromSilence)
{
    CBypass<float> bypass(kChannels, 100);
    ASSERT_TRUE(bypass.reserve(4));
    bypass.setDelay(4);
    bypass.setBypass(true);
    Feeder run(bypass);
    run.block(10);
    ASSERT_TRUE(bypass.reserve(30));
    EXPECT_EQ(bypass.getLatency(), 4);
    const long first = run.k;
    run.block(10);
    for (int c = 0; c < kChannels; ++c)
        for (int i = 0; i < 10; ++i)
            ASSERT_EQ(run.out[c][i], i < 4 ? 0.0f : inputSample(c, first + i - 4)) << i;
}

TEST(CBypass, FailedReserveKeepsTheOldRing)
{
    CBypass<float> bypass(kChannels, 100);
    ASSERT_TRUE(bypass.reserve(3));
    bypass.setDelay(3);
    bypass.setBypass(true);
    g_nothrowAllocationsLeft = 1; // the new pointer array, then a channel fails
    EXPECT_FALSE(bypass.reserve(50));
    g_nothrowAllocationsLeft = -1;
    EXPECT_EQ(bypass.getCapacity(), 3);
    EXPECT_EQ(bypass.getLatency(), 3);
    Feeder run(bypass);
    run.block(8);
    run.block(8);
    for (int c = 0; c < kChannels; ++c)
        for (int i = 0; i < 8; ++i)
            ASSERT_EQ(run.out[c][i], inputSample(c, 8 + i - 3));
}

TEST(CBypass, OnlyReserveAllocates)
{
    CBypass<float> bypass(kChannels, 48000);
    ASSERT_TRUE(bypass.reserve(96));
    Feeder run(bypass);
    run.block(512); // the run's own vectors are had here
    const long before = g_nothrowAllocations;
    for (bool on : {false, true, false}) {
        bypass.setBypass(on);
        bypass.setDelay(on ? 96 : 40);
        bypass.clear();
        run.block(512);
        run.block(7);
    }
    EXPECT_EQ(g_nothrowAllocations, before);
    EXPECT_TRUE(bypass.reserve(96)); // enough room already
    EXPECT_EQ(g_nothrowAllocations, before);
}

// A ring grown while the line runs starts from silence and then, block after
// block and across the ring's wrap, gives the input delayed by exactly the
// delay: the first block alone reads only zeros wherever the read position
// points, so only the blocks after it show where it points.
TEST(CBypass, BlocksAfterGrowingAreTheInputDelayedByTheDelay)
{
    struct Case
    {
        int delay;
        int grownTo;
        bool on; // the bypass writes while the ring grows; off it only feeds
        std::vector<int> blocks;
    };
    const Case cases[] = {
        {4, 30, true, {10}},                // the grown ring wraps every 60 samples
        {4, 30, false, {10}},               // grown while off, switched on after
        {7, 7, true, {3, 5}},               // room enough: the same ring runs on
        {9, 40, true, {1, 2, 3, 50, 9, 4}}, // blocks shorter, longer and equal
        {1, 64, true, {64}},                // blocks as long as the room
        {0, 16, true, {5, 16}},             // no delay: the input itself
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "delay " << c.delay << " grown to " << c.grownTo << (c.on ? "" : " off"));
        CBypass<float> bypass(kChannels, 100);
        ASSERT_TRUE(bypass.reserve(c.delay));
        bypass.setDelay(c.delay);
        bypass.setBypass(c.on);
        Feeder run(bypass);
        run.block(13);
        run.block(6);
        const bool grows = c.grownTo > bypass.getCapacity();
        ASSERT_TRUE(bypass.reserve(c.grownTo));
        ASSERT_EQ(bypass.getLatency(), c.delay);
        const long grownAt = run.k;
        bypass.setBypass(true);
        // Far past the ring's length of twice the room, so that both the
        // write and the read position wrap several times.
        for (std::size_t b = 0; run.k < grownAt + 8L * c.grownTo + 50; ++b) {
            const long first = run.k;
            run.block(c.blocks[b % c.blocks.size()]);
            for (int ch = 0; ch < kChannels; ++ch)
                for (std::size_t i = 0; i < run.out[ch].size(); ++i) {
                    const long source = first + static_cast<long>(i) - c.delay;
                    // What entered before a growth is gone: silence.
                    const bool lost = grows && source < grownAt;
                    ASSERT_EQ(run.out[ch][i], lost ? 0.0f : inputSample(ch, source))
                        << "sample " << first + static_cast<long>(i) << " of block " << b << ", channel " << ch;
                }
        }
    }
}
