// The factory program table the bank is filled from at creation.
#pragma once

#include <cstdint>

// Hexadecimal text of the 1400-byte bank image, NUL-terminated.
extern const char kFactoryProgramText[];
// Characters of kFactoryProgramText including the NUL: 2801.
extern const std::int32_t kFactoryProgramTextLength;
