#include "platform/TextConversion.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace platform {

namespace {

// Length of the longest prefix of text (at most limit bytes) that does not
// end inside a UTF-8 sequence.
std::size_t utf8Prefix(const char* text, std::size_t length, std::size_t limit)
{
    if (length <= limit)
        return length;
    std::size_t n = limit;
    // Step back over continuation bytes to the start of the cut character.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    return n;
}

void appendReplacement(char* target, std::size_t& used, std::size_t room)
{
    static const char kReplacement[] = "\xEF\xBF\xBD";
    if (used + 3 <= room) {
        // Three bytes into the middle of the text; the caller terminates it.
        // NOLINTNEXTLINE(bugprone-not-null-terminated-result)
        std::memcpy(target + used, kReplacement, 3);
        used += 3;
    }
}

} // namespace

std::size_t utf8ToHostText(const char* utf8, char* target, std::size_t capacity)
{
    if (!target || capacity == 0)
        return 0;
    if (!utf8) {
        target[0] = 0;
        return 0;
    }
    const std::size_t n = utf8Prefix(utf8, std::strlen(utf8), capacity - 1);
    std::memcpy(target, utf8, n);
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
    const std::size_t room = capacity - 1;
    std::size_t used = 0;
    iconv_t cd = iconv_open("UTF-8", "WINDOWS-1252");
    // NOLINTNEXTLINE(performance-no-int-to-ptr): iconv's failure value
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        // Without the converter only ASCII is certain.
        for (const char* p = text; *p && used < room; ++p) {
            if (static_cast<unsigned char>(*p) < 0x80)
                target[used++] = *p;
            else
                appendReplacement(target, used, room);
        }
        target[used] = 0;
        return used;
    }
    char* in = const_cast<char*>(text);
    std::size_t inLeft = std::strlen(text);
    while (inLeft > 0 && used < room) {
        char* out = target + used;
        std::size_t outLeft = room - used;
        const std::size_t r = iconv(cd, &in, &inLeft, &out, &outLeft);
        used = room - outLeft;
        if (r != static_cast<std::size_t>(-1))
            break;
        if (errno == EILSEQ || errno == EINVAL) {
            // Undefined in Windows-1252 (0x81, 0x8D, 0x8F, 0x90, 0x9D).
            appendReplacement(target, used, room);
            ++in;
            --inLeft;
            continue;
        }
        break; // E2BIG: the target is full; iconv wrote whole characters only
    }
    iconv_close(cd);
    target[used] = 0;
    return used;
}

} // namespace platform
