// The platform texts the document's strings pass through: host text,
// Windows-1252 tooltips, and the message box.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/MessageBox.h"
#include "platform/TextConversion.h"
#include "tests/description/TextConversionCases.h"

namespace {

// Calls the platform text functions directly and compares what they return or write. Both
// conversions go through expectEach, where the capacity counts bytes including the closing zero:
// "ab€" needs 5 + 1, so 6 holds it and 5 leaves "ab". The message box tests depend on one global
// hook, set in the first and absent in the second.
TEST(TextConversion, Utf8ToHostTextIsBoundedAtCharacterBoundaries)
{
    const textcases::Case cases[] = {
        {"dB", 32, "dB"},
        {"\xC2\xB5s", 32, "\xC2\xB5s"}, // µs stays UTF-8
        {"ab\xC2\xB5", 4, "ab"},        // µ would be cut in half
        {"ab\xE2\x82\xAC", 5, "ab"},    // so would €
        {"ab\xE2\x82\xAC", 6, "ab\xE2\x82\xAC"},
        {"abcdef", 4, "abc"},
        {"", 1, ""},
    };
    textcases::expectEach(cases, platform::utf8ToHostText);
    char out[4] = "xyz";
    EXPECT_EQ(platform::utf8ToHostText(nullptr, out, sizeof out), 0u);
    EXPECT_STREQ(out, "");
    // No room even for the closing zero, so only the returned length is checked.
    EXPECT_EQ(platform::utf8ToHostText("a", out, 0), 0u);
}

TEST(TextConversion, Windows1252ToUtf8)
{
    textcases::expectEach(textcases::kWindows1252ToUtf8, platform::windows1252ToUtf8);
    char out[4] = "xyz";
    EXPECT_EQ(platform::windows1252ToUtf8(nullptr, out, sizeof out), 0u);
    EXPECT_STREQ(out, "");
}

struct Shown
{
    std::vector<std::pair<std::string, std::string>> messages;
};

// A std::string must not be built from a null pointer, so this relies on the hook receiving empty
// strings for null arguments.
void capture(const char* caption, const char* text, void* user)
{
    static_cast<Shown*>(user)->messages.emplace_back(caption, text);
}

TEST(MessageBox, HookCapturesCaptionAndText)
{
    Shown shown;
    platform::setMessageBoxHook(capture, &shown);
    platform::showMessageBox("Velmoran", "Error 21");
    platform::showMessageBox(nullptr, nullptr);
    // Cleared before the ASSERT, which may leave early: the hook refers to a local, and the next
    // test needs none set.
    platform::setMessageBoxHook(nullptr, nullptr);
    ASSERT_EQ(shown.messages.size(), 2u);
    EXPECT_EQ(shown.messages[0].first, "Velmoran");
    EXPECT_EQ(shown.messages[0].second, "Error 21");
    EXPECT_EQ(shown.messages[1].first, "");
}

TEST(MessageBox, WithoutHookWritesToStandardError)
{
    testing::internal::CaptureStderr();
    platform::showMessageBox("Caption", "Text");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Caption: Text\n");
}

} // namespace
