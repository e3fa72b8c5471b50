// The scale policy alone: which source wins, and which scale a factor names.
#include <gtest/gtest.h>

#include <limits>

#include "editor/EditorScale.h"

namespace {

TEST(EditorScale, AFactorNamesTheLargestScaleNotAboveIt)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct
    {
        double factor;
        double scale;
    } cases[] = {
        {1.0, 1.0},  {1.25, 1.0}, {1.49, 1.0}, {1.5, 1.5},  {1.99, 1.5}, {2.0, 2.0}, {3.0, 2.0},  {4.0, 2.0},
        {4.01, 0.0}, {0.99, 0.0}, {0.0, 0.0},  {-2.0, 0.0}, {nan, 0.0},  {inf, 0.0}, {-inf, 0.0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(editorScale::supported(c.factor), c.scale) << c.factor;
}

TEST(EditorScale, TheFirstSourceThatNamesAScaleWins)
{
    const struct
    {
        double host; // already a supported scale, 0 for none
        const char* variable;
        double desktop;
        double scale;
    } cases[] = {
        {0.0, nullptr, 0.0, 1.0},  // nothing names one
        {0.0, nullptr, 2.0, 2.0},  // Xft.dpi 192
        {0.0, nullptr, 1.5, 1.5},  // Xft.dpi 144
        {0.0, nullptr, 1.25, 1.0}, // Xft.dpi 120: the next lower scale
        {0.0, nullptr, 6.0, 2.0},  // a desktop beyond 4 still names the largest
        {0.0, nullptr, 0.75, 1.0}, // Xft.dpi 72
        {0.0, nullptr, -1.0, 1.0}, //
        {0.0, "1.5", 2.0, 1.5},    // the variable before the desktop
        {0.0, "1,5", 0.0, 1.5},    // a decimal comma too
        {0.0, "1", 2.0, 1.0},      // 1 is a choice, not a gap
        {0.0, "1.7", 2.0, 1.5},    //
        {0.0, "big", 1.5, 1.5},    // a variable that names none: the desktop
        {0.0, "7", 0.0, 1.0},      // beyond 4
        {0.0, "7", 2.0, 2.0},      // ... and the desktop after it
        {0.0, "", 2.0, 2.0},       // empty
        {0.0, "0.5", 1.5, 1.5},    // below 1
        {2.0, "1.5", 1.5, 2.0},    // the host before everything
        {1.0, "2", 2.0, 1.0},      // ... also when it asks for 1
        {1.5, nullptr, 0.0, 1.5},  //
    };
    for (const auto& c : cases)
        EXPECT_EQ(editorScale::choose(c.host, c.variable, c.desktop), c.scale)
            << c.host << " / " << (c.variable ? c.variable : "unset") << " / " << c.desktop;
}

} // namespace
