// The desktop's Xft.dpi read from resource text as X servers hold it.
#include "toolkit/x11/XResources.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using toolkit::x11::findXftDpi;

double dpiOf(const std::string& text)
{
    return findXftDpi(text.data(), text.size());
}

TEST(XResources, FindsXftDpiAmongTheEntries)
{
    struct Case
    {
        const char* text;
        double dpi;
    };
    const Case cases[] = {
        {"Xft.dpi:\t192\n", 192},
        {"Xft.antialias:\t1\nXft.dpi:\t144\nXft.hinting:\t1\n", 144},
        {"Xft.dpi:\t96", 96}, // no line end at the end
        {"  Xft.dpi :  120.5\n", 120.5},
        {"Xft.dpi:\t96\nXft.dpi:\t192\n", 192}, // the last one, as the database keeps it
        {"Xft.dpi:\t192 # from the session\n", 192},
        {"Xft.dpix:\t192\n", 0},
        {"xft.dpi:\t192\n", 0}, // names are case-sensitive
        {"*dpi:\t192\n", 0},
        {"Xcursor.size:\t48\n", 0},
        {"Xft.dpi\t192\n", 0},
        {"Xft.dpi:\n", 0},
        {"Xft.dpi:\tlarge\n", 0},
        {"Xft.dpi:\t-96\n", 0},
        {"Xft.dpi:\t0\n", 0},
        {"Xft.dpi:\t1e400\n", 0},
        {"Xft.dpi:\t192\nXft.dpi:\tnan\n", 0},
        {"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dpiOf(c.text), c.dpi) << c.text;
}

TEST(XResources, ReadsNoFurtherThanItIsGiven)
{
    const std::string text = "Xft.dpi:\t192\n";
    EXPECT_EQ(findXftDpi(text.data(), 10), 1); // "Xft.dpi:\t1"
    EXPECT_EQ(findXftDpi(text.data(), 7), 0);
    EXPECT_EQ(findXftDpi(nullptr, 100), 0);
    const std::string withNul("Xft.dpi:\t96\0Xft.dpi:\t192\n", 25);
    EXPECT_EQ(findXftDpi(withNul.data(), withNul.size()), 96);
    // A long line, and a value longer than any number.
    std::string long1(100000, 'x');
    long1 += "\nXft.dpi:\t" + std::string(5000, '1') + "\n";
    EXPECT_EQ(findXftDpi(long1.data(), long1.size()), 0) << "a number beyond float is no dpi";
    std::string long2 = std::string(100000, 'x') + "\nXft.dpi:\t144\n";
    EXPECT_EQ(findXftDpi(long2.data(), long2.size()), 144);
}

} // namespace
