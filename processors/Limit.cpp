#include "processors/Limit.h"
#include "processors/FloatMath.h"

#include "processors/KernelTable.h"
#include "processors/Kernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

using gainMath::kPowerFloor;

namespace {

// The level of a squared peak as the limiter forms it: log10 in single
// precision, times 10 in double precision.
double peakLevel(float power)
{
    return static_cast<double>(gainMath::log10Float(power)) * 10.0;
}

// Below this the single-precision sample count still counts every sample.
constexpr float kCountLimit = 16777216.0f - 2 * Limit::kChunk;

} // namespace

Limit::Limit(int channelCount_, float sampleRate_, float releaseMs)
    : sampleRate(sampleRate_), channelCount(channelCount_ > 0 ? channelCount_ : 0)
{
    releaseCoefficient = gainMath::timeToCoefficient(releaseMs, sampleRate);
    ceilingDb = 0.0f;
    ceilingLinear = 1.0f;
    ceilingBounds = gainMath::findPowerBounds([](float p) { return peakLevel(p) > 0.0; });
    // Below 1500 Hz the line would be too short for a ramp; such rates are
    // not real ones, the minimum only keeps the arithmetic finite.
    delayLength = gainMath::delayLengthFor(sampleRate, 3);
    holdLength = delayLength;
    rampStep = 1.0 / static_cast<double>(delayLength - 2);
    delayLines.allocate(channelCount, delayLength - 1);
    reset();
}

Limit::~Limit() = default;

void Limit::setCeiling(float dB)
{
    ceilingDb = dB;
    ceilingLinear = gainMath::dbToLinear(dB);
    const double ceiling = static_cast<double>(dB);
    ceilingBounds = gainMath::findPowerBounds([ceiling](float p) { return peakLevel(p) > ceiling; });
}

void Limit::setRelease(float ms)
{
    releaseCoefficient = gainMath::timeToCoefficient(ms, sampleRate);
}

void Limit::reset()
{
    heldPeakPower = kPowerFloor;
    gain = 1.0;
    targetGain = 1.0;
    rampStartGain = 1.0;
    samplesSincePeak = 0.0f;
    delayLines.clear();
    holdCounter = 0;
    limitFlag = 0;
}

int Limit::takeLimitFlag()
{
    const int flag = limitFlag;
    limitFlag = 0;
    return flag;
}

void Limit::process(float** inputs, float** outputs, int n)
{
    if (n <= 0 || !inputs || !outputs || !isAllocated())
        return;
    const kernels::Table& k = kernels::active();
    const double release = static_cast<double>(releaseCoefficient);
    const double oneMinusRelease = static_cast<double>(1.0f - releaseCoefficient);
    const float delayPoint = static_cast<float>(delayLength);
    const double ceiling = static_cast<double>(ceilingDb);
    for (int b = 0; b < n; b += kChunk) {
        const int m = std::min(kChunk, n - b);
        k.squaredPeaks(peaks, inputs, channelCount, b, m, kPowerFloor);
        float held = heldPeakPower;
        float since = samplesSincePeak;
        double target = targetGain;
        double g = gain;
        double rampStart = rampStartGain;
        int hold = holdCounter;
        int flag = limitFlag;
        // Locals only in the loop: the stores to gains could alias members.
        const float surelyBelow = ceilingBounds.below;
        const int holdSamples = holdLength;
        const double step = rampStep;
        double* const out = gains;
        const float* const in = peaks;
        for (int i = 0; i < m; ++i) {
            const float p = in[i];
            if (p > held) {
                held = p;
                if (p < surelyBelow) {
                    target = 1.0; // surely at or below the ceiling: exp(0)
                } else {
                    const double level = peakLevel(p);
                    float gDb = 0.0f;
                    if (level > ceiling) {
                        flag = 1;
                        gDb = static_cast<float>(-(level - ceiling));
                    }
                    // exp(0) is exactly 1: a peak at or below the ceiling needs no exp.
                    target = gDb == 0.0f ? 1.0 : gainMath::dbToLinearDouble(static_cast<double>(gDb));
                }
                since = 0.0f;
            } else if (since >= delayPoint && (hold >= holdSamples || hold == 0)) {
                since = 0.0f;
                held = kPowerFloor;
            }
            since += 1.0f;
            const double d = std::fabs(g - target);
            if (g > target && d > 1e-11) {
                g = g - (rampStart - target) * step;
                if (target > g)
                    g = target;
                hold = 0;
            } else if (d > 1e-11) {
                if (hold < holdSamples) {
                    hold += 1;
                } else {
                    g = oneMinusRelease * target + release * g;
                    rampStart = g;
                }
            } else if (since < kCountLimit) {
                // The gain rests on its target: nothing changes until a new
                // peak or the clearing of the held one, so the samples up to
                // there are found at once and filled (the count stays exact
                // below 2^24).
                out[i] = g;
                int run = m - i - 1;
                if (hold >= holdSamples || hold == 0)
                    run = since < delayPoint ? std::min(run, static_cast<int>(delayPoint - since)) : 0;
                run = k.firstAbove(in + i + 1, run, held);
                std::fill_n(out + i + 1, run, g);
                since += static_cast<float>(run);
                i += run;
                continue;
            }
            out[i] = g;
        }
        limitFlag = flag;
        detectorPeak = in[m - 1];
        heldPeakPower = held;
        samplesSincePeak = since;
        targetGain = target;
        gain = g;
        rampStartGain = rampStart;
        holdCounter = hold;
        // A gain of exactly 1 changes no sample: only the clip remains.
        const bool unity = kernels::allOnes(gains, m);
        const float ceilingNow = ceilingLinear;
        int keeps = -1; // whether +0 comes out as +0, found when first asked
        auto keepsZero = [&]() {
            if (keeps < 0)
                keeps = DelayLines::keepZero(gains, m) ? 1 : 0;
            return keeps == 1;
        };
        auto delayed = [&](float* o, const float* src, int at, int count) {
            if (unity)
                k.clip(o + at, src, ceilingNow, count);
            else
                k.applyGainAndClip(o + at, src, gains + at, ceilingNow, count);
        };
        for (int c = 0; c < channelCount; ++c)
            delayLines.run(c, inputs[c] + b, outputs[c] + b, m, delayed, keepsZero);
    }
}
