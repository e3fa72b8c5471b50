// Downward expander, linked over all channels, without look-ahead.
#pragma once

#include "processors/GainMath.h"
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

    float sampleRate;                    // Hz
    float attackCoefficient = 0.0f;      // while the gain falls; 100 ms from the frame
    float releaseCoefficient = 0.0f;     // while the gain rises after the hold; 1 ms from the frame
    float samplesSinceEvaluation = 0.0f; // counted in single precision
    float windowPeakPower = gainMath::kPowerFloor;
    float smoothedPower = gainMath::kPowerFloor;
    float detectorPeak = 0.0f;
    float detectorCoefficient = 0.0f; // power smoother, for 0.8 ms
    float peakRmsBlend = 0.8f;
    float blendedPower = 0.0f;
    float targetGain = 1.0f;  // linear
    float gain = 1.0f;        // linear, smoothed
    double curveGainDb = 0.0; // dB asked for by the last evaluation; the meter value
    float threshold = -20.0f; // dB
    float ratio = 2.0f;
    float outputAtFloor = -220.0f; // dB, the curve's output for an input of -120 dB
    int channelCount;
    int evaluationInterval = 30;
    int delayLength = 1; // only used to derive holdLength
    int holdCounter = 0;
    int holdLength = 0;
    std::unique_ptr<Transform> curve; // the curve below the threshold

    gainMath::PowerBounds thresholdBounds; // powers surely below / not below the threshold
    float oneMinusBlend = 0.2f;
    alignas(16) float peaks[kChunk];
    alignas(16) float gains[kChunk];
};
