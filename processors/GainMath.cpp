#include "processors/GainMath.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

namespace gainMath {

namespace {

constexpr int kTableBits = 6;
constexpr int kTableSize = 1 << kTableBits;
constexpr double kInvLn2N = 92.332482616893656877; // 64 / ln 2
// ln 2 / 64 in two parts; the first has its low 32 bits clear, so that
// k x kLn2NHigh is exact for the k that occur.
constexpr double kLn2NHigh = 0x1.62e42fefp-7;
constexpr double kLn2NLow = 0x1.473de6af278edp-40;

// 2^(j / 64) for j = 0 ... 63, from the library's exp2, formed on first use.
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
    // fraction bits (|x x 64 / ln 2| stays far below 2^51), without the
    // library call that saves and restores the floating-point environment.
    constexpr double kShifter = 0x1.8p52;
    const double kd = (x * kInvLn2N + kShifter) - kShifter;
    const int k = static_cast<int>(kd);
    const double r = (x - kd * kLn2NHigh) - kd * kLn2NLow; // |r| <= ln 2 / 128
    // exp(r) - 1 to degree 6: the truncation is below 2^-60 of the result.
    const double p = r * (1.0 + r * (0.5 + r * (1.0 / 6.0 + r * (1.0 / 24.0 + r * (1.0 / 120.0 + r * (1.0 / 720.0))))));
    const double scaled = powers()[static_cast<unsigned>(k) & (kTableSize - 1)];
    // 2^(k / 64 rounded down) directly as a double: the exponent stays within -126 ... 127.
    const double power = std::bit_cast<double>(static_cast<std::uint64_t>((k >> kTableBits) + 1023) << 52);
    const double y = (scaled + scaled * p) * power;
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(y);
    const std::int64_t fromMidpoint = static_cast<std::int64_t>(bits & 0x1FFFFFFFu) - 0x10000000;
    if (fromMidpoint > -(1 << 12) && fromMidpoint < (1 << 12))
        return static_cast<float>(std::exp(x));
    return static_cast<float>(y);
}

} // namespace gainMath
