/*
 * Checks a mapping through two points: map goes from x to y, unmap goes back, and setPoints
 * replaces the line. The linear cases include coinciding x values and a slope of zero; the
 * logarithmic ones show that the y ends are kept as their base-10 logarithms.
 */
#include "processors/Transform.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(Transform, LinearLinesOfTheStages)
{
    struct Case
    {
        const char* name;
        float x0, x1, y0, y1;
        float expectedSlope;
        float x, expected;
    };
    // First row: the slope is 10 / 20 = 0.5, so -10 maps to -20 + 0.5 * 10 = -15. Equal x values
    // give slope 1: 10 maps to 5 + (10 - 3) = 12.
    const Case cases[] = {
        {"compressor T -20 R 2", -20, 0, -20, -10, 0.5f, -10, -15},
        {"compressor T -20 R 2 at 0 dB", -20, 0, -20, -10, 0.5f, 0, -10},
        {"expander T -20 R 2", -120, -20, -220, -20, 2.0f, -30, -40},
        {"compressor T 0: equal x", 0, 0, 0, 0, 1.0f, -12.5f, -12.5f},
        {"equal x elsewhere", 3, 3, 5, 9, 1.0f, 10, 12},
        {"soft clipper", 0, 1.49619f, 0, 1, 0.66836435f, 1.49619f, 1.0f},
    };
    for (const Case& c : cases) {
        Transform t(c.x0, c.x1, c.y0, c.y1, TransformMode::linear);
        EXPECT_FLOAT_EQ(t.getSlope(), c.expectedSlope) << c.name;
        EXPECT_FLOAT_EQ(t.map(c.x), c.expected) << c.name;
        EXPECT_FLOAT_EQ(t.unmap(c.expected), c.x) << c.name;
        EXPECT_EQ(t.getX0(), c.x0);
        EXPECT_EQ(t.getX1(), c.x1);
    }
}

TEST(Transform, SetPointsRedefinesTheLine)
{
    Transform t(TransformMode::linear);
    t.setPoints(-20, 0, -20, -15); // T -20, R 4
    EXPECT_FLOAT_EQ(t.map(-8), -17);
    t.setPoints(-40, 0, -40, -20); // T -40, R 2
    EXPECT_FLOAT_EQ(t.map(-8), -24);
}

TEST(Transform, UnguardedCasesFollowTheArithmetic)
{
    // unmap divides by the slope: 1 / 0 is infinite, 0 / 0 is NaN.
    Transform flat(0, 1, 2, 2, TransformMode::linear); // slope 0
    EXPECT_TRUE(std::isinf(flat.unmap(3)));
    EXPECT_TRUE(std::isnan(flat.unmap(2)));

    Transform nanLine(NAN, 1, 0, 1, TransformMode::linear); // NaN difference is not equal to 0
    EXPECT_TRUE(std::isnan(nanLine.getSlope()));
}

TEST(Transform, LogarithmicMode)
{
    // The ends become 0 and 1, so halfway gives 10^0.5.
    Transform t(0, 1, 1, 10, TransformMode::logarithmic);
    EXPECT_FLOAT_EQ(t.map(0.5f), std::sqrt(10.0f));
    EXPECT_FLOAT_EQ(t.map(1), 10);
    EXPECT_FLOAT_EQ(t.unmap(10), 1);
    EXPECT_FLOAT_EQ(t.unmap(1), 0);

    Transform zero(0, 1, 0, 10, TransformMode::logarithmic); // log10(0) is -infinity
    EXPECT_TRUE(std::isinf(zero.getY0()));
    Transform negative(0, 1, -1, 10, TransformMode::logarithmic);
    EXPECT_TRUE(std::isnan(negative.map(0.5f)));
}
