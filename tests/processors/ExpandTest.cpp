#include "Signals.h"

#include "processors/Expand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using testaudio::ChannelBuffers;

namespace {

// Runs a constant amplitude through the expander and returns the gain of
// every sample (the output over the input: there is no delay).
std::vector<float> gains(Expand& exp, float amplitude, int frames)
{
    ChannelBuffers b(2, frames, amplitude);
    b[1].assign(frames, -amplitude * 0.5f);
    exp.process(b.get(), b.get(), frames);
    std::vector<float> g(frames);
    for (int i = 0; amplitude != 0.0f && i < frames; ++i) {
        g[i] = b[0][i] / amplitude;
        EXPECT_EQ(b[1][i], -amplitude * 0.5f * g[i]) << "linked, sample " << i;
    }
    return g;
}

float amplitude(float dB)
{
    return std::pow(10.0f, dB / 20.0f);
}

} // namespace

// Ratio 1 makes the curve the identity up to the rounding of its line,
// (L + 120) - 120: the gain asked for stays within a few millionths of a dB.
TEST(Expand, NoLatencyAndRatioOneIsTheIdentity)
{
    Expand exp(3, 44100, 100, 1, 30, 0.8f);
    exp.setThreshold(-20);
    exp.setRatio(1);
    EXPECT_EQ(exp.getLatency(), 0);
    auto x = signals::material(3, 20000, 11);
    ChannelBuffers in(3, 20000), out(3, 20000);
    in.data = x;
    for (int c = 0; c < 3; ++c)
        in.pointers[c] = in.data[c].data();
    exp.process(in.get(), out.get(), 20000);
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 20000; ++i)
            ASSERT_NEAR(out[c][i], x[c][i], std::fabs(x[c][i]) * 1e-5f) << c << ", " << i;
    EXPECT_NEAR(exp.getGainDb(), 0.0f, 1e-4f);
}

TEST(Expand, GainAskedForBelowTheThreshold)
{
    struct Case
    {
        const char* name;
        float threshold, ratio, levelDb, expectedDb, tolerance;
    };
    const Case cases[] = {
        {"T -40 R 2, -50 dB", -40, 2, -50, -10, 0.01f},
        {"T -20 R 4, -30 dB", -20, 4, -30, -30, 0.02f},
        {"T -20 R 2, silence (about -66.99 dB)", -20, 2, -400, -46.99f, 0.01f},
        {"T -20 R 2, above the threshold", -20, 2, -10, 0, 0},
    };
    for (const Case& c : cases) {
        Expand exp(2, 44100, 100, 1, 30, 0.8f);
        exp.setThreshold(c.threshold);
        exp.setRatio(c.ratio);
        gains(exp, c.levelDb < -300 ? 0.0f : amplitude(c.levelDb), 20000);
        EXPECT_NEAR(exp.getGainDb(), c.expectedDb, c.tolerance) << c.name;
    }
}

// Down with the 100 ms coefficient at once; up again only after the hold
// of 132 samples, then with the 1 ms coefficient. The meter shows the
// curve's request, not the smoothed gain.
TEST(Expand, FallsAtOnceRisesAfterTheHold)
{
    const float sampleRate = 44100;
    const float attack = float(std::exp(-1000.0 / double(100.0f * sampleRate)));
    const float release = float(std::exp(-1000.0 / double(1.0f * sampleRate)));
    Expand exp(2, sampleRate, 100, 1, 30, 0.8f);
    exp.setThreshold(-30);
    exp.setRatio(3);

    // 3000 samples of -10 dB, then -50 dB.
    gains(exp, amplitude(-10), 3000);
    auto low = gains(exp, amplitude(-50), 2010);
    EXPECT_NEAR(exp.getGainDb(), -40.0f, 0.5f); // (R - 1) x (L - T), already in full
    EXPECT_GT(low.back(), 0.3f);                // while the gain is still on its way down
    // The gain leaves 1 at an evaluation point and falls from then on with
    // the attack coefficient towards the target.
    const int firstDown = int(std::find_if(low.begin(), low.end(), [](float g) { return g < 1.0f; }) - low.begin());
    EXPECT_EQ(firstDown % 30, 0);
    for (int i = firstDown + 1; i < 2010; ++i)
        ASSERT_LT(low[i], low[i - 1]) << i;
    const float target = float(std::exp(double(exp.getGainDb()) * 0.05 * 2.30258509299));
    for (int i = 600; i < 2000; i += 97)
        EXPECT_NEAR((low[i] - target) / (low[i - 1] - target), attack, 1e-4f) << i;

    // Back to -10 dB at sample 5010, an evaluation point: the hold keeps the gain for 132 samples.
    auto high = gains(exp, amplitude(-10), 1000);
    for (int i = 0; i < 132; ++i)
        ASSERT_EQ(high[i], low.back()) << i;
    EXPECT_GT(high[132], high[131]);
    for (int i = 133; i < 160; ++i)
        EXPECT_NEAR((1.0f - high[i]) / (1.0f - high[i - 1]), release, 1e-3f) << i;
}

TEST(Expand, ThresholdTestIsStrict)
{
    // A silent detector settles at one fixed level; a threshold equal to it
    // asks for nothing, one just above it expands.
    Expand probe(1, 44100, 100, 1, 30, 0.8f);
    probe.setThreshold(0);
    probe.setRatio(2);
    ChannelBuffers b(1, 10000);
    probe.process(b.get(), b.get(), 10000);
    const float g = probe.getGainDb(); // (L - T) x (R - 1) = L with T = 0, R = 2
    const float silence = g;
    EXPECT_NEAR(silence, -66.99f, 0.01f);
    for (auto [threshold, expands] : {std::pair{silence, false}, {std::nextafter(silence, 0.0f), true}}) {
        Expand exp(1, 44100, 100, 1, 30, 0.8f);
        exp.setThreshold(threshold);
        exp.setRatio(100);
        ChannelBuffers s(1, 10000);
        exp.process(s.get(), s.get(), 10000);
        EXPECT_EQ(exp.getGainDb() < 0.0f, expands) << threshold;
    }
}
