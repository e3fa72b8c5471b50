// The text conversion cases both platforms share: what a conversion into a
// bounded field must give, and the check of it, for the Linux tests and the
// Windows tests alike.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <span>

namespace textcases {

struct Case
{
    const char* text;
    std::size_t capacity;
    const char* expected;
};

// Windows-1252 (the document's tooltips) to UTF-8: the same everywhere.
inline constexpr Case kWindows1252ToUtf8[] = {
    {"caf\xE9", 64, "caf\xC3\xA9"},
    {"\x80 5", 64, "\xE2\x82\xAC 5"}, // the euro sign lives at 0x80
    {"a\x81z", 64, "a\xEF\xBF\xBDz"}, // undefined in Windows-1252
    {"\x8D\x8F\x90\x9D", 64, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"line\nbreak", 64, "line\nbreak"},
    {"\xE9\xE9\xE9", 6, "\xC3\xA9\xC3\xA9"}, // only whole characters fit
    {"\xE9", 2, ""},
    {"", 8, ""},
};

// Each case through convert (text, out, capacity → length written): the
// expected text, its length, and nothing written past the capacity.
template <typename Convert> void expectEach(std::span<const Case> cases, Convert convert)
{
    for (const Case& c : cases) {
        char out[80];
        std::memset(out, 'z', sizeof out);
        const std::size_t n = convert(c.text, out, c.capacity);
        EXPECT_STREQ(out, c.expected) << c.text;
        EXPECT_EQ(n, std::strlen(c.expected)) << c.text;
        EXPECT_EQ(out[c.capacity], 'z') << c.text << ": wrote past the capacity";
    }
}

} // namespace textcases
