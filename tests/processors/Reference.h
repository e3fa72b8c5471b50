// Straightforward readings of the gain stages, sample by sample, with ring
// delay lines, kept to check the optimised stages against.
#pragma once

#include "processors/FloatMath.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace reference {

// Compress, Expand, Gate and Limit each derive one gain per sample from the loudest channel and
// apply it to all channels, which keeps them linked; the soft clipper has no state and shapes each
// sample alone. In the first three, Detector gathers power on every sample, and once per
// evaluationInterval its level in dB sets a new targetGain, which gain then follows by one-pole
// smoothing. Limit has its own peak hold and reaches a lower gain along a straight ramp. State
// carries over between process calls, so a signal can be cut into blocks anywhere, and a
// coefficient set between calls counts from the next call on.
inline float coefficient(float ms, float sampleRate)
{
    float product = ms * sampleRate;
    // After ms milliseconds of smoothing with this factor, 1/e of the distance to the target is
    // left. 1 ms at 44100 Hz gives exp(-1/44.1), about 0.9776; a time of 0 gives exp(-infinity) =
    // 0, so the gain jumps straight to its target.
    return (float)std::exp(-1000.0 / (double)product);
}

// Amplitude decibels, 10^(dB/20): -20 gives 0.1 and -6 gives about 0.501.
inline float dbToLinear(float dB)
{
    return (float)std::exp((double)dB * 0.05 * 2.30258509299);
}

// A straight line through (x0, y0) and (x1, y1), used for level curves in dB. map does not clamp,
// so callers limit the range themselves.
struct Line
{
    float x0 = 0, x1 = 0, y0 = 0, y1 = 0, slope = 1;
    // Both x values come first, then both y values. Equal x values, as with a compressor threshold
    // of 0 dB, would divide by zero, so the slope becomes 1.
    void setPoints(float a, float b, float c, float d)
    {
        x0 = a, x1 = b, y0 = c, y1 = d;
        float diff = x1 - x0;
        slope = diff == 0.0f ? 1.0f : (y1 - y0) / diff;
    }
    float map(float x) const { return (x - x0) * slope + y0; }
};

// The detector state the compressor, expander and gate share.
struct Detector
{
    // All powers are squared magnitudes. windowPeakPower starts over at 1e-6 for each evaluation,
    // whereas smoothedPower runs on across them.
    float samplesSinceEvaluation = 0, windowPeakPower = 1e-6f, smoothedPower = 1e-6f, detectorPeak = 0;
    float detectorCoefficient = 0, peakRmsBlend = 0.8f, blendedPower = 0;
    int evaluationInterval = 30;

    void detect(float** in, int channels, int i)
    {
        detectorPeak = 1e-6f;
        for (int j = 0; j < channels; ++j) {
            // The negated comparison also lets a NaN replace the peak, and the next channel's
            // value then replaces the NaN.
            float v = std::fabs(in[j][i]);
            if (!(detectorPeak > v))
                detectorPeak = v;
        }
        detectorPeak = detectorPeak * detectorPeak;
        // A square beyond 1e36 (or one that overflowed) counts as 1e36.
        if (detectorPeak > 1e36f)
            detectorPeak = 1e36f;
        smoothedPower = (1.0f - detectorCoefficient) * detectorPeak + detectorCoefficient * smoothedPower;
        if (detectorPeak > windowPeakPower)
            windowPeakPower = detectorPeak;
    }
    // The stages ask this after detect and before they count the sample. With an interval of 30
    // the first evaluation falls on sample 30, counted from 0, and the next on sample 60.
    bool due() const { return samplesSinceEvaluation >= (float)evaluationInterval; }
    float level(float oneMinusBlend)
    {
        samplesSinceEvaluation = 0;
        // With a blend of 0.8 this is 0.2 of the window's peak plus 0.8 of the smoothed power.
        // Because the peak never counts as less than 1e-6, silence settles near 10 * log10(2e-7),
        // about -67 dB, and not at minus infinity.
        blendedPower = oneMinusBlend * windowPeakPower + peakRmsBlend * smoothedPower;
        windowPeakPower = 1e-6f;
        return floatMath::log10(blendedPower) * 10.0f;
    }
};

// Lowers the gain when the level is above the threshold. The gain comes from the newest input but
// is applied to the oldest sample in the delay line, so it starts to fall before a loud passage
// comes out.
struct Compress
{
    std::vector<std::vector<float>> delayLines;
    float sampleRate, attackCoefficient, releaseCoefficient;
    Detector det;
    float targetGain = 1, gain = 1, threshold = -20, ratio = 2, gainAtFullScale = -10, makeUpGain = 1, meterMinimum = 1;
    int channelCount, delayLength, writeIndex = 0, holdCounter = 0, holdLength, overThresholdCount = 0;
    Line curve;
    bool autoRelease = true;

    Compress(int channels, float sr, float attackMs, float releaseMs, int interval, float blend)
    {
        attackCoefficient = coefficient(attackMs, sr);
        releaseCoefficient = coefficient(releaseMs, sr);
        det.detectorCoefficient = coefficient(0.8f, sr);
        det.evaluationInterval = interval;
        det.peakRmsBlend = blend;
        setThreshold(-20);
        delayLength = (int)(sr * 0.002f);
        // At 44100 Hz the delay line has 88 slots, and the hold lasts 132 samples.
        holdLength = (int)((float)delayLength * 1.5f);
        delayLines.assign(channels, std::vector<float>(delayLength, 0.0f));
        channelCount = channels;
        sampleRate = sr;
        reset();
    }
    // The curve runs from (t, t) to (0, gainAtFullScale). With t = -20 and ratio 2,
    // gainAtFullScale is -10 and the slope 0.5, so a level of -10 dB maps to -15 dB, a gain of -5
    // dB.
    void setThreshold(float t)
    {
        threshold = t;
        gainAtFullScale = (1 - 1 / ratio) * t;
        curve.setPoints(t, 0, t, gainAtFullScale);
    }
    void setRatio(float r)
    {
        ratio = r;
        gainAtFullScale = (1 - 1 / r) * threshold;
        curve.setPoints(threshold, 0, threshold, gainAtFullScale);
    }
    void setAttack(float ms) { attackCoefficient = coefficient(ms, sampleRate); }
    void setRelease(float ms) { releaseCoefficient = coefficient(ms, sampleRate); }
    void setMakeUpGain(float dB) { makeUpGain = dbToLinear(dB); }
    void reset()
    {
        gain = targetGain = 1;
        det.windowPeakPower = det.smoothedPower = 1e-6f;
        det.samplesSinceEvaluation = 0;
        for (auto& l : delayLines)
            std::fill(l.begin(), l.end(), 0.0f);
        writeIndex = holdCounter = overThresholdCount = 0;
        meterMinimum = 1;
    }
    // The gain is capped at 1 before conversion, and make-up gain is not part of the reading.
    float getGainReductionDb()
    {
        float m = meterMinimum;
        if (m > gain)
            m = gain;
        meterMinimum = 1;
        return 20.0f * floatMath::log10(m);
    }
    void process(float** in, float** out, int n)
    {
        float oneMinusAttack = 1 - attackCoefficient, oneMinusRelease = 1 - releaseCoefficient,
              oneMinusBlend = 1 - det.peakRmsBlend;
        for (int i = 0; i < n; ++i) {
            det.detect(in, channelCount, i);
            if (det.due()) {
                float L = det.level(oneMinusBlend);
                float g = 0;
                if (L > threshold) {
                    overThresholdCount += 1;
                    // Above 0 dB the curve is not followed further; the reduction stays at its 0
                    // dB value.
                    g = L > 0 ? gainAtFullScale : curve.map(L) - L;
                }
                targetGain = dbToLinear(g);
            }
            det.samplesSinceEvaluation += 1;
            // A falling gain uses the attack and restarts the hold; a gain at or below its target
            // first waits out holdLength samples and only then releases.
            if (gain > targetGain) {
                gain = targetGain * oneMinusAttack + gain * attackCoefficient;
                holdCounter = 0;
            } else if (holdCounter < holdLength) {
                holdCounter += 1;
                if (autoRelease && overThresholdCount > 0) {
                    // The number of evaluations above the threshold chooses the release, 10 ms for
                    // each, from 50 ms to 10 s: 3 count as 5 and give 50 ms, 40 give 400 ms.
                    // Zeroing the count afterwards keeps this from repeating on every held sample.
                    // The result overwrites what setRelease stored.
                    overThresholdCount = std::clamp(overThresholdCount, 5, 1000);
                    float product = (float)overThresholdCount * 10.0f * sampleRate;
                    releaseCoefficient = (float)std::exp(-1000.0 / (double)product);
                    overThresholdCount = 0;
                    oneMinusRelease = 1 - releaseCoefficient;
                }
            } else {
                gain = targetGain * oneMinusRelease + gain * releaseCoefficient;
                if (autoRelease)
                    overThresholdCount = 0;
            }
            // r is the slot after the one being written and so holds the oldest sample, which
            // makes the delay delayLength - 1: 87 samples for 88 slots. Storing the input before
            // writing the output lets in and out be the same buffers.
            int r = writeIndex + 1 == delayLength ? 0 : writeIndex + 1;
            for (int j = 0; j < channelCount; ++j) {
                delayLines[j][writeIndex] = in[j][i];
                out[j][i] = delayLines[j][r] * gain * makeUpGain;
            }
            writeIndex = r;
        }
    }
};

// Lowers the gain when the level is below the threshold. There is no delay line: delayLength only
// serves to derive holdLength.
struct Expand
{
    float sampleRate, attackCoefficient, releaseCoefficient;
    Detector det;
    float targetGain = 1, gain = 1;
    double curveGainDb = 0;
    float threshold = -20, ratio = 2, outputAtFloor = -220;
    int channelCount, delayLength, holdCounter = 0, holdLength;
    Line curve;

    Expand(int channels, float sr, float attackMs, float releaseMs, int interval, float blend)
    {
        attackCoefficient = coefficient(attackMs, sr);
        releaseCoefficient = coefficient(releaseMs, sr);
        det.detectorCoefficient = coefficient(0.8f, sr);
        det.evaluationInterval = interval;
        det.peakRmsBlend = blend;
        setThreshold(-20);
        delayLength = (int)(sr * 0.002f);
        holdLength = (int)((float)delayLength * 1.5f);
        channelCount = channels;
        sampleRate = sr;
        gain = targetGain = 1;
        curveGainDb = 0;
    }
    void setThreshold(float t)
    {
        threshold = t;
        // The level that an input of -120 dB maps to. With t = -20 and ratio 2 it is -220, the
        // slope is 2, and a level of -40 dB maps to -60 dB, a gain of -20 dB.
        outputAtFloor = (-120 - t) * ratio + t;
        curve.setPoints(-120, t, outputAtFloor, t);
    }
    void setRatio(float r)
    {
        ratio = r;
        outputAtFloor = (-120 - threshold) * r + threshold;
        curve.setPoints(-120, threshold, outputAtFloor, threshold);
    }
    float getGainDb() const { return (float)curveGainDb; }
    void process(float** in, float** out, int n)
    {
        float oneMinusAttack = 1 - attackCoefficient, oneMinusRelease = 1 - releaseCoefficient,
              oneMinusBlend = 1 - det.peakRmsBlend;
        for (int i = 0; i < n; ++i) {
            det.detect(in, channelCount, i);
            if (det.due()) {
                float L = det.level(oneMinusBlend);
                float g = threshold > L ? curve.map(L) - L : 0.0f;
                // Keeps the gain the curve asks for, before attack, hold and release smooth it;
                // getGainDb returns this value.
                curveGainDb = g;
                targetGain = dbToLinear(g);
            }
            det.samplesSinceEvaluation += 1;
            if (gain > targetGain) {
                gain = targetGain * oneMinusAttack + gain * attackCoefficient;
                holdCounter = 0;
            } else if (holdCounter < holdLength) {
                holdCounter += 1;
            } else {
                gain = targetGain * oneMinusRelease + gain * releaseCoefficient;
            }
            for (int j = 0; j < channelCount; ++j)
                out[j][i] = in[j][i] * gain;
        }
    }
};

// Switches between 0 dB and -90 dB, judging by detIn, which may differ from the signal being gated
// but needs as many channels. In state, 2 is open, 0 closed and 1 on the way between them.
struct Gate
{
    std::vector<std::vector<float>> delayLines;
    float threshold = -60, sampleRate, attackCoefficient, releaseCoefficient;
    Detector det;
    float targetGain = 1, gain = 1, state = 2;
    int channelCount, delayLength, writeIndex = 0, holdCounter = 0, holdLength = 0;

    Gate(int channels, float sr, float attackMs, float releaseMs, int interval, float blend)
    {
        attackCoefficient = coefficient(attackMs, sr);
        releaseCoefficient = coefficient(releaseMs, sr);
        det.detectorCoefficient = coefficient(0.8f, sr);
        det.evaluationInterval = interval;
        det.peakRmsBlend = blend;
        delayLength = (int)(sr * 0.002f);
        delayLines.assign(channels, std::vector<float>(delayLength, 0.0f));
        sampleRate = sr;
        channelCount = channels;
    }
    void setThreshold(float t) { threshold = t; }
    void setAttack(float ms) { attackCoefficient = coefficient(ms, sampleRate); }
    void setRelease(float ms) { releaseCoefficient = coefficient(ms, sampleRate); }
    void setHold(float ms) { holdLength = (int)(ms * sampleRate / 1000.0f); }
    void process(float** in, float** out, float** detIn, int n)
    {
        float oneMinusAttack = 1 - attackCoefficient, oneMinusRelease = 1 - releaseCoefficient,
              oneMinusBlend = 1 - det.peakRmsBlend;
        for (int i = 0; i < n; ++i) {
            det.detect(detIn, channelCount, i);
            if (det.due()) {
                float L = det.level(oneMinusBlend);
                targetGain = dbToLinear(threshold > L ? -90.0f : 0.0f);
            }
            det.samplesSinceEvaluation += 1;
            // Unlike in Compress and Expand, the hold delays the fall of the gain, which then uses
            // the release; the attack governs the rise. During the hold, state keeps its last
            // value.
            if (gain > targetGain) {
                if (holdCounter < holdLength) {
                    holdCounter += 1;
                } else {
                    gain = targetGain * oneMinusRelease + gain * releaseCoefficient;
                    state = gain - targetGain > 0.01f ? 1.0f : 0.0f;
                }
            } else {
                gain = targetGain * oneMinusAttack + gain * attackCoefficient;
                holdCounter = 0;
                state = gain - targetGain < -0.01f ? 1.0f : 2.0f;
            }
            int r = writeIndex + 1 == delayLength ? 0 : writeIndex + 1;
            for (int j = 0; j < channelCount; ++j) {
                // The gain is applied on the way into the delay line, so each sample leaves with
                // the gain of the moment it entered.
                delayLines[j][writeIndex] = in[j][i] * gain;
                out[j][i] = delayLines[j][r];
            }
            writeIndex = r;
        }
    }
};

// Keeps peaks at or below the ceiling. A new held peak sets targetGain, the gain ramps down while
// that peak is still in the delay line, and a final clamp bounds what the ramp has not covered.
struct Limit
{
    std::vector<std::vector<float>> delayLines;
    float sampleRate, releaseCoefficient, samplesSincePeak = 0, heldPeakPower = 1e-6f, detectorPeak = 0;
    double targetGain = 1, gain = 1;
    float ceilingDb = 0, ceilingLinear = 1;
    double rampStep, rampStartGain = 1;
    int channelCount, delayLength, writeIndex = 0, holdCounter = 0, holdLength, limitFlag = 0;

    Limit(int channels, float sr, float releaseMs)
    {
        releaseCoefficient = coefficient(releaseMs, sr);
        delayLength = (int)(sr * 0.002f);
        holdLength = delayLength;
        // 88 slots give steps of 1/86, so the ramp ends two samples before the peak comes out.
        // delayLength must be above 2, or the divisor is zero or negative.
        rampStep = 1.0 / (delayLength - 2);
        delayLines.assign(channels, std::vector<float>(delayLength, 0.0f));
        sampleRate = sr;
        channelCount = channels;
    }
    // Leaves targetGain alone: the gain follows a new ceiling only once another held peak is
    // found, while the clamp uses it at once.
    void setCeiling(float dB)
    {
        ceilingDb = dB;
        ceilingLinear = dbToLinear(dB);
    }
    void setRelease(float ms) { releaseCoefficient = coefficient(ms, sampleRate); }
    int takeLimitFlag()
    {
        int f = limitFlag;
        limitFlag = 0;
        return f;
    }
    void process(float** in, float** out, int n)
    {
        float oneMinusRelease = 1 - releaseCoefficient;
        for (int i = 0; i < n; ++i) {
            detectorPeak = 1e-6f;
            for (int j = 0; j < channelCount; ++j) {
                float v = std::fabs(in[j][i]);
                if (!(detectorPeak > v))
                    detectorPeak = v;
            }
            detectorPeak = detectorPeak * detectorPeak;
            // The target is worked out only here, also for peaks below the ceiling, which set it
            // back to 1. With a ceiling of -6 dB, a sample of 1.0 has L = 0, g = -6 and a target
            // of about 0.501.
            if (detectorPeak > heldPeakPower) {
                heldPeakPower = detectorPeak;
                double L = (double)floatMath::log10(detectorPeak) * 10.0;
                float g = 0;
                if (L > (double)ceilingDb) {
                    limitFlag = 1;
                    g = (float)(-(L - (double)ceilingDb));
                }
                targetGain = std::exp((double)g * 0.05 * 2.30258509299);
                samplesSincePeak = 0;
            } else if (samplesSincePeak >= (float)delayLength && (holdCounter >= holdLength || holdCounter == 0)) {
                // After delayLength samples without a higher peak the held value drops, so a
                // softer sample can set a new target. A hold that is partly counted puts this off.
                samplesSincePeak = 0;
                heldPeakPower = 1e-6f;
            }
            samplesSincePeak += 1;
            double d = std::fabs(gain - targetGain);
            // Within 1e-11 of the target the gain counts as arrived, and neither the ramp nor the
            // hold moves on.
            if (gain > targetGain && d > 1e-11) {
                // The step is a share of the whole way from rampStartGain, not of what is left. As
                // rampStartGain is never below the current gain, a deeper target set in mid-ramp
                // is still reached in about delayLength - 2 steps.
                gain = gain - (rampStartGain - targetGain) * rampStep;
                if (targetGain > gain)
                    gain = targetGain;
                holdCounter = 0;
            } else if (d > 1e-11) {
                if (holdCounter < holdLength) {
                    holdCounter += 1;
                } else {
                    gain = (double)oneMinusRelease * targetGain + (double)releaseCoefficient * gain;
                    // The next ramp starts from wherever the release has got to.
                    rampStartGain = gain;
                }
            }
            int r = writeIndex + 1 == delayLength ? 0 : writeIndex + 1;
            for (int j = 0; j < channelCount; ++j) {
                delayLines[j][writeIndex] = in[j][i];
                float y = (float)((double)delayLines[j][r] * gain);
                if (y > ceilingLinear)
                    y = ceilingLinear;
                else if (-ceilingLinear > y)
                    y = -ceilingLinear;
                out[j][i] = y;
            }
            writeIndex = r;
        }
    }
};

// Takes a magnitude, not a signed sample. Up to y = 0.4 the curve is straight, so 0.5 gives about
// 0.426; above that the cubic bends it, so 1.0 gives about 0.827.
inline float softClipShape(float m)
{
    Line curve;
    curve.setPoints(0, 1.49619f, 0, 1);
    float v = m >= 1.49619f ? 1.49619f : m;
    float y = curve.map(v);
    if (y > 0.4f)
        y = y - floatMath::pow(y - 0.4f, 3.0f);
    // The cubic is highest near y = 0.977, where the scaled result is about 0.9999, so the output
    // stays below 1. At the input limit it is slightly lower, about 0.9987.
    return y * 1.2738854f;
}

inline void softClip(float** in, float** out, int channels, int n)
{
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < n; ++i) {
            float x = in[c][i];
            // Shaping the magnitude and restoring the sign makes the curve symmetric. Zero and NaN
            // fail both comparisons and pass through as they are.
            out[c][i] = x > 0 ? softClipShape(x) : (x < 0 ? -softClipShape(std::fabs(x)) : x);
        }
}

} // namespace reference
