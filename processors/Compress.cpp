#include "processors/Compress.h"
#include "processors/FloatMath.h"

#include "processors/EvaluationLoop.h"
#include "processors/KernelTable.h"
#include "processors/Kernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

using gainMath::kPowerFloor;

Compress::Compress(int channelCount_, float sampleRate_, float attackMs, float releaseMs, int evaluationInterval_,
                   float peakRmsBlend_)
    : detector(sampleRate_, attackMs, releaseMs, evaluationInterval_, peakRmsBlend_),
      channelCount(channelCount_ > 0 ? channelCount_ : 0), releaseAsSet(detector.releaseCoefficient)
{
    const float sampleRate = detector.sampleRate;
    curve.reset(new (std::nothrow) Transform(TransformMode::linear));
    threshold = -20.0f;
    ratio = 2.0f;
    makeUpGain = 1.0f;
    setThreshold(-20.0f);
    delayLength = gainMath::delayLengthFor(sampleRate, 1);
    holdLength = gainMath::truncateToInt(static_cast<float>(delayLength) * 1.5f);
    delayLines.allocate(channelCount, delayLength - 1);
    autoRelease = true;
    // The automatic release can only take these coefficients; the sample rate
    // is fixed, so they are formed once, exactly as the release update reads.
    for (int count = kMinReleaseCount; count <= kMaxReleaseCount; ++count) {
        const float product = static_cast<float>(count) * 10.0f * sampleRate;
        autoReleaseCoefficients[count - kMinReleaseCount] =
            static_cast<float>(std::exp(-1000.0 / static_cast<double>(product)));
    }
    reset();
}

Compress::~Compress() = default;

void Compress::setThreshold(float dB)
{
    threshold = dB;
    gainAtFullScale = (1.0f - 1.0f / ratio) * dB;
    if (curve)
        curve->setPoints(dB, 0.0f, dB, gainAtFullScale);
    // The same comparison as in evaluate, so that skipping evaluate below the bound cannot change
    // the result. The two must be changed together.
    thresholdBounds = gainMath::findPowerBounds([t = dB](float p) { return floatMath::log10(p) * 10.0f > t; });
}

void Compress::setRatio(float r)
{
    ratio = r;
    // The power bounds depend on the threshold alone, so a new ratio leaves them valid.
    gainAtFullScale = (1.0f - 1.0f / r) * threshold;
    if (curve)
        curve->setPoints(threshold, 0.0f, threshold, gainAtFullScale);
}

void Compress::setAttack(float ms)
{
    detector.setAttack(ms);
}

void Compress::setRelease(float ms)
{
    detector.setRelease(ms);
    releaseAsSet = detector.releaseCoefficient;
}

void Compress::setMakeUpGain(float dB)
{
    makeUpGain = gainMath::dbToLinear(dB);
}

void Compress::setAutoRelease(int on)
{
    // Switching off does not bring back an earlier manual release: the last automatic coefficient
    // stays until setRelease is called.
    autoRelease = on != 0;
}

void Compress::reset()
{
    detector.reset();
    // The automatic release's last coefficient is running state too: from
    // rest the release is the one set, as in a fresh build.
    detector.releaseCoefficient = releaseAsSet;
    delayLines.clear();
    overThresholdCount = 0;
    meterMinimum = 1.0f;
}

float Compress::getGainReductionDb()
{
    float m = meterMinimum;
    if (m > detector.gain)
        m = detector.gain;
    meterMinimum = 1.0f;
    return floatMath::log10(m) * 20.0f;
}

// The gain computer for a blended power not surely below the threshold:
// the level, the curve, the conversion. Kept out of line: the sample loop
// stays small and holds its state in registers.
float Compress::evaluate(float power, int& count)
{
    const float level = gainMath::log10Float(power) * 10.0f;
    float g = 0.0f;
    if (level > threshold) {
        count += 1;
        g = level > 0.0f ? gainAtFullScale : curve->map(level) - level;
    }
    return gainMath::dbToLinear(g);
}

template <bool withAutoRelease> void Compress::computeGains(int n)
{
    // Everything the loop touches is local, so that it stays in registers
    // (the stores to gains could otherwise alias the members).
    gainMath::DetectorPass d(detector);
    const float attack = detector.attackCoefficient;
    const float oneMinusAttackLocal = oneMinusAttack;
    const float below = thresholdBounds.below;
    const int holdSamples = holdLength;
    float release = detector.releaseCoefficient;
    float oneMinusReleaseLocal = oneMinusRelease;
    int count = overThresholdCount;
    float* const out = gains;
    const float* const in = peaks;
    auto smooth = [&]() {
        if (d.gain > d.target) {
            d.gain = d.target * oneMinusAttackLocal + d.gain * attack;
            d.hold = 0;
        } else if (d.hold < holdSamples) {
            d.hold += 1;
            if (withAutoRelease && count > 0) {
                // 10 ms of release for each evaluation counted, 50 ms to 10 s.
                release =
                    autoReleaseCoefficients[std::clamp(count, kMinReleaseCount, kMaxReleaseCount) - kMinReleaseCount];
                count = 0;
                oneMinusReleaseLocal = 1.0f - release;
            }
        } else {
            d.gain = d.target * oneMinusReleaseLocal + d.gain * release;
            if (withAutoRelease)
                count = 0;
        }
        return d.gain;
    };
    gainMath::runEvaluationLoop(
        in, out, n, detector.evaluationInterval, d.since, [&](float p) { d.detect(p); },
        [&]() {
            const float blended = d.takeBlend();
            // Surely not above the threshold: 0 dB asked for, exactly 1.
            d.target = blended < below ? 1.0f : evaluate(blended, count);
        },
        smooth);
    d.store(detector);
    detector.releaseCoefficient = release;
    oneMinusRelease = oneMinusReleaseLocal;
    overThresholdCount = count;
}

void Compress::process(float** inputs, float** outputs, int n)
{
    if (n <= 0 || !inputs || !outputs || !isAllocated())
        return;
    const kernels::Table& k = kernels::active();
    oneMinusAttack = 1.0f - detector.attackCoefficient;
    oneMinusRelease = 1.0f - detector.releaseCoefficient;
    for (int b = 0; b < n; b += kChunk) {
        const int m = std::min(kChunk, n - b);
        k.squaredPeaks(peaks, inputs, channelCount, b, m, kPowerFloor);
        if (autoRelease)
            computeGains<true>(m);
        else
            computeGains<false>(m);
        // A gain of exactly 1 with no make-up leaves every sample as it is.
        const bool unity = makeUpGain == 1.0f && kernels::allOnes(gains, m);
        const float scale = makeUpGain;
        int keeps = -1; // whether +0 comes out as +0, found when first asked
        auto keepsZero = [&]() {
            if (keeps < 0)
                keeps = DelayLines::keepZero(gains, m) && DelayLines::keepZero(&scale, 1) ? 1 : 0;
            return keeps == 1;
        };
        auto delayed = [&](float* out, const float* src, int at, int count) {
            if (unity)
                std::memmove(out + at, src, sizeof(float) * static_cast<std::size_t>(count));
            else
                k.applyScaledGain(out + at, src, gains + at, scale, count);
        };
        for (int c = 0; c < channelCount; ++c)
            delayLines.run(c, inputs[c] + b, outputs[c] + b, m, delayed, keepsZero);
    }
}
