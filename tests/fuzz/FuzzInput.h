// What the fuzz targets share: a host callback that answers only the version
// query, and a reader that turns the fuzzer's bytes into call arguments.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "vst/aeffect.h"

namespace fuzz {

inline vst::VstIntPtr host(vst::AEffect*, vst::VstInt32 opcode, vst::VstInt32, vst::VstIntPtr, void*, float)
{
    return opcode == vst::audioMasterVersion ? 2400 : 0;
}

// Reads the input front to back; past its end every read gives zeros.
struct Reader
{
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;

    bool more() const { return at < size; }
    std::uint8_t byte() { return at < size ? data[at++] : 0; }
    std::uint32_t word()
    {
        std::uint32_t w = 0;
        for (int k = 0; k < 4; ++k)
            w = (w << 8) | byte();
        return w;
    }
    float real()
    {
        const std::uint32_t w = word();
        float f;
        std::memcpy(&f, &w, sizeof f);
        return f;
    }
};

} // namespace fuzz
