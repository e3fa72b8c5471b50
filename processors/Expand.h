// Downward expander, linked over all channels, without look-ahead.
#pragma once

#include "processors/GainMath.h"
#include "processors/LevelDetector.h"
#include "processors/Transform.h"

#include <memory>

// Below the threshold the level is lowered by R dB of output per dB of
// input; at and above it the signal is left alone. Uses the compressor's
// level detector, evaluation scheme and smoothing with fixed times; the
// gain is applied to the current sample, so there is no latency.
//
// Processing thread only; process allocates nothing and works on chunks
// of kChunk samples like Compress.
class Expand
{
public:
    static constexpr int kChunk = 512;

    Expand(int channelCount, float sampleRate, float attackMs, float releaseMs, int evaluationInterval,
           float peakRmsBlend);
    virtual ~Expand();
    Expand(const Expand&) = delete;
    Expand& operator=(const Expand&) = delete;

    void setThreshold(float dB);
    void setRatio(float ratio);
    void reset();
    // inputs and outputs: channelCount channel pointers each; may be the same arrays.
    void process(float** inputs, float** outputs, int sampleCount);
    // The gain the curve asked for at the last evaluation, in dB.
    float getGainDb() const { return static_cast<float>(curveGainDb); }

    int getLatency() const { return 0; }
    bool isAllocated() const { return curve != nullptr; }

private:
    float evaluate(float power);

    // The attack while the gain falls (100 ms from the frame), the release
    // while it rises after the hold (1 ms).
    gainMath::LevelDetector detector;
    double curveGainDb = 0.0; // dB asked for by the last evaluation; the meter value
    float threshold = -20.0f; // dB
    float ratio = 2.0f;
    float outputAtFloor = -220.0f; // dB, the curve's output for an input of -120 dB
    int channelCount;
    int holdLength = 0;               // samples, 1.5 times the compressor's delay line
    std::unique_ptr<Transform> curve; // the curve below the threshold

    gainMath::PowerBounds thresholdBounds; // powers surely below / not below the threshold
    alignas(16) float peaks[kChunk];
    alignas(16) float gains[kChunk];
};
