// Typed numbers: read and written the same under any process locale, with
// a comma read as a point, and bounded whatever the text.
#include "platform/DecimalText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// Runs body under a decimal-comma locale (when the machine has one) and in
// the C locale, restoring the process locale after.
template <typename Body> void underBothLocales(Body body)
{
    // Copied into a string because setlocale returns a pointer to storage that a later setlocale
    // call may overwrite.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    {
        SCOPED_TRACE("C locale");
        std::setlocale(LC_NUMERIC, "C");
        body();
    }
    // A locale the machine lacks makes setlocale return null and leave the current one in force.
    // That counts as a failure, since the decimal-comma half would otherwise go untested
    // unnoticed.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
        SCOPED_TRACE("de_DE.UTF-8");
        body();
    } else {
        ADD_FAILURE() << "no de_DE.UTF-8 locale (tools/install-deps.sh installs locales-all)";
    }
    std::setlocale(LC_NUMERIC, previous.c_str());
}

TEST(DecimalText, ReadsLikePercentFWithACommaAsAPoint)
{
    struct Case
    {
        const char* text;
        bool reads;
        float expected;
    };
    // The case table keeps a pointer into this string, so it has to outlive the loop below.
    const std::string longNumber = "1" + std::string(299, '0');
    const Case cases[] = {
        {"-12.5", true, -12.5f},
        {"-12,37", true, -12.37f},
        {" \t+3.25 dB", true, 3.25f},
        {"1e1", true, 10.0f},
        {"500", true, 500.0f},
        {"1e39", true, HUGE_VALF},
        {"-1e39", true, -HUGE_VALF},
        // Only the first 255 bytes count: 1 and 254 zeros is beyond float.
        {longNumber.c_str(), true, HUGE_VALF},
        {"abc", false, 0.0f},
        {"", false, 0.0f},
        {"+-3", false, 0.0f},
        {"nan", false, 0.0f},
        {nullptr, false, 0.0f},
    };
    underBothLocales([&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text ? std::string(c.text).substr(0, 20) : "null");
            // None of the expected values is 7, so finding it afterwards shows that nothing was
            // stored.
            float value = 7.0f;
            EXPECT_EQ(platform::readDecimal(c.text, value), c.reads);
            EXPECT_EQ(value, c.reads ? c.expected : 7.0f) << "a text that does not read leaves the value";
        }
    });
}

TEST(DecimalText, WritesFixedDecimalsWithAPointAndBounded)
{
    struct Case
    {
        float value;
        int decimals;
        std::size_t capacity;
        const char* expected;
    };
    // Capacity includes the terminator: "-12.4" cut to 4 bytes leaves "-12". A negative number of
    // decimals works like 0, and 2.5 then gives "2", the even neighbour. The largest case needs 39
    // digits, written in full.
    const Case cases[] = {
        {-12.37f, 1, 32, "-12.4"},
        {-12.345f, 1, 32, "-12.3"},
        {1234567.0f, 2, 32, "1234567.00"},
        {-0.04f, 1, 32, "-0.0"},
        {-12.37f, 1, 4, "-12"},
        {HUGE_VALF, 1, 32, "inf"},
        {2.5f, -3, 32, "2"},
        {3.0e38f, 0, 64, "300000000549775575777803994281145270272"},
    };
    underBothLocales([&] {
        for (const Case& c : cases) {
            char text[64];
            std::memset(text, 'x', sizeof text);
            const std::size_t n = platform::writeFixed(c.value, c.decimals, text, c.capacity);
            EXPECT_STREQ(text, c.expected);
            EXPECT_EQ(n, std::strlen(c.expected));
            // The byte just behind the capacity must still hold the fill. With a capacity of 64
            // there is no such byte in the array to look at.
            if (c.capacity < sizeof text) {
                EXPECT_EQ(text[c.capacity], 'x') << "written past the capacity";
            }
        }
    });
    // One byte has room for the terminator alone, so the length is 0 and the text is empty.
    char one[1] = {'x'};
    EXPECT_EQ(platform::writeFixed(1.0f, 1, one, 1), 0u);
    EXPECT_EQ(one[0], 0);
    EXPECT_EQ(platform::writeFixed(1.0f, 1, nullptr, 8), 0u);
}

} // namespace
