#include "Signals.h"

#include "processors/GainMath.h"

#include <gtest/gtest.h>

#include <cmath>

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
    for (float dB = -200.0f; dB <= 60.0f; dB += 0.001f)
        check(double(dB) * 0.05 * 2.30258509299);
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
