// Bounded text copies into fixed fields and host buffers.
#pragma once

#include <cstddef>
#include <cstring>

namespace platform {

// Copies at most capacity - 1 bytes of source and always terminates the
// target (when capacity > 0). A null source gives an empty text.
inline void copyText(char* target, const char* source, std::size_t capacity)
{
    if (!target || capacity == 0)
        return;
    std::size_t n = 0;
    if (source) {
        while (n + 1 < capacity && source[n] != 0)
            ++n;
        std::memcpy(target, source, n);
    }
    target[n] = 0;
}

template <std::size_t N> inline void copyText(char (&target)[N], const char* source)
{
    copyText(target, source, N);
}

} // namespace platform
