/*
 * Checks the soft clipper on one channel: its curve at chosen inputs, one value at a time through
 * shape and as a block through process, and then how zeros and NaN come through the block.
 */
#include "processors/SoftClip.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(SoftClip, TransferCurve)
{
    struct Case
    {
        float input, expected;
    };
    const Case cases[] = {
        {0.5f, 0.42570978f},     {0.59848f, 0.85141957f * 0.59848f},
        {0.7f, 0.59559572f},     {1.0f, 0.82679862f},
        {1.25f, 0.95908755f},    {1.4623f, 0.99987286f},
        {1.49619f, 0.99872619f}, {10.0f, 0.99872619f},
        {1000.0f, 0.99872619f},  {INFINITY, 0.99872619f},
        {1e-3f, 0.85141957e-3f}, {0.0f, 0.0f},
    };
    // Through the block path (groups of four and a one-sample tail) and shape.
    std::vector<float> in;
    // Case k lands at out[2 * k] and its mirror at out[2 * k + 1].
    for (const Case& c : cases) {
        in.push_back(c.input);
        in.push_back(-c.input);
    }
    // Twelve cases make 24 samples, so this 25th is the one left over.
    in.push_back(0.7f);
    std::vector<float> out(in.size());
    float* i = in.data();
    float* o = out.data();
    SoftClip clip(1);
    clip.process(&i, &o, int(in.size()));
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        EXPECT_NEAR(clip.shape(c.input), c.expected, 2e-7f) << c.input;
        EXPECT_NEAR(out[2 * k], c.expected, 2e-7f) << c.input;
        EXPECT_EQ(out[2 * k + 1], -out[2 * k]) << "odd at " << c.input;
    }
    EXPECT_EQ(out.back(), clip.shape(0.7f));
}

TEST(SoftClip, ZeroAndNanPassUnchanged)
{
    SoftClip clip(1);
    float in[5] = {0.0f, -0.0f, NAN, 0.3f, -0.0f};
    float out[5];
    float* i = in;
    float* o = out;
    clip.process(&i, &o, 5);
    EXPECT_EQ(out[0], 0.0f);
    // 0.0f == -0.0f holds, so only the sign bit tells the zeros apart.
    EXPECT_FALSE(std::signbit(out[0]));
    EXPECT_TRUE(std::signbit(out[1]));
    EXPECT_TRUE(std::isnan(out[2]));
    EXPECT_TRUE(std::signbit(out[4]));
}
