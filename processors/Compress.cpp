/*
 * Turns the level of the loudest channel into a gain for each sample and applies it to the delayed
 * audio of every channel. For each chunk, process fills peaks, computeGains turns them into gains,
 * and the delay lines then pass the audio through with those gains. Detector, gain and hold state
 * returns to the members after each chunk, so a chunk border does not disturb the recursion.
 * computeGains relies on the one-minus values that process forms beforehand, so a coefficient
 * changed by a setter takes effect at the next process call.
 */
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
    : sampleRate(sampleRate_), channelCount(channelCount_ > 0 ? channelCount_ : 0)
{
    attackCoefficient = gainMath::timeToCoefficient(attackMs, sampleRate);
    releaseCoefficient = gainMath::timeToCoefficient(releaseMs, sampleRate);
    detectorCoefficient = gainMath::timeToCoefficient(0.8f, sampleRate);
    evaluationInterval = evaluationInterval_;
    peakRmsBlend = peakRmsBlend_;
    // Allocation failure leaves curve null instead of throwing; the setters then skip it and
    // isAllocated keeps process from running.
    curve.reset(new (std::nothrow) Transform(TransformMode::linear));
    threshold = -20.0f;
    ratio = 2.0f;
    makeUpGain = 1.0f;
    // Comes after ratio and curve are set, since it uses both: -20 dB at ratio 2 gives a
    // full-scale gain of -10 dB.
    setThreshold(-20.0f);
    delayLength = gainMath::delayLengthFor(sampleRate, 1);
    // The fraction is dropped: a delay length of 49 holds the gain for 73 samples.
    holdLength = gainMath::truncateToInt(static_cast<float>(delayLength) * 1.5f);
    delayLines.allocate(channelCount, delayLength - 1, kChunk);
    autoRelease = true;
    // The automatic release can only take these coefficients; the sample rate
    // is fixed, so they are formed once, exactly as the release update reads.
    for (int count = kMinReleaseCount; count <= kMaxReleaseCount; ++count) {
        // Each count stands for 10 ms of time constant. At 48000 Hz a count of 5 gives the product
        // 2400000, so the coefficient is exp(-1/2400): 2400 samples, or 50 ms.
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
    attackCoefficient = gainMath::timeToCoefficient(ms, sampleRate);
}

void Compress::setRelease(float ms)
{
    // With automatic release on, this value lasts only until computeGains next picks one from its
    // table.
    releaseCoefficient = gainMath::timeToCoefficient(ms, sampleRate);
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
    gain = 1.0f;
    targetGain = 1.0f;
    windowPeakPower = kPowerFloor;
    smoothedPower = kPowerFloor;
    // Starting from 0, the first evaluation waits a full interval: with an interval of 32 it falls
    // on sample 32, then 64. Until then the gain stays at 1.
    samplesSinceEvaluation = 0.0f;
    delayLines.clear();
    holdCounter = 0;
    overThresholdCount = 0;
    meterMinimum = 1.0f;
}

float Compress::getGainReductionDb()
{
    // Starting from at most 1 makes a gain above 1 read as 0 dB; a gain of 0.5 reads about -6 dB.
    float m = meterMinimum;
    if (m > gain)
        m = gain;
    meterMinimum = 1.0f;
    return floatMath::log10(m) * 20.0f;
}

// The gain computer for a blended power not surely below the threshold:
// the level, the curve, the conversion. Kept out of line: the sample loop
// stays small and holds its state in registers.
float Compress::evaluate(float power, int& count)
{
    const float level = floatMath::log10(power) * 10.0f;
    float g = 0.0f;
    if (level > threshold) {
        count += 1;
        // The curve gives an output level, so subtracting the input level leaves the gain. With
        // threshold -20 and ratio 2, a level of -10 maps to -15, a gain of -5 dB. Above 0 dB the
        // gain stays at its full-scale value.
        g = level > 0.0f ? gainAtFullScale : curve->map(level) - level;
    }
    return gainMath::dbToLinear(g);
}

template <bool withAutoRelease> void Compress::computeGains(int n)
{
    // Everything the loop touches is local, so that it stays in registers
    // (the stores to gains could otherwise alias the members).
    const float detector = detectorCoefficient;
    const float oneMinusDetector = 1.0f - detector;
    const float blend = peakRmsBlend;
    const float oneMinusBlendLocal = oneMinusBlend;
    const float attack = attackCoefficient;
    const float oneMinusAttackLocal = oneMinusAttack;
    const float below = thresholdBounds.below;
    const int holdSamples = holdLength;
    float release = releaseCoefficient;
    float oneMinusReleaseLocal = oneMinusRelease;
    float power = smoothedPower;
    float window = windowPeakPower;
    float since = samplesSinceEvaluation;
    float target = targetGain;
    float g = gain;
    int hold = holdCounter;
    int count = overThresholdCount;
    float* const out = gains;
    const float* const in = peaks;
    auto detect = [&](float p) {
        power = oneMinusDetector * p + detector * power;
        if (p > window)
            window = p;
    };
    auto smooth = [&]() {
        if (g > target) {
            // One-pole step towards the target: from 1 to a target of 0.5 with coefficient 0.9,
            // the next gain is 0.95.
            g = target * oneMinusAttackLocal + g * attack;
            // A falling gain restarts the hold, so the release begins only after holdSamples
            // samples without a fall.
            hold = 0;
        } else if (hold < holdSamples) {
            // The gain stands still here. Evaluations counted during the attack are turned into a
            // release time on the first hold sample: 20 give 200 ms, while 3 are raised to 5 and
            // give 50 ms.
            hold += 1;
            if (withAutoRelease && count > 0) {
                // 10 ms of release for each evaluation counted, 50 ms to 10 s.
                release =
                    autoReleaseCoefficients[std::clamp(count, kMinReleaseCount, kMaxReleaseCount) - kMinReleaseCount];
                count = 0;
                oneMinusReleaseLocal = 1.0f - release;
            }
        } else {
            // hold keeps its full value, so the release goes on until the gain has to fall again.
            g = target * oneMinusReleaseLocal + g * release;
            if (withAutoRelease)
                count = 0;
        }
        return g;
    };
    gainMath::runEvaluationLoop(
        in, out, n, evaluationInterval, since, detect,
        [&]() {
            // A blend of 0 uses the window peak alone, 1 the smoothed power alone; at 0.5, a peak
            // of 1 and a power of 0.2 give 0.6.
            const float blended = oneMinusBlendLocal * window + blend * power;
            blendedPower = blended;
            // Each peak counts in one window only; the smoothed power carries on across windows.
            window = kPowerFloor;
            // Surely not above the threshold: 0 dB asked for, exactly 1.
            target = blended < below ? 1.0f : evaluate(blended, count);
        },
        smooth);
    // Coefficient and complement are stored as a pair, because the next chunk of the same process
    // call reads both.
    releaseCoefficient = release;
    oneMinusRelease = oneMinusReleaseLocal;
    // Needs n of at least 1, which process ensures.
    detectorPeak = in[n - 1];
    smoothedPower = power;
    windowPeakPower = window;
    samplesSinceEvaluation = since;
    targetGain = target;
    gain = g;
    holdCounter = hold;
    overThresholdCount = count;
}

void Compress::process(float** inputs, float** outputs, int n)
{
    if (n <= 0 || !inputs || !outputs || !isAllocated())
        return;
    const kernels::Table& k = kernels::active();
    oneMinusAttack = 1.0f - attackCoefficient;
    oneMinusRelease = 1.0f - releaseCoefficient;
    oneMinusBlend = 1.0f - peakRmsBlend;
    for (int b = 0; b < n; b += kChunk) {
        const int m = std::min(kChunk, n - b);
        // Reads the chunk from all channels before any output is written, which in-place
        // processing depends on.
        k.squaredPeaks(peaks, inputs, channelCount, b, m, kPowerFloor);
        if (autoRelease)
            computeGains<true>(m);
        else
            computeGains<false>(m);
        // A gain of exactly 1 with no make-up leaves every sample as it is.
        const bool unity = makeUpGain == 1.0f && kernels::allOnes(gains, m);
        // Both kernels run through the delay line, so switching between them from chunk to chunk
        // keeps the latency constant.
        for (int c = 0; c < channelCount; ++c) {
            const float* in = inputs[c] + b;
            float* out = outputs[c] + b;
            delayLines.forChunk(c, m, [&](float* ringIn, const float* ringOut, int offset, int count) {
                if (unity)
                    k.delay(ringIn, ringOut, in + offset, out + offset, count);
                else
                    k.delayAndApplyGain(ringIn, ringOut, in + offset, out + offset, gains + offset, makeUpGain, count);
            });
        }
        // Once per chunk, after the last channel: the channels share one position.
        delayLines.advance(m);
    }
}
