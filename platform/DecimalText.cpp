#include "platform/DecimalText.h"

#include "platform/Text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

namespace platform {

namespace {

// Typed texts longer than this hold no number worth reading further.
constexpr std::size_t kDecimalTextCapacity = 256;

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

} // namespace

bool readDecimal(const char* text, float& value)
{
    if (!text)
        return false;
    // A bounded copy: the caller's buffer may be constant and of any length.
    std::array<char, kDecimalTextCapacity> copy{};
    copyText(copy.data(), text, copy.size());
    for (char& c : copy)
        if (c == ',')
            c = '.';
    const char* begin = copy.data();
    while (isSpace(*begin))
        ++begin;
    if (*begin == '+' && begin[1] != '-')
        ++begin;
    const char* end = copy.data() + std::strlen(copy.data());
    float parsed = 0.0f;
    const auto [stop, error] = std::from_chars(begin, end, parsed);
    // Out of range: the sign decides, as "%f" gives infinity then.
    if (error == std::errc::result_out_of_range)
        parsed = *begin == '-' ? -HUGE_VALF : HUGE_VALF;
    else if (error != std::errc() || stop == begin)
        return false;
    // "nan" reads but is no number.
    if (std::isnan(parsed))
        return false;
    value = parsed;
    return true;
}

std::size_t writeFixed(float value, int decimals, char* target, std::size_t capacity)
{
    if (!target || capacity == 0)
        return 0;
    // Room for the 39 integer digits of the largest float, the sign, the
    // point and the decimals asked for (at most 30 kept).
    std::array<char, 80> buffer{};
    const int precision = decimals < 0 ? 0 : (decimals > 30 ? 30 : decimals);
    const auto [stop, error] =
        std::to_chars(buffer.data(), buffer.data() + buffer.size() - 1, value, std::chars_format::fixed, precision);
    if (error != std::errc()) {
        target[0] = 0;
        return 0;
    }
    *stop = 0;
    copyText(target, buffer.data(), capacity);
    return std::strlen(target);
}

} // namespace platform
