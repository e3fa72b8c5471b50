#include "processors/GainMath.h"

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

constexpr float kInvLn10 = std::bit_cast<float>(0x3EDE5BD9u);      // 1 / ln 10
constexpr float kLog10TwoHigh = std::bit_cast<float>(0x3E9A2080u); // log10(2), its leading bits
constexpr float kLog10TwoLow = std::bit_cast<float>(0x355427DBu);  // the rest of log10(2)
constexpr std::uint32_t kFastLow = (127u - 40u) << 23;             // 2^-40
constexpr std::uint32_t kFastHigh = (127u + 8u) << 23;             // 2^8

// For x = 2^k m: the exponent goes in as y, in two parts, and the mantissa
// through logf, taken in [1, 2) for k >= 0 and in [0.5, 1) below.
float composedLog10(float x)
{
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(x);
    const int k = static_cast<int>(bits >> 23) - 127;
    const std::uint32_t below = k < 0 ? 1u : 0u;
    const float m = std::bit_cast<float>((bits & 0x007FFFFFu) | ((0x7Fu - below) << 23));
    const float y = static_cast<float>(k + static_cast<int>(below));
    const float z = y * kLog10TwoLow + kInvLn10 * std::log(m);
    return z + y * kLog10TwoHigh;
}

// Compares the composition with the library on spread samples of every
// binade of the range, both ends and the powers of ten.
bool composedLog10MatchesLibrary()
{
    std::uint32_t state = 0x2545F491u;
    for (std::uint32_t exponent = kFastLow; exponent < kFastHigh; exponent += 1u << 23) {
        for (int j = 0; j < 64; ++j) {
            state = state * 1664525u + 1013904223u;
            const float x = std::bit_cast<float>(exponent | (j == 0 ? 0u : state >> 9));
            if (std::bit_cast<std::uint32_t>(composedLog10(x)) != std::bit_cast<std::uint32_t>(std::log10(x)))
                return false;
        }
    }
    for (float x : {1e-12f, 1e-6f, 1e-3f, 0.1f, 0.5f, 1.0f, 2.0f, 10.0f, 100.0f, 255.99998f})
        if (std::bit_cast<std::uint32_t>(composedLog10(x)) != std::bit_cast<std::uint32_t>(std::log10(x)))
            return false;
    return true;
}

// Decided once at load; false until then, so that a stage built before
// this unit's initialisation takes the library.
std::atomic<bool> fastLog10{false};
const bool fastLog10Checked = (fastLog10.store(composedLog10MatchesLibrary(), std::memory_order_relaxed), true);

} // namespace

float log10Float(float x)
{
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(x);
    if (bits >= kFastLow && bits < kFastHigh && fastLog10.load(std::memory_order_relaxed))
        return composedLog10(x);
    return std::log10(x);
}

bool hasFastLog10()
{
    return fastLog10.load(std::memory_order_relaxed);
}

} // namespace gainMath
