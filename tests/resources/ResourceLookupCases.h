// The resource lookups both platforms answer alike: the module's table on
// Linux, the Win32 resources on Windows.
#pragma once

#include <cstdint>

namespace resourcecases {

struct Lookup // NOLINT(clang-analyzer-optin.performance.Padding): fields in the order the table reads
{
    std::int32_t id;
    const char* type;
    bool found;
};

// Identifier and type, the type without regard to case.
inline constexpr Lookup kLookups[] = {
    {2001, "BINARY", true},  {2001, "binary", true},   {1001, "PNG", true},
    {1012, "png", true},     {1013, "PNG", false},     {2001, "PNG", false},
    {2002, "BINARY", false}, {1001, "BINARY", false},  {0, "PNG", false},
    {-1, "BINARY", false},   {-5, "BINARY", false},    {70000, "BINARY", false},
    {2001, "", false},       {2001, "BINARYX", false}, {2001, "A TYPE NAME THAT IS FAR TOO LONG", false},
};

} // namespace resourcecases
