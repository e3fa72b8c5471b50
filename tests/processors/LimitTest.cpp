#include "Signals.h"

#include "processors/Limit.h"

#include <gtest/gtest.h>

#include <cmath>

using testaudio::ChannelBuffers;

TEST(Limit, SingleFullScaleSample)
{
    struct Case
    {
        float ceilingDb;
        float expected;
        float tolerance;
        int flag;
    };
    const Case cases[] = {
        {0.0f, 1.0f, 0.0f, 0},      // L = 0 is not above 0: no limiting
        {-6.0f, 0.501f, 0.001f, 1}, // the gain is down two samples before the peak leaves
        {-0.025f, 0.99712549f, 1e-6f, 1},
    };
    for (const Case& c : cases) {
        Limit limit(2, 44100, 1);
        limit.setCeiling(c.ceilingDb);
        EXPECT_EQ(limit.getLatency(), 87);
        ChannelBuffers in(2, 300), out(2, 300);
        in[0][0] = 1.0f;
        in[1][0] = -0.5f;
        limit.process(in.get(), out.get(), 300);
        const float ceiling = float(std::exp(double(c.ceilingDb) * 0.05 * 2.30258509299));
        EXPECT_NEAR(out[0][87], c.expected, c.tolerance) << c.ceilingDb;
        EXPECT_LE(out[0][87], ceiling) << c.ceilingDb;
        EXPECT_FLOAT_EQ(out[1][87], -0.5f * out[0][87]) << c.ceilingDb;
        for (int i = 0; i < 300; ++i)
            EXPECT_EQ(out[0][i], i == 87 ? out[0][87] : 0.0f) << i;
        EXPECT_EQ(limit.takeLimitFlag(), c.flag) << c.ceilingDb;
        EXPECT_EQ(limit.takeLimitFlag(), 0) << c.ceilingDb;
    }
}

TEST(Limit, PeaksAtOrBelowTheCeilingPassUnchanged)
{
    Limit limit(1, 48000, 1);
    limit.setCeiling(-3);
    auto x = signals::material(1, 20000, 5);
    for (float& v : x[0])
        v = std::clamp(v, -0.7f, 0.7f); // -3.1 dB
    ChannelBuffers out(1, 20000);
    float* in = x[0].data();
    limit.process(&in, out.get(), 20000);
    for (int i = 95; i < 20000; ++i)
        ASSERT_EQ(out[0][i], x[0][i - 95]) << i;
    EXPECT_EQ(limit.takeLimitFlag(), 0);
}

// Whatever the gain is doing, nothing leaves above the ceiling: here the
// ceiling drops while louder samples, limited for the old ceiling, are
// already in the delay line, and then over loud material.
TEST(Limit, ClipsWhatTheRampHasNotCaught)
{
    for (float ceilingDb : {-0.025f, -6.0f, -20.0f}) {
        const float ceiling = float(std::exp(double(ceilingDb) * 0.05 * 2.30258509299));
        Limit limit(2, 44100, 1);
        ChannelBuffers first(2, 500), second(2, 500);
        for (int i = 490; i < 500; ++i) {
            first[0][i] = i % 2 ? 4.0f : -4.0f;
            first[1][i] = -first[0][i];
        }
        limit.process(first.get(), first.get(), 500);
        limit.setCeiling(ceilingDb);
        limit.process(second.get(), second.get(), 500);
        int atCeiling = 0;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 500; ++i) {
                ASSERT_LE(std::fabs(second[c][i]), ceiling) << ceilingDb << " dB, sample " << i;
                atCeiling += std::fabs(second[c][i]) == ceiling;
            }
        EXPECT_EQ(atCeiling, 20) << ceilingDb;

        auto x = signals::material(2, 30000, 9);
        for (auto& ch : x)
            for (float& v : ch)
                v *= 4.0f;
        float* in[2] = {x[0].data(), x[1].data()};
        limit.process(in, in, 30000);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 30000; ++i)
                ASSERT_LE(std::fabs(x[c][i]), ceiling) << ceilingDb << " dB, sample " << i;
    }
}

// Below a magnitude of 0.001 no sample raises a new held peak: the gain
// stays where limiting left it until a louder sample arrives, then holds
// for delayLength samples and releases.
TEST(Limit, QuietMaterialKeepsTheGain)
{
    Limit limit(1, 44100, 1);
    limit.setCeiling(-6);
    const int n = 3000;
    ChannelBuffers in(1, n, 0.0009f), out(1, n);
    in[0][0] = 1.0f;
    in[0][2000] = 0.1f; // -20 dB: a new held peak below the ceiling
    for (int i = 2001; i < n; ++i)
        in[0][i] = 0.1f;
    limit.process(in.get(), out.get(), n);
    const float limited = out[0][87];
    EXPECT_NEAR(limited, 0.501f, 0.001f);
    // The gain at time i is applied to the sample that entered 87 samples earlier.
    auto gainAt = [&](int i) { return out[0][i] / in[0][i - 87]; };
    for (int i = 200; i < 2000 + 88; ++i)
        ASSERT_FLOAT_EQ(gainAt(i), limited) << i;
    EXPECT_GT(gainAt(2000 + 88 + 20), limited * 1.1f);
}

TEST(Limit, FlagIsTakenOnce)
{
    Limit limit(1, 44100, 1);
    limit.setCeiling(-1);
    ChannelBuffers loud(1, 100, 0.0f), quiet(1, 100, 0.0f);
    loud[0][10] = 0.95f;
    limit.process(loud.get(), loud.get(), 100);
    EXPECT_EQ(limit.takeLimitFlag(), 1);
    EXPECT_EQ(limit.takeLimitFlag(), 0);
    limit.process(quiet.get(), quiet.get(), 100);
    EXPECT_EQ(limit.takeLimitFlag(), 0);
}
