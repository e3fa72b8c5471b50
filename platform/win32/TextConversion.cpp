// Text conversions through the system's code pages: host texts are ANSI
// (the system code page), the document's texts Windows-1252.
#include "platform/TextConversion.h"

#include <windows.h>

#include <array>
#include <cstring>

namespace platform {

namespace {

// Texts longer than this are cut; no field they go to is as long.
constexpr int kMaxWide = 1024;

bool isHighSurrogate(wchar_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

// Writes the longest prefix of wide[0, count) that fits room bytes in code
// page, without splitting a character; answers the bytes written.
std::size_t narrowPrefix(UINT codePage, const wchar_t* wide, int count, char* target, std::size_t room)
{
    int n = count;
    while (n > 0) {
        const int bytes = WideCharToMultiByte(codePage, 0, wide, n, nullptr, 0, nullptr, nullptr);
        if (bytes > 0 && static_cast<std::size_t>(bytes) <= room) {
            const int written =
                WideCharToMultiByte(codePage, 0, wide, n, target, static_cast<int>(room), nullptr, nullptr);
            return written > 0 ? static_cast<std::size_t>(written) : 0;
        }
        --n;
        if (n > 0 && isHighSurrogate(wide[n - 1]))
            --n;
    }
    return 0;
}

} // namespace

std::size_t utf8ToHostText(const char* utf8, char* target, std::size_t capacity)
{
    if (!target || capacity == 0)
        return 0;
    target[0] = 0;
    if (!utf8 || !*utf8)
        return 0;
    std::array<wchar_t, kMaxWide> wide{};
    const int length = static_cast<int>(strnlen(utf8, kMaxWide - 1));
    const int count = MultiByteToWideChar(CP_UTF8, 0, utf8, length, wide.data(), kMaxWide - 1);
    if (count <= 0)
        return 0;
    const std::size_t n = narrowPrefix(CP_ACP, wide.data(), count, target, capacity - 1);
    target[n] = 0;
    return n;
}

std::size_t windows1252ToUtf8(const char* text, char* target, std::size_t capacity)
{
    if (!target || capacity == 0)
        return 0;
    target[0] = 0;
    if (!text)
        return 0;
    std::array<wchar_t, kMaxWide> wide{};
    int count = 0;
    // One byte is one character in Windows-1252; the five bytes it leaves
    // undefined (which Windows maps to control characters) become U+FFFD.
    for (const char* p = text; *p && count < kMaxWide - 1; ++p) {
        const auto b = static_cast<unsigned char>(*p);
        if (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D) {
            wide[static_cast<std::size_t>(count++)] = 0xFFFD;
            continue;
        }
        wchar_t w = 0;
        if (MultiByteToWideChar(1252, 0, p, 1, &w, 1) != 1)
            w = 0xFFFD;
        wide[static_cast<std::size_t>(count++)] = w;
    }
    const std::size_t n = narrowPrefix(CP_UTF8, wide.data(), count, target, capacity - 1);
    target[n] = 0;
    return n;
}

} // namespace platform
