#include "Signals.h"

#include "processors/Gate.h"

#include <gtest/gtest.h>

#include <cmath>

using testaudio::ChannelBuffers;

namespace {

constexpr float kClosedGain = 3.1622778e-5f;

struct Trace
{
    std::vector<float> gain;  // per input sample, from the delayed output
    std::vector<float> state; // after each sample
};

// Feeds DC segments {amplitude, samples} one sample at a time into a
// two-channel gate and records the gain applied to each input sample and
// the state after it.
Trace run(Gate& gate, std::initializer_list<std::pair<float, int>> segments)
{
    std::vector<float> in;
    for (auto [a, n] : segments)
        in.insert(in.end(), n, a);
    const int latency = gate.getLatency();
    in.insert(in.end(), latency, in.back());
    Trace t;
    std::vector<float> out;
    for (float x : in) {
        ChannelBuffers b(2, 1, x);
        b[1][0] = -x;
        gate.process(b.get(), b.get(), b.get(), 1);
        EXPECT_EQ(b[1][0], -b[0][0]);
        out.push_back(b[0][0]);
        t.state.push_back(gate.getState());
    }
    for (std::size_t k = 0; k + latency < in.size(); ++k)
        t.gain.push_back(out[k + latency] / in[k]);
    t.state.resize(t.gain.size());
    return t;
}

} // namespace

TEST(Gate, LatencyMatchesTheCompressor)
{
    struct Case
    {
        float sampleRate;
        int latency;
    };
    for (Case c : {Case{44100, 87}, Case{48000, 95}}) {
        Gate gate(2, c.sampleRate, 1, 10, 10, 0.8f);
        gate.setHold(50);
        EXPECT_EQ(gate.getLatency(), c.latency);
        ChannelBuffers in(2, 300), out(2, 300);
        in[0][0] = 0.5f;
        in[1][0] = -0.25f;
        gate.process(in.get(), out.get(), in.get(), 300);
        for (int i = 0; i < 300; ++i) {
            EXPECT_EQ(out[0][i], i == c.latency ? 0.5f : 0.0f) << i;
            EXPECT_EQ(out[1][i], i == c.latency ? -0.25f : 0.0f) << i;
        }
    }
}

// Hold 10 ms = 441 samples at 44.1 kHz. After the level drops, the gain
// stays for the hold, then falls towards -90 dB; the state goes 2, 1, 0.
TEST(Gate, ClosesAfterTheHoldAndReportsItsState)
{
    Gate gate(2, 44100, 1, 10, 10, 0.8f);
    gate.setThreshold(-60);
    gate.setHold(10);
    const Trace t = run(gate, {{0.1f, 3000}, {1e-4f, 12000}});
    // The first evaluation that sees the quiet level closes the target; from
    // there the gain holds for 441 samples.
    int firstFall = 3000;
    while (firstFall < int(t.gain.size()) && t.gain[firstFall] == 1.0f)
        ++firstFall;
    ASSERT_LT(firstFall, 3000 + 441 + 500); // the smoothed power needs about 330 samples to fall 40 dB
    const int closingEvaluation = firstFall - 441;
    EXPECT_GT(closingEvaluation, 3000);
    EXPECT_EQ(closingEvaluation % 10, 0);
    for (int k = 0; k < firstFall; ++k)
        ASSERT_EQ(t.state[k], 2.0f) << k;
    // Falling, then closed, in that order and for good.
    int k = firstFall;
    while (k < int(t.state.size()) && t.state[k] == 1.0f)
        ++k;
    ASSERT_LT(k, int(t.state.size()));
    EXPECT_GT(k, firstFall + 100);
    for (; k < int(t.state.size()); ++k)
        ASSERT_EQ(t.state[k], 0.0f) << k;
    EXPECT_LE(t.gain.back() - kClosedGain, 0.01f);
    // -90 dB, never 0.
    EXPECT_NEAR(t.gain.back(), kClosedGain, 1e-7f);
    EXPECT_GT(t.gain.back(), 0.0f);
}

TEST(Gate, ReopensWithinTheHold)
{
    Gate gate(2, 44100, 1, 10, 10, 0.8f);
    gate.setHold(50); // 2205 samples
    const Trace t = run(gate, {{0.1f, 2000}, {1e-4f, 1500}, {0.1f, 2000}});
    for (std::size_t k = 0; k < t.gain.size(); ++k) {
        ASSERT_EQ(t.gain[k], 1.0f) << k;
        ASSERT_EQ(t.state[k], 2.0f) << k;
    }
}

// Silence reads as about -66.99 dB: with a threshold above it the gate
// closes in silence; with one equal to or below it, never.
TEST(Gate, SilenceAndTheStrictThresholdTest)
{
    // The threshold at which the gate stops closing in silence, found by bisection.
    float low = -80, high = -60;
    for (int i = 0; i < 40; ++i) {
        const float mid = 0.5f * (low + high);
        Gate gate(1, 44100, 1, 10, 10, 0.8f);
        gate.setHold(0);
        gate.setThreshold(mid);
        ChannelBuffers s(1, 5000);
        gate.process(s.get(), s.get(), s.get(), 5000);
        (gate.getState() == 2.0f ? low : high) = mid;
    }
    EXPECT_NEAR(high, -66.99f, 0.01f);

    struct Case
    {
        float threshold;
        float state;
    };
    for (Case c : {Case{-60, 0}, Case{-66.9f, 0}, Case{-67.1f, 2}, Case{-90, 2}}) {
        Gate gate(2, 44100, 1, 10, 10, 0.8f);
        gate.setHold(50);
        gate.setThreshold(c.threshold);
        ChannelBuffers s(2, 20000);
        gate.process(s.get(), s.get(), s.get(), 20000);
        EXPECT_EQ(gate.getState(), c.state) << c.threshold;
    }
}

// The detector input decides, the audio input is what passes.
TEST(Gate, DetectorInputIsSeparate)
{
    Gate gate(1, 44100, 1, 10, 10, 0.8f);
    gate.setHold(0);
    ChannelBuffers audio(1, 8000, 0.5f), detector(1, 8000, 0.0f), out(1, 8000);
    gate.process(audio.get(), out.get(), detector.get(), 8000);
    EXPECT_EQ(gate.getState(), 0.0f);
    EXPECT_NEAR(out[0][7999], 0.5f * kClosedGain, 1e-7f);
}
