// Decimal numbers typed by users or hosts, read and written the same way
// whatever locale the host process has set: a host that sets a
// decimal-comma locale must not turn "12.5" into 12, nor show "12,5" where
// the editor expects a point.
#pragma once

#include <cstddef>

namespace platform {

// Reads text as "%f" reads it, but locale-independently, and a comma counts
// as a decimal point: leading white space and a sign are accepted, reading
// stops at the first character that belongs to no number ("-3.25 dB" reads
// -3.25). At most 255 bytes of text are looked at. Answers false, leaving
// value unchanged, for a text that does not begin with a number, for "nan"
// and for a null text; a number beyond float reads as infinity of its sign.
// [any thread; no allocation]
bool readDecimal(const char* text, float& value);

// Writes value with the given number of decimals as "%.*f" would in the C
// locale ("-12.3"), cut to capacity - 1 bytes and always terminated
// (capacity > 0). Answers the bytes written, without the NUL.
// [any thread; no allocation]
std::size_t writeFixed(float value, int decimals, char* target, std::size_t capacity);

} // namespace platform
