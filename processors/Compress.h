// Feed-forward compressor with look-ahead, linked over all channels.
#pragma once

#include "processors/DelayLines.h"
#include "processors/GainMath.h"
#include "processors/LevelDetector.h"
#include "processors/Transform.h"

#include <memory>

// One gain for all channels, from the loudest one. The level detector
// blends a fast-smoothed power with the peak power of each evaluation
// window; the curve runs once per evaluation interval, the gain is smoothed
// per sample (attack, hold, release), and the audio is delayed by
// delayLength - 1 samples so the gain change precedes the sound.
//
// Processing thread only; process allocates nothing and takes blocks of any
// length. It works on chunks of kChunk samples: the detector and the delay
// lines run four or eight samples at a time over each channel (KernelTable.h),
// only the gain recursion runs sample by sample. The threshold setter costs
// about 31 logarithms (the power bounds that spare most evaluations theirs).
class Compress
{
public:
    static constexpr int kChunk = 512;

    Compress(int channelCount, float sampleRate, float attackMs, float releaseMs, int evaluationInterval,
             float peakRmsBlend);
    virtual ~Compress();
    Compress(const Compress&) = delete;
    Compress& operator=(const Compress&) = delete;

    void setThreshold(float dB);
    void setRatio(float ratio);
    void setAttack(float ms);
    void setRelease(float ms);
    void setMakeUpGain(float dB);
    void setAutoRelease(int on);
    // The running state at rest, the release coefficient the one set.
    void reset();
    // inputs and outputs: channelCount channel pointers each; may be the same arrays.
    void process(float** inputs, float** outputs, int sampleCount);
    // 20 log10 of min(1, gain) now: 0 or below, make-up gain not included.
    float getGainReductionDb();

    int getLatency() const { return delayLength - 1; }
    // The same for a stage built at sampleRate, without building one.
    static int latencyFor(float sampleRate) { return gainMath::delayLengthFor(sampleRate, 1) - 1; }
    // False when the delay lines could not be allocated; process then does nothing.
    bool isAllocated() const { return curve && (channelCount == 0 || delayLines.isAllocated()); }

private:
    template <bool autoRelease> void computeGains(int n);
    float evaluate(float power, int& count);

    DelayLines delayLines; // per channel: the delayLength - 1 input samples still to leave
    // The attack while the gain falls, the release while it rises after the
    // hold; the automatic release replaces the release coefficient.
    gainMath::LevelDetector detector;
    float threshold = -20.0f; // dB
    float ratio = 2.0f;
    float gainAtFullScale = -10.0f; // dB, the curve's gain for a level of 0 dB
    float makeUpGain = 1.0f;        // linear output multiplier
    float meterMinimum = 1.0f;      // linear, start value of the meter read
    int channelCount;
    float releaseAsSet;               // from the release time set; the automatic release overrides it
    int delayLength = 1;              // L; the output is the input delayed by L - 1
    int holdLength = 0;               // samples
    int overThresholdCount = 0;       // evaluations above the threshold, for automatic release
    std::unique_ptr<Transform> curve; // the curve above the threshold
    bool autoRelease = true;          // selects the processing routine

    // Work of the current chunk and the values process forms once.
    gainMath::PowerBounds thresholdBounds; // powers surely below / above the threshold
    float oneMinusAttack = 1.0f;
    float oneMinusRelease = 1.0f;
    static constexpr int kMinReleaseCount = 5;
    static constexpr int kMaxReleaseCount = 1000;
    float autoReleaseCoefficients[kMaxReleaseCount - kMinReleaseCount + 1]; // by evaluations counted
    alignas(16) float peaks[kChunk];
    alignas(16) float gains[kChunk];
};
