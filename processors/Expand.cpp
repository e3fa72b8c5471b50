/*
 * Lowers the gain while the level is under the threshold and applies that one gain to all
 * channels. Each chunk goes from squared peaks through the detector, the periodic gain computer
 * and the smoother into gains, which are then multiplied onto the same samples, without a delay.
 * The recursion runs on local copies that are loaded from the members at the start of a chunk and
 * stored back after it, so its state carries over between chunks and calls. Threshold and ratio
 * setters rebuild the curve that evaluate reads.
 */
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
    // Needs ratio and curve to be set already, as it forms the curve from them.
    setThreshold(-20.0f);
    delayLength = gainMath::delayLengthFor(sampleRate, 1);
    // Here the delay length only sets how long the gain is held before it may rise.
    holdLength = gainMath::truncateToInt(static_cast<float>(delayLength) * 1.5f);
    reset();
}

Expand::~Expand() = default;

void Expand::setThreshold(float dB)
{
    threshold = dB;
    // The output level for an input of -120 dB: threshold -20 and ratio 2 give -100 * 2 - 20 =
    // -220 dB.
    outputAtFloor = (-120.0f - dB) * ratio + dB;
    if (curve)
        curve->setPoints(-120.0f, dB, outputAtFloor, dB);
    // The exact opposite of the test in evaluate, so a power above the upper bound would have got
    // 0 dB there too. Keep the two in step.
    thresholdBounds = gainMath::findPowerBounds([t = dB](float p) { return !(t > floatMath::log10(p) * 10.0f); });
}

void Expand::setRatio(float r)
{
    ratio = r;
    // The power bounds do not depend on the ratio and stay as they are.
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

// The gain computer for a blended power not surely at or above the
// threshold; out of line so that the sample loop keeps its registers.
float Expand::evaluate(float power)
{
    const float level = floatMath::log10(power) * 10.0f;
    float g = 0.0f;
    // With threshold -20 and ratio 2, a level of -30 maps to -40, a gain of -10 dB. A level equal
    // to the threshold keeps 0 dB.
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
    const float oneMinusAttack = 1.0f - attackCoefficient;
    const float oneMinusRelease = 1.0f - releaseCoefficient;
    // Formed anew on each call from the current blend, ahead of the evaluations that read it.
    oneMinusBlend = 1.0f - peakRmsBlend;
    const float above = thresholdBounds.above;
    const float oneMinusDetector = 1.0f - detectorCoefficient;
    for (int b = 0; b < n; b += kChunk) {
        const int m = std::min(kChunk, n - b);
        k.squaredPeaks(peaks, inputs, channelCount, b, m, kPowerFloor);
        float power = smoothedPower;
        float window = windowPeakPower;
        float since = samplesSinceEvaluation;
        float target = targetGain;
        float g = gain;
        int hold = holdCounter;
        const float detector = detectorCoefficient;
        const float blend = peakRmsBlend;
        const float attack = attackCoefficient;
        const float release = releaseCoefficient;
        const int holdSamples = holdLength;
        float* const out = gains;
        const float* const in = peaks;
        auto detect = [&](float p) {
            power = oneMinusDetector * p + detector * power;
            if (p > window)
                window = p;
        };
        auto smooth = [&]() {
            // The attack coefficient applies as the signal drops under the threshold and the gain
            // falls; the release coefficient applies as the gain recovers.
            if (g > target) {
                g = target * oneMinusAttack + g * attack;
                hold = 0;
            } else if (hold < holdSamples) {
                // The gain rests for holdSamples samples after its last fall, so short rises in
                // level do not open it at once.
                hold += 1;
            } else {
                g = target * oneMinusRelease + g * release;
            }
            return g;
        };
        gainMath::runEvaluationLoop(
            in, out, m, evaluationInterval, since, detect,
            [&]() {
                // Mixes the highest peak since the last evaluation with the smoothed power; the
                // current sample is already in both, as detect runs first.
                const float blended = oneMinusBlend * window + blend * power;
                blendedPower = blended;
                window = kPowerFloor;
                // Powers between the two bounds also go to evaluate, which settles them by the
                // exact comparison.
                if (blended > above) {
                    curveGainDb = 0.0; // surely at or above the threshold: exactly 1
                    target = 1.0f;
                } else {
                    target = evaluate(blended);
                }
            },
            smooth);
        // m is at least 1 here, so the index is valid.
        detectorPeak = in[m - 1];
        smoothedPower = power;
        windowPeakPower = window;
        samplesSinceEvaluation = since;
        targetGain = target;
        gain = g;
        holdCounter = hold;
        // A gain of exactly 1 changes no sample.
        const bool unity = kernels::allOnes(gains, m);
        // Peaks were taken from all channels before this loop writes, so outputs may be the inputs
        // themselves.
        for (int c = 0; c < channelCount; ++c) {
            // At unity, in-place channels need no work. Separate ones are copied with memcpy, so
            // they must not partly overlap.
            if (!unity)
                k.applyGain(outputs[c] + b, inputs[c] + b, gains, m);
            else if (outputs[c] != inputs[c])
                std::memcpy(outputs[c] + b, inputs[c] + b, sizeof(float) * static_cast<std::size_t>(m));
        }
    }
}
