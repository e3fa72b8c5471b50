// Text conversions at the host and toolkit boundaries.
#pragma once

#include <cstddef>

namespace platform {

// UTF-8 → the host's narrow text. Linux hosts read UTF-8, so the text stays
// UTF-8; it is cut at a character boundary to fit capacity - 1 bytes and
// always terminated (capacity > 0). Answers the bytes written, without the NUL.
std::size_t utf8ToHostText(const char* utf8, char* target, std::size_t capacity);

// Windows-1252 (the document's ANSI texts and tooltip escapes) → UTF-8, cut
// at a character boundary to fit capacity - 1 bytes and always terminated.
// Bytes that Windows-1252 leaves undefined become U+FFFD. Answers the bytes
// written, without the NUL. Allocates (iconv): not for the audio thread.
std::size_t windows1252ToUtf8(const char* text, char* target, std::size_t capacity);

} // namespace platform
