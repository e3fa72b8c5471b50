/*
 * Silences a multichannel signal while a separate detector signal stays below a threshold. For
 * each chunk, process reduces the detector channels to one squared peak per sample, feeds a
 * running mean and a window peak, and has the evaluation turn their blend into an open or closed
 * target. One gain glides toward that target and multiplies every channel on its way into the
 * delay line. Levels, gain, hold count and state carry over between chunks and calls in members,
 * which reset returns to an open gate.
 */
#include "processors/Gate.h"
#include "processors/FloatMath.h"

#include "processors/EvaluationLoop.h"
#include "processors/KernelTable.h"
#include "processors/Kernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

using gainMath::kPowerFloor;

Gate::Gate(int channelCount_, float sampleRate_, float attackMs, float releaseMs, int evaluationInterval_,
           float peakRmsBlend_)
    : sampleRate(sampleRate_), channelCount(channelCount_ > 0 ? channelCount_ : 0),
      closedGain(gainMath::dbToLinear(-90.0f))
{
    attackCoefficient = gainMath::timeToCoefficient(attackMs, sampleRate);
    releaseCoefficient = gainMath::timeToCoefficient(releaseMs, sampleRate);
    detectorCoefficient = gainMath::timeToCoefficient(0.8f, sampleRate);
    evaluationInterval = evaluationInterval_;
    peakRmsBlend = peakRmsBlend_;
    delayLength = gainMath::delayLengthFor(sampleRate, 1);
    // One sample less than the computed length: at 44100 Hz, 88 gives a delay of 87, and the
    // minimum of 1 gives none. The lines must exist before reset clears them.
    delayLines.allocate(channelCount, delayLength - 1, kChunk);
    setThreshold(-60.0f);
    reset();
}

Gate::~Gate() = default;

void Gate::setThreshold(float dB)
{
    threshold = dB;
    // True means open, so a level exactly at the threshold opens the gate. A power of 0 has a
    // level of minus infinity and tests false, as the search requires.
    thresholdBounds = gainMath::findPowerBounds([t = dB](float p) { return !(t > floatMath::log10(p) * 10.0f); });
}

void Gate::setAttack(float ms)
{
    attackCoefficient = gainMath::timeToCoefficient(ms, sampleRate);
}

void Gate::setRelease(float ms)
{
    releaseCoefficient = gainMath::timeToCoefficient(ms, sampleRate);
}

void Gate::setHold(float ms)
{
    // 50 ms at 44100 Hz gives 2205 samples. Zero or a negative time lets the release start at
    // once.
    holdLength = gainMath::truncateToInt(ms * sampleRate / 1000.0f);
}

void Gate::reset()
{
    gain = 1.0f;
    targetGain = 1.0f;
    windowPeakPower = kPowerFloor;
    smoothedPower = kPowerFloor;
    samplesSinceEvaluation = 0.0f;
    delayLines.clear();
    holdCounter = 0;
    state = 2.0f;
}

void Gate::process(float** inputs, float** outputs, float** detectorInputs, int n)
{
    if (n <= 0 || !inputs || !outputs || !detectorInputs || !isAllocated())
        return;
    const kernels::Table& k = kernels::active();
    const float oneMinusAttack = 1.0f - attackCoefficient;
    const float oneMinusRelease = 1.0f - releaseCoefficient;
    const float oneMinusBlend = 1.0f - peakRmsBlend;
    const float oneMinusDetector = 1.0f - detectorCoefficient;
    for (int b = 0; b < n; b += kChunk) {
        const int m = std::min(kChunk, n - b);
        k.squaredPeaks(peaks, detectorInputs, channelCount, b, m, kPowerFloor);
        float power = smoothedPower;
        float window = windowPeakPower;
        float since = samplesSinceEvaluation;
        float target = targetGain;
        float g = gain;
        float s = state;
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
        // The hold counts samples with the gain above the target, leaving gain and state as they
        // were. Once spent, the counter stays at its limit so the release continues; a sample with
        // the gain at or below the target clears it.
        auto smooth = [&]() {
            if (g > target) {
                if (hold < holdSamples) {
                    hold += 1;
                } else {
                    g = target * oneMinusRelease + g * release;
                    s = g - target > 0.01f ? 1.0f : 0.0f;
                }
            } else {
                g = target * oneMinusAttack + g * attack;
                hold = 0;
                s = g - target < -0.01f ? 1.0f : 2.0f;
            }
            return g;
        };
        gainMath::runEvaluationLoop(
            in, out, m, evaluationInterval, since, detect,
            [&]() {
                const float blended = oneMinusBlend * window + blend * power;
                // The peak restarts for the next window, while the mean runs on across
                // evaluations.
                window = kPowerFloor;
                blendedPower = blended;
                // The answer is only open or closed: the level is needed
                // only where the power lies close to the threshold.
                bool closed;
                if (blended > thresholdBounds.above)
                    closed = false;
                else if (blended < thresholdBounds.below)
                    closed = true;
                else
                    closed = threshold > floatMath::log10(blended) * 10.0f;
                target = closed ? closedGain : 1.0f;
            },
            smooth);
        detectorPeak = in[m - 1];
        smoothedPower = power;
        windowPeakPower = window;
        samplesSinceEvaluation = since;
        targetGain = target;
        gain = g;
        state = s;
        holdCounter = hold;
        for (int c = 0; c < channelCount; ++c) {
            const float* in = inputs[c] + b;
            float* out = outputs[c] + b;
            // The offset moves input, output and gains together, so each sample enters the ring
            // multiplied by its own gain.
            delayLines.forChunk(c, m, [&](float* ringIn, const float* ringOut, int offset, int count) {
                k.applyGainAndDelay(ringIn, ringOut, in + offset, out + offset, gains + offset, count);
            });
        }
        delayLines.advance(m);
    }
}
