#include "Signals.h"

#include "processors/FloatMath.h"
#include "processors/GainMath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

// The fast exp must give the library's float for every argument; checked
// densely over the range the gain computers reach (dB from -200 to +60) and
// beyond, and at the edges where it hands over to the library.
TEST(GainMath, ExpToFloatIsTheLibrarysFloat)
{
    signals::Random random(99);
    std::size_t mismatches = 0;
    auto check = [&](double x) {
        const float expected = static_cast<float>(std::exp(x));
        const float got = gainMath::expToFloat(x);
        if (!signals::same(got, expected) && mismatches++ < 5)
            ADD_FAILURE() << std::hexfloat << "x = " << x << ": " << got << " vs " << expected;
    };
    for (int i = 0; i < 4000000; ++i)
        check(double(random.uniform()) * 25.0 - 12.0);
    for (int i = 0; i < 1000000; ++i)
        check(double(random.uniform()) * 90.0);
    // Counted in whole steps: a float running sum would drift and make the count depend on rounding.
    for (int i = 0; i <= 260000; ++i)
        check(double(-200.0f + 0.001f * float(i)) * 0.05 * 2.30258509299);
    for (double x : {0.0, -0.0, -87.0, -86.999999, 88.0, 87.99999, -1000.0, 1000.0, double(NAN), double(INFINITY),
                     -double(INFINITY), 1e-300, -1e-300})
        check(x);
    EXPECT_EQ(mismatches, 0u);
}

TEST(GainMath, Conversions)
{
    struct Case
    {
        float ms, sampleRate, expected;
    };
    for (Case c : {Case{0, 44100, 0}, Case{1, 44100, float(std::exp(-1000.0 / 44100.0))},
                   Case{10, 48000, float(std::exp(-1000.0 / 480000.0))}})
        EXPECT_EQ(gainMath::timeToCoefficient(c.ms, c.sampleRate), c.expected) << c.ms;
    EXPECT_EQ(gainMath::dbToLinear(-90.0f), 3.1622778e-5f);
    EXPECT_EQ(gainMath::dbToLinear(0.0f), 1.0f);
    struct Lengths
    {
        float sampleRate;
        int minimum, expected;
    };
    for (Lengths c : {Lengths{44100, 1, 88}, Lengths{48000, 1, 96}, Lengths{96000, 3, 192}, Lengths{100, 1, 1},
                      Lengths{100, 3, 3}, Lengths{NAN, 1, 1}, Lengths{-1, 1, 1}, Lengths{1e12f, 1, 65536}})
        EXPECT_EQ(gainMath::delayLengthFor(c.sampleRate, c.minimum), c.expected) << c.sampleRate;
}

// The power bounds spare the stages the logarithm only where its answer is
// certain: below `below` the level test is false, above `above` true. Checked
// for the tests the stages use, over every float near the change and a
// sweep of the whole range of powers.
TEST(GainMath, PowerBoundsNeverContradictTheLevelTest)
{
    struct LevelTest
    {
        const char* name;
        std::function<bool(float, float)> holds; // (power, threshold)
    };
    const LevelTest tests[] = {
        {"compressor: L > T", [](float p, float t) { return std::log10(p) * 10.0f > t; }},
        {"expander, gate: not T > L", [](float p, float t) { return !(t > std::log10(p) * 10.0f); }},
        {"limiter: double(log10 p) x 10 > ceiling",
         [](float p, float t) { return double(std::log10(p)) * 10.0 > double(t); }},
    };
    for (const LevelTest& test : tests) {
        for (float t : {-66.99f, -60.0f, -20.0f, -6.0f, -0.025f, 0.0f, 3.0f, -120.0f, -1000.0f, 200.0f}) {
            const auto bounds = gainMath::findPowerBounds([&](float p) { return test.holds(p, t); });
            auto check = [&](float p) {
                if (p < bounds.below) {
                    ASSERT_FALSE(test.holds(p, t)) << test.name << ", T " << t << ", p " << p;
                }
                if (p > bounds.above) {
                    ASSERT_TRUE(test.holds(p, t)) << test.name << ", T " << t << ", p " << p;
                }
            };
            const auto lo = std::bit_cast<std::uint32_t>(bounds.below);
            const auto hi = std::bit_cast<std::uint32_t>(bounds.above);
            for (std::uint32_t b = lo > 4096 ? lo - 4096 : 0; b < hi + 4096 && b < 0x7F800000u; ++b)
                check(std::bit_cast<float>(b));
            for (std::uint32_t b = 0; b < 0x7F800000u; b += 4099)
                check(std::bit_cast<float>(b));
        }
    }
}

// log10Float is floatMath::log10 for every float: proved here over the
// whole range of its own path (about 400 million floats, split over the
// cores), and checked at the values that go to floatMath::log10.
TEST(GainMath, Log10FloatIsFloatMathsForEveryFloatOfItsRange)
{
#ifdef __GLIBC__
    EXPECT_TRUE(gainMath::hasFastLog10()) << "the check at load found the C library's logarithms far from exact";
#endif
    constexpr std::uint32_t low = (127u - 40u) << 23, high = (127u + 8u) << 23;
    const unsigned workers = std::max(1u, std::min(16u, std::thread::hardware_concurrency()));
    std::vector<std::uint32_t> firstMismatch(workers, 0);
    std::vector<std::thread> threads;
    for (unsigned w = 0; w < workers; ++w)
        threads.emplace_back([&, w] {
            const std::uint32_t span = (high - low) / workers + 1;
            const std::uint32_t from = low + w * span, to = std::min(high, from + span);
            for (std::uint32_t bits = from; bits < to; ++bits) {
                const float x = std::bit_cast<float>(bits);
                if (std::bit_cast<std::uint32_t>(gainMath::log10Float(x)) !=
                    std::bit_cast<std::uint32_t>(floatMath::log10(x))) {
                    firstMismatch[w] = bits;
                    return;
                }
            }
        });
    for (auto& t : threads)
        t.join();
    for (std::uint32_t bits : firstMismatch)
        EXPECT_EQ(bits, 0u) << std::hexfloat << std::bit_cast<float>(bits);
    for (float x : {0.0f, -0.0f, 1e-40f, 1e-13f, 256.0f, 1e30f, -1.0f, INFINITY, -INFINITY, NAN, 1e-12f, 255.99998f})
        EXPECT_TRUE(signals::same(gainMath::log10Float(x), floatMath::log10(x))) << x;
}
