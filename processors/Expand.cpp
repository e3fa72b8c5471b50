#include "processors/Expand.h"

#include "processors/Kernels.h"

#include <algorithm>
#include <cmath>
#include <new>

using gainMath::kPowerFloor;

Expand::Expand(int channelCount_, float sampleRate_, float attackMs, float releaseMs, int evaluationInterval_,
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
    setThreshold(-20.0f);
    delayLength = gainMath::delayLengthFor(sampleRate, 1);
    holdLength = gainMath::truncateToInt(static_cast<float>(delayLength) * 1.5f);
    reset();
}

Expand::~Expand() = default;

void Expand::setThreshold(float dB)
{
    threshold = dB;
    outputAtFloor = (-120.0f - dB) * ratio + dB;
    if (curve)
        curve->setPoints(-120.0f, dB, outputAtFloor, dB);
    thresholdBounds = gainMath::findPowerBounds([t = dB](float p) { return !(t > std::log10(p) * 10.0f); });
}

void Expand::setRatio(float r)
{
    ratio = r;
    outputAtFloor = (-120.0f - threshold) * r + threshold;
    if (curve)
        curve->setPoints(-120.0f, threshold, outputAtFloor, threshold);
}

void Expand::reset()
{
    gain = 1.0f;
    targetGain = 1.0f;
    windowPeakPower = kPowerFloor;
    smoothedPower = kPowerFloor;
    samplesSinceEvaluation = 0.0f;
    curveGainDb = 0.0;
    holdCounter = 0;
}

float Expand::evaluate()
{
    blendedPower = oneMinusBlend * windowPeakPower + peakRmsBlend * smoothedPower;
    windowPeakPower = kPowerFloor;
    float g = 0.0f;
    // Surely at or above the threshold: no gain change, exactly 1.
    if (blendedPower > thresholdBounds.above) {
        curveGainDb = 0.0;
        return 1.0f;
    }
    const float level = std::log10(blendedPower) * 10.0f;
    if (threshold > level)
        g = curve->map(level) - level;
    curveGainDb = g;
    return gainMath::dbToLinear(g);
}

void Expand::process(float** inputs, float** outputs, int n)
{
    if (n <= 0 || !inputs || !outputs || !isAllocated())
        return;
    oneMinusAttack = 1.0f - attackCoefficient;
    oneMinusRelease = 1.0f - releaseCoefficient;
    oneMinusBlend = 1.0f - peakRmsBlend;
    const float evaluationPoint = static_cast<float>(evaluationInterval);
    const float oneMinusDetector = 1.0f - detectorCoefficient;
    for (int b = 0; b < n; b += kChunk) {
        const int m = std::min(kChunk, n - b);
        kernels::squaredPeaks(peaks, inputs, channelCount, b, m, kPowerFloor);
        float power = smoothedPower;
        float g = gain;
        for (int i = 0; i < m; ++i) {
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
            } else {
                g = targetGain * oneMinusRelease + g * releaseCoefficient;
            }
            gains[i] = g;
        }
        detectorPeak = peaks[m - 1];
        smoothedPower = power;
        gain = g;
        for (int c = 0; c < channelCount; ++c)
            kernels::applyGain(outputs[c] + b, inputs[c] + b, gains, m);
    }
}
