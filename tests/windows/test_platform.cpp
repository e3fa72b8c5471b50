// The Win32 platform layer: resources of the module this code is linked
// into, text through the system code pages, the button face colour, the
// message box's hook and the common controls' tool record.
#include <gtest/gtest.h>

#include <windows.h>

#include <shlwapi.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/MessageBox.h"
#include "platform/SystemColor.h"
#include "platform/SystemMessageBox.h"
#include "platform/TextConversion.h"
#include "platform/win32/CommonControls.h"
#include "platform/win32/ModuleInstance.h"
#include "resources/ModuleResources.h"
#include "tests/description/TextConversionCases.h"
#include "tests/resources/ResourceLookupCases.h"

namespace {

TEST(Win32Resources, FoundOnTheModulesOwnInstance)
{
    // Linked into this program, the module is the program itself.
    EXPECT_EQ(platform::win32::moduleInstance(), GetModuleHandleW(nullptr));
    const resources::Resource* r = resources::findResource(resources::kDescriptionId, resources::kDescriptionType);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(resources::sizeofResource(r) % 16, 0u);
    EXPECT_NE(resources::loadResource(r), nullptr);
    // The record stays the same for the same resource.
    EXPECT_EQ(resources::findResource(2001, "binary"), r);

    for (const resourcecases::Lookup& c : resourcecases::kLookups)
        EXPECT_EQ(resources::findResource(c.id, c.type) != nullptr, c.found) << c.id << " " << c.type;
    EXPECT_EQ(resources::findResource(2001, nullptr), nullptr);
    EXPECT_EQ(resources::loadResource(nullptr), nullptr);
    EXPECT_EQ(resources::sizeofResource(nullptr), 0u);

    const resources::Resource* png = resources::findResource(1002, resources::kBitmapType);
    // Each ASSERT here leaves the test at once, so memcmp never reads eight bytes from a null
    // pointer or from a resource that is too short.
    ASSERT_NE(png, nullptr);
    ASSERT_GE(resources::sizeofResource(png), 33u);
    EXPECT_EQ(std::memcmp(resources::loadResource(png), "\x89PNG\r\n\x1a\n", 8), 0);
}

TEST(Win32Text, HostTextIsTheSystemCodePageBoundedAtCharacters)
{
    // The expected bytes below hold for code page 1252 alone, so on any other system code page the
    // test stops here instead of reporting false mismatches.
    ASSERT_EQ(GetACP(), 1252u) << "the cases assume a Western code page";
    // Each case gives the input, the room in the output and the expected text. The room includes
    // the terminating zero: "abcdef" in 4 bytes leaves three letters. "ab" plus the euro sign
    // needs 2 + 1 + 1 = 4 bytes, so with 3 the sign is dropped whole.
    const textcases::Case cases[] = {
        {"dB", 32, "dB"},
        {"\xC2\xB5s", 32, "\xB5s"},      // µs in Windows-1252
        {"ab\xE2\x82\xAC", 4, "ab\x80"}, // € is one byte there
        {"ab\xE2\x82\xAC", 3, "ab"},
        {"abcdef", 4, "abc"},
        {"", 1, ""},
    };
    textcases::expectEach(cases, platform::utf8ToHostText);
    // The buffer starts out filled, so the empty string found afterwards shows that a null input
    // still writes a terminator. With a room of 0 not even that fits, and only the returned length
    // is checked.
    char out[4] = "xyz";
    EXPECT_EQ(platform::utf8ToHostText(nullptr, out, sizeof out), 0u);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(platform::utf8ToHostText("a", out, 0), 0u);
}

TEST(Win32Text, Windows1252ToUtf8AsOnLinux)
{
    textcases::expectEach(textcases::kWindows1252ToUtf8, platform::windows1252ToUtf8);
    // Longer than any field: cut, never overrun.
    const std::string longText(5000, '\xE9');
    // The 5000 characters would need 10000 bytes in UTF-8, two for each. The buffer is larger than
    // the 4000 bytes the function is told of, so big[4000], the first byte beyond them, reveals an
    // overrun. An even length proves that no character was cut in half, and a length below 4000
    // leaves room for the terminator.
    std::vector<char> big(8000, 'z');
    const std::size_t n = platform::windows1252ToUtf8(longText.c_str(), big.data(), 4000);
    EXPECT_EQ(n % 2, 0u);
    EXPECT_LT(n, 4000u);
    EXPECT_EQ(big[4000], 'z');
}

TEST(Win32SystemColor, ButtonFaceIsTheSystemsColour)
{
    // The expected colour is read from the running system, so the test holds under any theme.
    const COLORREF c = GetSysColor(COLOR_BTNFACE);
    const platform::SystemColor face = platform::buttonFaceColor();
    EXPECT_EQ(face.red, GetRValue(c));
    EXPECT_EQ(face.green, GetGValue(c));
    EXPECT_EQ(face.blue, GetBValue(c));
}

// The user pointer must be the vector given when the hook was installed. Building a std::string
// from a null pointer is undefined, so the hook relies on showMessageBox turning null arguments
// into empty strings, which the second call of the test below exercises.
void capture(const char* caption, const char* text, void* user)
{
    static_cast<std::vector<std::pair<std::string, std::string>>*>(user)->emplace_back(caption, text);
}

TEST(Win32MessageBox, HookReceivesWhatWouldBeShown)
{
    std::vector<std::pair<std::string, std::string>> shown;
    platform::setMessageBoxHook(capture, &shown);
    platform::showMessageBox("Load Description", "Resource Not Found");
    platform::showMessageBox(nullptr, nullptr);
    // The hook holds the address of a local vector. It is removed before the first ASSERT, which
    // could return early and leave that address dangling.
    platform::setMessageBoxHook(nullptr, nullptr);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].first, "Load Description");
    EXPECT_EQ(shown[0].second, "Resource Not Found");
    EXPECT_EQ(shown[1].first, "");
}

// The field order matters: the lambda below fills this aggregate by position, with text before
// caption.
struct SystemCall
{
    // Starts as a non-null value, so the later check for a null owner can pass only if the call
    // really delivered null.
    void* owner = reinterpret_cast<void*>(1);
    std::string text, caption;
    unsigned int flags = 0;
    int calls = 0;
};
// The lambda captures nothing, so it records through this object at namespace scope.
SystemCall systemCall;

TEST(Win32MessageBox, TheSystemIsAskedForATaskModalTopMostErrorBoxOfNoWindow)
{
    platform::setSystemMessageBoxCall([](void* owner, const char* text, const char* caption, unsigned int flags) {
        // The old count is read while the braced list is built, before the assignment replaces the
        // whole record, so repeated calls add up. The texts are copied into strings and outlive
        // the call.
        systemCall = {owner, text, caption, flags, systemCall.calls + 1};
        return IDOK;
    });
    // showMessageBox takes the caption first, while the system call takes the text first. The two
    // distinct strings would expose a swap.
    platform::showMessageBox("Velmoran", "Error 21");
    platform::setSystemMessageBoxCall(nullptr);
    ASSERT_EQ(systemCall.calls, 1);
    EXPECT_EQ(systemCall.owner, nullptr);
    EXPECT_EQ(systemCall.caption, "Velmoran");
    EXPECT_EQ(systemCall.text, "Error 21");
    // Task-modal (the host's windows wait for it), above every window, with
    // the error icon and one OK button.
    EXPECT_EQ(systemCall.flags & MB_MODEMASK, static_cast<unsigned>(MB_TASKMODAL));
    EXPECT_NE(systemCall.flags & MB_TOPMOST, 0u);
    EXPECT_EQ(systemCall.flags & MB_ICONMASK, static_cast<unsigned>(MB_ICONERROR));
    // MB_OK is zero and cannot be tested as a bit, so the button field is cut out with its mask
    // and compared as a whole.
    EXPECT_EQ(systemCall.flags & MB_TYPEMASK, static_cast<unsigned>(MB_OK));
}

TEST(Win32CommonControls, ToolRecordSizeFollowsTheLibrarysVersion)
{
    platform::win32::initCommonControls();
    platform::win32::initCommonControls(); // once is enough; twice does no harm
    HMODULE library = GetModuleHandleW(L"comctl32.dll");
    ASSERT_NE(library, nullptr) << "linked in, so loaded";
    auto query =
        reinterpret_cast<DLLGETVERSIONPROC>(reinterpret_cast<void (*)()>(GetProcAddress(library, "DllGetVersion")));
    ASSERT_NE(query, nullptr);
    DLLVERSIONINFO info{};
    // The caller states the structure's size before the call, since DllGetVersion uses it to tell
    // which form of the record it was given.
    info.cbSize = sizeof info;
    ASSERT_EQ(query(&info), S_OK);
    // The version comes from the library loaded in this process: major version 5 expects 64 bytes,
    // 6 expects 72.
    EXPECT_EQ(platform::win32::toolRecordSize(), info.dwMajorVersion < 6 ? 64u : 72u);
}

} // namespace
