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

// Compares ASCII letters without regard to case, every other byte as it is
// (names in documents, resource types). Null equals only null.
inline bool sameTextIgnoringCase(const char* a, const char* b)
{
    if (!a || !b)
        return a == b;
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (; *a && *b; ++a, ++b) {
        if (fold(*a) != fold(*b))
            return false;
    }
    return *a == *b;
}

template <std::size_t N> inline void copyText(char (&target)[N], const char* source)
{
    copyText(target, source, N);
}

} // namespace platform
