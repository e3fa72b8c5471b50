// Conversions and constants shared by the gain processors.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace gainMath {

// Floor of the detector powers and restart value of the window peak
// (float32 0x358637BD).
inline constexpr float kPowerFloor = 1e-6f;
static_assert(std::bit_cast<std::uint32_t>(kPowerFloor) == 0x358637BDu);

// Ceiling of a squared peak on its way into a level detector: the square of
// 1e18, 360 dB above full scale. A larger sample, which no audio holds but a
// host may hand over, counts as that; its true square could overflow to
// infinity, which the smoothed power would then keep for good.
inline constexpr float kPowerCeiling = 1e36f;

// Longest delay line a stage builds; beyond it the sample rate is not a
// real one and a smaller line keeps the allocation sane.
inline constexpr int kMaxDelayLength = 1 << 16;

// exp(-1000 / (t x sampleRate)): the product in single precision, the rest
// in double precision, stored single. A time of 0 gives 0.
inline float timeToCoefficient(float ms, float sampleRate)
{
    const float product = ms * sampleRate;
    return static_cast<float>(std::exp(-1000.0 / static_cast<double>(product)));
}

// 10^(dB/20) as exp(dB x 0.05 x ln 10), all in double precision.
inline double dbToLinearDouble(double dB)
{
    return std::exp(dB * 0.05 * 2.30258509299);
}

// exp(x) rounded to float: the same float as static_cast<float>(std::exp(x))
// at a fraction of the cost. The double result of a table and a short
// polynomial lies within a few units in its last place of the true value;
// unless that is within 2^12 such units of a float rounding midpoint (about
// one argument in 65000), both round to the same float. Those, and
// arguments outside the range of normal float results, take std::exp.
float expToFloat(double x);

// floatMath::log10(x) (log10 in double, rounded once to float), at less
// cost: the natural logarithm in double over ln 10, rounded to float, which
// is the same float unless both lie near a float rounding midpoint, where
// floatMath::log10 itself answers. Used for normal x in 2^-40 ... 2^8 once
// a check at load has found it equal there (a test proves it for every
// float of that range); elsewhere it is floatMath::log10.
float log10Float(float x);
// True when log10Float takes its own path (the check at load passed).
bool hasFastLog10();

inline float dbToLinear(float dB)
{
    return expToFloat(static_cast<double>(dB) * 0.05 * 2.30258509299);
}

// sampleRate x 0.002 in single precision, truncated toward zero (88 at
// 44100 Hz). Host sample rates that give no usable line (below the
// minimum, NaN, absurdly high) are kept within minimum ... kMaxDelayLength
// so that the delay lines are always addressable.
inline int delayLengthFor(float sampleRate, int minimum)
{
    const float v = sampleRate * 0.002f;
    if (!(v >= static_cast<float>(minimum)))
        return minimum;
    if (v >= static_cast<float>(kMaxDelayLength))
        return kMaxDelayLength;
    return static_cast<int>(v);
}

// Truncation toward zero of a float that may be out of the int range.
inline int truncateToInt(float v)
{
    if (!(v > -2147483648.0f))
        return v != v ? 0 : INT32_MIN;
    if (v >= 2147483648.0f)
        return INT32_MAX;
    return static_cast<int>(v);
}

// The powers around which a level test changes its answer. The stages use
// them to skip the logarithm on evaluations whose answer is certain: for a
// power p < below the test is false, for p > above it is true; in between
// (and for NaN) the stage computes the level exactly.
struct PowerBounds
{
    float below = 0.0f;
    float above = INFINITY;
};

// test must be false for small and true for large non-negative powers; it
// is evaluated about 31 times. The margin of 64 units in the last place
// either side of the change covers any rounding of the library logarithm.
template <typename Test> PowerBounds findPowerBounds(Test test)
{
    constexpr std::uint32_t kInfinityBits = 0x7F800000u;
    constexpr std::uint32_t kMargin = 64;
    std::uint32_t lo = 0, hi = kInfinityBits + 1; // first bit pattern where test holds, if any
    while (lo < hi) {
        const std::uint32_t mid = lo + (hi - lo) / 2;
        if (test(std::bit_cast<float>(mid)))
            hi = mid;
        else
            lo = mid + 1;
    }
    PowerBounds bounds;
    bounds.below = lo >= kMargin ? std::bit_cast<float>(lo - kMargin) : 0.0f;
    bounds.above = lo + kMargin <= kInfinityBits ? std::bit_cast<float>(lo + kMargin) : INFINITY;
    return bounds;
}

} // namespace gainMath
