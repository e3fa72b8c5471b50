#include "processors/Expand.h"
#include "processors/FloatMath.h"

#include "processors/EvaluationLoop.h"
#include "processors/KernelTable.h"
#include "processors/Kernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

using gainMath::kPowerFloor;

Expand::Expand(int channelCount_, float sampleRate_, float attackMs, float releaseMs, int evaluationInterval_,
               float peakRmsBlend_)
    : detector(sampleRate_, attackMs, releaseMs, evaluationInterval_, peakRmsBlend_),
      channelCount(channelCount_ > 0 ? channelCount_ : 0)
{
    curve.reset(new (std::nothrow) Transform(TransformMode::linear));
    threshold = -20.0f;
    ratio = 2.0f;
    setThreshold(-20.0f);
    const int delayLength = gainMath::delayLengthFor(detector.sampleRate, 1);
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
    thresholdBounds = gainMath::findPowerBounds([t = dB](float p) { return !(t > floatMath::log10(p) * 10.0f); });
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
    detector.reset();
    curveGainDb = 0.0;
}

// The gain computer for a blended power not surely at or above the
// threshold; out of line so that the sample loop keeps its registers.
float Expand::evaluate(float power)
{
    const float level = gainMath::log10Float(power) * 10.0f;
    float g = 0.0f;
    if (threshold > level)
        g = curve->map(level) - level;
    curveGainDb = g;
    return gainMath::dbToLinear(g);
}

void Expand::process(float** inputs, float** outputs, int n)
{
    if (n <= 0 || !inputs || !outputs || !isAllocated())
        return;
    const kernels::Table& k = kernels::active();
    const float attack = detector.attackCoefficient;
    const float release = detector.releaseCoefficient;
    const float oneMinusAttack = 1.0f - attack;
    const float oneMinusRelease = 1.0f - release;
    const float above = thresholdBounds.above;
    for (int b = 0; b < n; b += kChunk) {
        const int m = std::min(kChunk, n - b);
        k.squaredPeaks(peaks, inputs, channelCount, b, m, kPowerFloor);
        gainMath::DetectorPass d(detector);
        const int holdSamples = holdLength;
        float* const out = gains;
        const float* const in = peaks;
        auto smooth = [&]() {
            if (d.gain > d.target) {
                d.gain = d.target * oneMinusAttack + d.gain * attack;
                d.hold = 0;
            } else if (d.hold < holdSamples) {
                d.hold += 1;
            } else {
                d.gain = d.target * oneMinusRelease + d.gain * release;
            }
            return d.gain;
        };
        gainMath::runEvaluationLoop(
            in, out, m, detector.evaluationInterval, d.since, [&](float p) { d.detect(p); },
            [&]() {
                const float blended = d.takeBlend();
                if (blended > above) {
                    curveGainDb = 0.0; // surely at or above the threshold: exactly 1
                    d.target = 1.0f;
                } else {
                    d.target = evaluate(blended);
                }
            },
            smooth);
        d.store(detector);
        // A gain of exactly 1 changes no sample.
        const bool unity = kernels::allOnes(gains, m);
        for (int c = 0; c < channelCount; ++c) {
            if (!unity)
                k.applyGain(outputs[c] + b, inputs[c] + b, gains, m);
            else if (outputs[c] != inputs[c])
                std::memcpy(outputs[c] + b, inputs[c] + b, sizeof(float) * static_cast<std::size_t>(m));
        }
    }
}
