#include "Reference.h"
#include "Signals.h"

#include "processors/Compress.h"

#include <gtest/gtest.h>

#include <cmath>

using testaudio::ChannelBuffers;

namespace {

// Processes frames samples of a constant value in each channel, in blocks
// of block samples; returns the meter after the last block.
float feedConstant(Compress& comp, std::vector<float> values, int frames, int block = 512)
{
    const int channels = int(values.size());
    float meter = 0;
    for (int k = 0; k < frames; k += block) {
        const int n = std::min(block, frames - k);
        ChannelBuffers b(channels, n);
        for (int c = 0; c < channels; ++c)
            std::fill(b[c].begin(), b[c].end(), values[c]);
        comp.process(b.get(), b.get(), n);
        meter = comp.getGainReductionDb();
    }
    return meter;
}

float dbToAmplitude(float dB)
{
    return std::pow(10.0f, dB / 20.0f);
}

} // namespace

TEST(Compress, LatencyIsDelayLengthMinusOne)
{
    struct Case
    {
        float sampleRate;
        int latency;
    };
    for (Case c : {Case{44100, 87}, Case{48000, 95}, Case{96000, 191}}) {
        Compress comp(2, c.sampleRate, 10, 100, 30, 0.8f);
        comp.setMakeUpGain(6);
        EXPECT_EQ(comp.getLatency(), c.latency);
        // An impulse below the threshold: gain 1, so it comes out scaled by the make-up alone.
        ChannelBuffers in(2, 400), out(2, 400);
        in[0][0] = 0.01f;
        in[1][0] = -0.01f;
        comp.process(in.get(), out.get(), 400);
        const float makeUp = float(std::exp(6.0 * 0.05 * 2.30258509299));
        for (int i = 0; i < 400; ++i) {
            EXPECT_EQ(out[0][i], i == c.latency ? 0.01f * makeUp : 0.0f) << c.sampleRate << " Hz, sample " << i;
            EXPECT_EQ(out[1][i], i == c.latency ? -0.01f * makeUp : 0.0f) << c.sampleRate << " Hz, sample " << i;
        }
    }
}

// With an instant attack the gain steps only when the gain computer runs:
// at sample 30 after a reset and every 30 samples after, whatever the blocks.
TEST(Compress, EvaluatesEveryThirtySamplesAcrossBlocks)
{
    Compress comp(1, 44100, 0, 100, 30, 0.8f);
    float previous = 0;
    std::vector<int> steps;
    for (int i = 0; i < 150; ++i) {
        ChannelBuffers b(1, 1, 1.0f); // a rising level: each evaluation asks for less gain
        comp.process(b.get(), b.get(), 1);
        const float meter = comp.getGainReductionDb();
        if (meter != previous)
            steps.push_back(i);
        previous = meter;
    }
    EXPECT_EQ(steps, (std::vector<int>{30, 60, 90, 120}));
}

TEST(Compress, StaticCurve)
{
    struct Case
    {
        const char* name;
        float threshold, ratio, amplitude, expectedDb, tolerance;
    };
    const Case cases[] = {
        {"T -20 R 4, steady -8 dB", -20, 4, dbToAmplitude(-8), -9, 0.01f},
        {"T -20 R 4, above full scale", -20, 4, 2.0f, -15, 1e-3f},
        {"T -20 R 4, far above full scale", -20, 4, 100.0f, -15, 1e-3f},
        {"T -30 R 2, steady -10 dB", -30, 2, dbToAmplitude(-10), -10, 0.01f},
        {"T -20 R 4, below the threshold", -20, 4, dbToAmplitude(-25), 0, 0},
        {"T 0: never a gain change", 0, 4, 2.0f, 0, 0},
    };
    for (const Case& c : cases) {
        Compress comp(1, 44100, 10, 100, 30, 0.8f);
        comp.setThreshold(c.threshold);
        comp.setRatio(c.ratio);
        EXPECT_NEAR(feedConstant(comp, {c.amplitude}, 44100), c.expectedDb, c.tolerance) << c.name;
    }
}

// Silence reads as 10 log10(0.2e-6 + 0.8e-12), about -66.99 dB: a threshold
// just below it is exceeded by silence, one just above is not.
TEST(Compress, SilenceLevelAndTheStrictThresholdTest)
{
    reference::Detector det;
    det.detectorCoefficient = reference::coefficient(0.8f, 44100);
    float* none[1];
    float zero = 0;
    none[0] = &zero;
    float silence = 0;
    for (int i = 0; i < 10000; ++i)
        det.detect(none, 1, 0);
    silence = det.level(0.2f);
    EXPECT_NEAR(silence, -66.99f, 0.01f);

    struct Case
    {
        float threshold;
        bool reduces;
    };
    for (Case c : {Case{silence, false}, Case{std::nextafter(silence, -100.0f), true}, Case{-66.9f, false},
                   Case{-67.1f, true}}) {
        Compress comp(2, 44100, 0, 100, 30, 0.8f); // instant attack: even a tiny reduction shows
        comp.setRatio(100);                        // a level one step above the threshold still asks for a reduction
        comp.setThreshold(0);                      // settles the detector on silence without a gain change
        feedConstant(comp, {0.0f, 0.0f}, 5000);
        comp.setThreshold(c.threshold);
        const float meter = feedConstant(comp, {0.0f, 0.0f}, 5000);
        if (c.reduces)
            EXPECT_LT(meter, 0.0f) << c.threshold;
        else
            EXPECT_EQ(meter, 0.0f) << c.threshold;
    }
}

TEST(Compress, OneGainForAllChannels)
{
    Compress comp(3, 44100, 10, 100, 30, 0.8f);
    const int n = 8000;
    ChannelBuffers in(3, n), out(3, n);
    signals::Random random(7);
    for (int i = 0; i < n; ++i) {
        in[0][i] = random.uniform();          // loud
        in[1][i] = 0.001f * random.uniform(); // quiet
        in[2][i] = 0.25f;                     // steady
    }
    comp.process(in.get(), out.get(), n);
    EXPECT_LT(comp.getGainReductionDb(), -3.0f);
    for (int i = 100; i < n; ++i) {
        const float gain = out[2][i] / 0.25f; // make-up 1
        EXPECT_FLOAT_EQ(out[0][i], in[0][i - 87] * gain) << i;
        EXPECT_FLOAT_EQ(out[1][i], in[1][i - 87] * gain) << i;
    }
}

// Release time from the evaluations counted above the threshold, 10 ms
// each, within 50 ms and 10 s. Measured on the recovery after the hold:
// 1 - gain shrinks by the release coefficient per sample.
TEST(Compress, AutomaticReleaseTime)
{
    struct Case
    {
        const char* name;
        float attackMs;
        int loudSamples;
        float expectedMs;
        int measureSamples;
    };
    const Case cases[] = {
        {"three evaluations: clamped to 5, 50 ms", 0, 90, 50, 2000},
        {"2000 evaluations: clamped to 1000, 10 s", 2000, 60000, 10000, 44100},
    };
    const float sampleRate = 44100;
    for (const Case& c : cases) {
        Compress comp(1, sampleRate, c.attackMs, 100, 30, 0.8f);
        comp.setThreshold(-20);
        comp.setRatio(10);
        feedConstant(comp, {0.9f}, c.loudSamples, 30);
        feedConstant(comp, {0.0f}, 400); // the level falls, the hold passes, the release begins
        const float before = comp.getGainReductionDb();
        feedConstant(comp, {0.0f}, c.measureSamples);
        const float after = comp.getGainReductionDb();
        const double g0 = std::pow(10.0, before / 20.0), g1 = std::pow(10.0, after / 20.0);
        ASSERT_LT(g0, 1.0) << c.name;
        const double perSample = std::pow((1 - g1) / (1 - g0), 1.0 / c.measureSamples);
        const double releaseMs = -1000.0 / (std::log(perSample) * sampleRate);
        EXPECT_NEAR(releaseMs, c.expectedMs, c.expectedMs * 0.01) << c.name;
    }
}

TEST(Compress, MeterReadsAreRepeatableAndExcludeTheMakeUpGain)
{
    Compress comp(1, 44100, 10, 100, 30, 0.8f);
    EXPECT_EQ(comp.getGainReductionDb(), 0.0f);
    comp.setMakeUpGain(12);
    feedConstant(comp, {0.001f}, 5000);
    EXPECT_EQ(comp.getGainReductionDb(), 0.0f); // below the threshold; the make-up is not a reduction
    feedConstant(comp, {0.8f}, 5000);
    const float first = comp.getGainReductionDb();
    EXPECT_LT(first, 0.0f);
    EXPECT_EQ(comp.getGainReductionDb(), first);
    comp.reset();
    EXPECT_EQ(comp.getGainReductionDb(), 0.0f);
}
