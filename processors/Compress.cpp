#include "processors/Compress.h"

#include "processors/Kernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

using gainMath::kPowerFloor;

Compress::Compress(int channelCount_, float sampleRate_, float attackMs, float releaseMs, int evaluationInterval_,
                   float peakRmsBlend_)
    : sampleRate(sampleRate_), channelCount(channelCount_ > 0 ? channelCount_ : 0)
{
    attackCoefficient = gainMath::timeToCoefficient(attackMs, sampleRate);
    releaseCoefficient = gainMath::timeToCoefficient(releaseMs, sampleRate);
    detectorCoefficient = gainMath::timeToCoefficient(0.8f, sampleRate);
    evaluationInterval = evaluationInterval_;
    peakRmsBlend = peakRmsBlend_;
    curve.reset(new (std::nothrow) Transform(TransformMode::linear));
    threshold = -20.0f;
    ratio = 2.0f;
    makeUpGain = 1.0f;
    setThreshold(-20.0f);
    delayLength = gainMath::delayLengthFor(sampleRate, 1);
    holdLength = gainMath::truncateToInt(static_cast<float>(delayLength) * 1.5f);
    if (channelCount > 0) {
        const std::size_t stride = static_cast<std::size_t>(delayLength - 1 + kChunk);
        delayStorage.reset(new (std::nothrow) float[stride * static_cast<std::size_t>(channelCount)]());
        if (delayStorage) {
            delayLines.reset(new (std::nothrow) float*[static_cast<std::size_t>(channelCount)]);
            for (int c = 0; delayLines && c < channelCount; ++c)
                delayLines[c] = delayStorage.get() + stride * static_cast<std::size_t>(c);
        }
    }
    autoRelease = true;
    reset();
}

Compress::~Compress() = default;

void Compress::setThreshold(float dB)
{
    threshold = dB;
    gainAtFullScale = (1.0f - 1.0f / ratio) * dB;
    if (curve)
        curve->setPoints(dB, 0.0f, dB, gainAtFullScale);
    thresholdBounds = gainMath::findPowerBounds([t = dB](float p) { return std::log10(p) * 10.0f > t; });
}

void Compress::setRatio(float r)
{
    ratio = r;
    gainAtFullScale = (1.0f - 1.0f / r) * threshold;
    if (curve)
        curve->setPoints(threshold, 0.0f, threshold, gainAtFullScale);
}

void Compress::setAttack(float ms)
{
    attackCoefficient = gainMath::timeToCoefficient(ms, sampleRate);
}

void Compress::setRelease(float ms)
{
    releaseCoefficient = gainMath::timeToCoefficient(ms, sampleRate);
}

void Compress::setMakeUpGain(float dB)
{
    makeUpGain = gainMath::dbToLinear(dB);
}

void Compress::setAutoRelease(int on)
{
    autoRelease = on != 0;
}

void Compress::reset()
{
    gain = 1.0f;
    targetGain = 1.0f;
    windowPeakPower = kPowerFloor;
    smoothedPower = kPowerFloor;
    samplesSinceEvaluation = 0.0f;
    if (delayStorage)
        std::fill_n(delayStorage.get(), static_cast<std::size_t>(delayLength - 1 + kChunk) * channelCount, 0.0f);
    holdCounter = 0;
    overThresholdCount = 0;
    meterMinimum = 1.0f;
}

float Compress::getGainReductionDb()
{
    float m = meterMinimum;
    if (m > gain)
        m = gain;
    meterMinimum = 1.0f;
    return std::log10(m) * 20.0f;
}

// The gain computer on the blended power of the window just ended.
float Compress::evaluate()
{
    blendedPower = oneMinusBlend * windowPeakPower + peakRmsBlend * smoothedPower;
    windowPeakPower = kPowerFloor;
    // Surely not above the threshold: the gain asked for is 0 dB, i.e. exactly 1.
    if (blendedPower < thresholdBounds.below)
        return 1.0f;
    const float level = std::log10(blendedPower) * 10.0f;
    float g = 0.0f;
    if (level > threshold) {
        overThresholdCount += 1;
        g = level > 0.0f ? gainAtFullScale : curve->map(level) - level;
    }
    return gainMath::dbToLinear(g);
}

template <bool withAutoRelease> void Compress::computeGains(int n)
{
    const float evaluationPoint = static_cast<float>(evaluationInterval);
    const float oneMinusDetector = 1.0f - detectorCoefficient;
    float power = smoothedPower;
    float g = gain;
    for (int i = 0; i < n; ++i) {
        const float p = peaks[i];
        power = oneMinusDetector * p + detectorCoefficient * power;
        if (p > windowPeakPower)
            windowPeakPower = p;
        if (samplesSinceEvaluation >= evaluationPoint) {
            samplesSinceEvaluation = 0.0f;
            smoothedPower = power;
            targetGain = evaluate();
        }
        samplesSinceEvaluation += 1.0f;
        if (g > targetGain) {
            g = targetGain * oneMinusAttack + g * attackCoefficient;
            holdCounter = 0;
        } else if (holdCounter < holdLength) {
            holdCounter += 1;
            if (withAutoRelease && overThresholdCount > 0) {
                // 10 ms of release for each evaluation counted, 50 ms to 10 s.
                const int count = std::clamp(overThresholdCount, 5, 1000);
                const float product = static_cast<float>(count) * 10.0f * sampleRate;
                releaseCoefficient = static_cast<float>(std::exp(-1000.0 / static_cast<double>(product)));
                overThresholdCount = 0;
                oneMinusRelease = 1.0f - releaseCoefficient;
            }
        } else {
            g = targetGain * oneMinusRelease + g * releaseCoefficient;
            if (withAutoRelease)
                overThresholdCount = 0;
        }
        gains[i] = g;
    }
    detectorPeak = peaks[n - 1];
    smoothedPower = power;
    gain = g;
}

void Compress::process(float** inputs, float** outputs, int n)
{
    if (n <= 0 || !inputs || !outputs || !isAllocated())
        return;
    oneMinusAttack = 1.0f - attackCoefficient;
    oneMinusRelease = 1.0f - releaseCoefficient;
    oneMinusBlend = 1.0f - peakRmsBlend;
    const int history = delayLength - 1;
    for (int b = 0; b < n; b += kChunk) {
        const int m = std::min(kChunk, n - b);
        kernels::squaredPeaks(peaks, inputs, channelCount, b, m, kPowerFloor);
        if (autoRelease)
            computeGains<true>(m);
        else
            computeGains<false>(m);
        for (int c = 0; c < channelCount; ++c) {
            float* line = delayLines[c];
            std::memcpy(line + history, inputs[c] + b, sizeof(float) * static_cast<std::size_t>(m));
            kernels::applyGain(outputs[c] + b, line, gains, makeUpGain, m);
            std::memmove(line, line + m, sizeof(float) * static_cast<std::size_t>(history));
        }
    }
}
