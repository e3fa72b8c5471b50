#include "processors/GainMath.h"
#include "processors/FloatMath.h"

#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>

namespace gainMath {

namespace {

constexpr int kTableBits = 8;
constexpr int kTableSize = 1 << kTableBits;
constexpr double kInvLn2N = 369.32993046757462751; // 256 / ln 2
// ln 2 / 256 in two parts; the first has its low 32 bits clear, so that
// k x kLn2NHigh is exact for the k that occur.
constexpr double kLn2NHigh = 0x1.62e42fefp-9;
constexpr double kLn2NLow = 0x1.473de6af278edp-42;

// 2^(j / 256) for j = 0 ... 255, from the library's exp2, formed on first use.
const std::array<double, kTableSize>& powers()
{
    static const std::array<double, kTableSize> table = [] {
        std::array<double, kTableSize> t{};
        for (int j = 0; j < kTableSize; ++j)
            t[j] = std::exp2(static_cast<double>(j) / kTableSize);
        return t;
    }();
    return table;
}

} // namespace

float expToFloat(double x)
{
    // Results below the normal floats round differently; very large ones overflow.
    if (!(x > -87.0 && x < 88.0))
        return static_cast<float>(std::exp(x));
    // Rounded to the nearest integer, ties to even, as nearbyint does in the
    // default rounding mode: adding and taking away 1.5 x 2^52 leaves no
    // fraction bits (|x x 256 / ln 2| stays far below 2^51), without the
    // library call that saves and restores the floating-point environment.
    constexpr double kShifter = 0x1.8p52;
    const double kd = (x * kInvLn2N + kShifter) - kShifter;
    const int k = static_cast<int>(kd);
    const double r = (x - kd * kLn2NHigh) - kd * kLn2NLow; // |r| <= ln 2 / 512
    // exp(r) - 1 to degree 4, paired so that the terms form side by side:
    // the truncation is below 2^-54 of the result.
    const double r2 = r * r;
    const double p = r + r2 * ((0.5 + r * (1.0 / 6.0)) + r2 * (1.0 / 24.0));
    const double scaled = powers()[static_cast<unsigned>(k) & (kTableSize - 1)];
    // 2^(k / 256 rounded down) directly as a double: the exponent stays within -126 ... 127.
    const double power = std::bit_cast<double>(static_cast<std::uint64_t>((k >> kTableBits) + 1023) << 52);
    const double y = (scaled + scaled * p) * power;
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(y);
    const std::int64_t fromMidpoint = static_cast<std::int64_t>(bits & 0x1FFFFFFFu) - 0x10000000;
    if (fromMidpoint > -(1 << 12) && fromMidpoint < (1 << 12))
        return static_cast<float>(std::exp(x));
    return static_cast<float>(y);
}

namespace {

constexpr double kInvLn10 = 0.43429448190325182765;    // 1 / ln 10
constexpr std::uint32_t kFastLow = (127u - 40u) << 23; // 2^-40
constexpr std::uint32_t kFastHigh = (127u + 8u) << 23; // 2^8

// log(x) / ln 10 lies within a few units in the last place of the double
// log10(x) (both libraries' logarithms are within a unit of the true
// value), so the two round to the same float unless they lie within a few
// such units of a float rounding midpoint; within 2^8 units the float
// comes from floatMath::log10 itself.
float viaNaturalLog(float x)
{
    const double y = std::log(static_cast<double>(x)) * kInvLn10;
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(y);
    const std::int64_t fromMidpoint = static_cast<std::int64_t>(bits & 0x1FFFFFFFu) - 0x10000000;
    if (fromMidpoint > -(1 << 8) && fromMidpoint < (1 << 8))
        return floatMath::log10(x);
    return static_cast<float>(y);
}

// Compares the shortcut with floatMath::log10 on spread samples of every
// binade of the range, both ends and the powers of ten: a C library whose
// logarithms were far less exact would show there.
bool shortcutMatchesLog10()
{
    std::uint32_t state = 0x2545F491u;
    for (std::uint32_t exponent = kFastLow; exponent < kFastHigh; exponent += 1u << 23) {
        for (int j = 0; j < 64; ++j) {
            state = state * 1664525u + 1013904223u;
            const float x = std::bit_cast<float>(exponent | (j == 0 ? 0u : state >> 9));
            if (std::bit_cast<std::uint32_t>(viaNaturalLog(x)) != std::bit_cast<std::uint32_t>(floatMath::log10(x)))
                return false;
        }
    }
    for (float x : {1e-12f, 1e-6f, 1e-3f, 0.1f, 0.5f, 1.0f, 2.0f, 10.0f, 100.0f, 255.99998f})
        if (std::bit_cast<std::uint32_t>(viaNaturalLog(x)) != std::bit_cast<std::uint32_t>(floatMath::log10(x)))
            return false;
    return true;
}

// Decided once at load; false until then, so that a stage built before
// this unit's initialisation takes floatMath::log10.
std::atomic<bool> fastLog10{false};
const bool fastLog10Checked = (fastLog10.store(shortcutMatchesLog10(), std::memory_order_relaxed), true);

} // namespace

float log10Float(float x)
{
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(x);
    if (bits >= kFastLow && bits < kFastHigh && fastLog10.load(std::memory_order_relaxed))
        return viaNaturalLog(x);
    return floatMath::log10(x);
}

bool hasFastLog10()
{
    return fastLog10.load(std::memory_order_relaxed);
}

} // namespace gainMath
