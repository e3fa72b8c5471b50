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
    : detector(sampleRate_, attackMs, releaseMs, evaluationInterval_, peakRmsBlend_),
      channelCount(channelCount_ > 0 ? channelCount_ : 0), closedGain(gainMath::dbToLinear(-90.0f))
{
    delayLength = gainMath::delayLengthFor(detector.sampleRate, 1);
    delayLines.allocate(channelCount, delayLength - 1);
    gainLine.reset(new (std::nothrow) float[static_cast<std::size_t>(delayLength - 1 + kChunk)]);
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
    detector.setAttack(ms);
}

void Gate::setRelease(float ms)
{
    detector.setRelease(ms);
}

void Gate::setHold(float ms)
{
    holdLength = gainMath::truncateToInt(ms * detector.sampleRate / 1000.0f);
}

void Gate::reset()
{
    detector.reset();
    delayLines.clear();
    // The cleared lines hold +0 samples; with a gain of 1 they leave as +0.
    if (gainLine)
        std::fill_n(gainLine.get(), delayLength - 1 + kChunk, 1.0f);
    state = 2.0f;
}

void Gate::process(float** inputs, float** outputs, float** detectorInputs, int n)
{
    if (n <= 0 || !inputs || !outputs || !detectorInputs || !isAllocated())
        return;
    const kernels::Table& k = kernels::active();
    const float attack = detector.attackCoefficient;
    const float release = detector.releaseCoefficient;
    const float oneMinusAttack = 1.0f - attack;
    const float oneMinusRelease = 1.0f - release;
    for (int b = 0; b < n; b += kChunk) {
        const int m = std::min(kChunk, n - b);
        k.squaredPeaks(peaks, detectorInputs, channelCount, b, m, kPowerFloor);
        gainMath::DetectorPass d(detector);
        // The state is that of the chunk's last sample outside the hold,
        // found from its branch, its target and the gain it left (the hold
        // keeps the gain), so that the loop only notes the two.
        int moved = 0; // 0: every sample held, 1: the last one released, 2: it attacked
        float movedTarget = 0.0f;
        const int holdSamples = holdLength;
        const int history = delayLength - 1;
        float* const gains = gainLine.get() + history;
        float* const out = gains;
        const float* const in = peaks;
        auto smooth = [&]() {
            if (d.gain > d.target) {
                if (d.hold < holdSamples) {
                    d.hold += 1;
                } else {
                    d.gain = d.target * oneMinusRelease + d.gain * release;
                    moved = 1;
                    movedTarget = d.target;
                }
            } else {
                d.gain = d.target * oneMinusAttack + d.gain * attack;
                d.hold = 0;
                moved = 2;
                movedTarget = d.target;
            }
            return d.gain;
        };
        gainMath::runEvaluationLoop(
            in, out, m, detector.evaluationInterval, d.since, [&](float p) { d.detect(p); },
            [&]() {
                const float blended = d.takeBlend();
                // The answer is only open or closed: the level is needed
                // only where the power lies close to the threshold.
                bool closed;
                if (blended > thresholdBounds.above)
                    closed = false;
                else if (blended < thresholdBounds.below)
                    closed = true;
                else
                    closed = threshold > gainMath::log10Float(blended) * 10.0f;
                d.target = closed ? closedGain : 1.0f;
            },
            smooth);
        d.store(detector);
        if (moved == 1)
            state = d.gain - movedTarget > 0.01f ? 1.0f : 0.0f;
        else if (moved == 2)
            state = d.gain - movedTarget < -0.01f ? 1.0f : 2.0f;
        // Output sample i is the input of sample i - history times that
        // sample's gain, which sits at gainLine[i].
        const float* const line = gainLine.get();
        int keeps = -1; // whether +0 comes out as +0, found when first asked
        auto keepsZero = [&]() {
            if (keeps < 0)
                keeps = DelayLines::keepZero(line, history + m) ? 1 : 0;
            return keeps == 1;
        };
        auto delayed = [&](float* o, const float* src, int at, int count) {
            k.applyGain(o + at, src, line + at, count);
        };
        for (int c = 0; c < channelCount; ++c)
            delayLines.run(c, inputs[c] + b, outputs[c] + b, m, delayed, keepsZero);
        // The gains of the last history samples move to the front.
        std::memmove(gainLine.get(), gainLine.get() + m, sizeof(float) * static_cast<std::size_t>(history));
    }
}
