// Look-ahead peak limiter with output clip, linked over all channels.
#pragma once

#include "processors/DelayLines.h"
#include "processors/GainMath.h"

#include <memory>

// Whenever a sample's peak power exceeds the peak held so far, the gain
// that brings it to the ceiling becomes the target; the gain falls towards
// it along a straight line within delayLength - 2 samples while the audio
// is delayed by delayLength - 1, so it is down before the peak leaves.
// After a hold of delayLength samples it recovers with the release
// coefficient. Every output sample is finally clipped to +- the ceiling.
//
// Processing thread only; process allocates nothing and works on chunks
// of kChunk samples like Compress.
class Limit
{
public:
    static constexpr int kChunk = 512;

    Limit(int channelCount, float sampleRate, float releaseMs);
    virtual ~Limit();
    Limit(const Limit&) = delete;
    Limit& operator=(const Limit&) = delete;

    void setCeiling(float dB);
    void setRelease(float ms);
    void reset();
    // inputs and outputs: channelCount channel pointers each; may be the same arrays.
    void process(float** inputs, float** outputs, int sampleCount);
    // 1 when a peak above the ceiling was seen since the last call; clears it.
    int takeLimitFlag();

    int getLatency() const { return delayLength - 1; }
    // The same for a stage built at sampleRate, without building one.
    static int latencyFor(float sampleRate) { return gainMath::delayLengthFor(sampleRate, 3) - 1; }
    bool isAllocated() const { return channelCount == 0 || delayLines.isAllocated(); }

private:
    DelayLines delayLines;                       // per channel: the delayLength - 1 input samples still to leave
    float sampleRate;                            // Hz
    float releaseCoefficient = 0.0f;             // one-pole coefficient while the gain rises after the hold
    float samplesSincePeak = 0.0f;               // since the held peak was raised or cleared, single precision
    float heldPeakPower = gainMath::kPowerFloor; // largest squared sample peak since the last clearing
    float detectorPeak = 0.0f;                   // the current sample's squared peak over the channels
    double targetGain = 1.0;                     // linear: brings the held peak to the ceiling, or 1
    double gain = 1.0;                           // linear, applied to the delayed samples
    float ceilingDb = 0.0f;                      // dB
    float ceilingLinear = 1.0f;                  // the output clip level
    double rampStep = 1.0;                       // 1 / (delayLength - 2)
    double rampStartGain = 1.0;                  // gain from which the downward ramp is measured
    int channelCount;
    int delayLength = 3; // L; the output is the input delayed by L - 1
    int holdCounter = 0;
    int holdLength = 3; // equal to delayLength
    int limitFlag = 0;

    gainMath::PowerBounds ceilingBounds; // powers surely at or below / above the ceiling
    alignas(16) float peaks[kChunk];
    alignas(16) double gains[kChunk];
};
