// Arbitrary bytes and sizes for the chunk and program calls, through the
// plug-in's dispatcher as a host makes them. Each input is a little program
// of operations on an instance in its known state (FuzzInstance.h: reused
// from the input before, or new when the reset could not bring it back);
// whatever the bytes, the plug-in must neither read nor write outside what
// it owns or was given, and what it answers must stay within the interface.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "FuzzInput.h"
#include "FuzzInstance.h"
#include "plugin/APVelmoranPlugIn.h"

using namespace vst;

namespace {

// The shared reader, with the chunk sizes this target favours.
struct Reader : fuzz::Reader
{
    // A chunk size: mostly the two sizes the plug-in accepts and their
    // neighbours, sometimes anything (negative and huge included).
    VstIntPtr chunkSize()
    {
        switch (byte() % 8) {
        case 0:
            return 140;
        case 1:
            return 1400;
        case 2:
            return 139 + byte() % 3;
        case 3:
            return 1399 + byte() % 3;
        case 4:
            return static_cast<VstInt32>(word());
        default:
            return byte() * 8;
        }
    }
};

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// Every stored value of every program image in bytes is a number in 0..1.
bool storedValuesInRange(const std::vector<std::uint8_t>& bytes)
{
    for (std::size_t program = 0; program + 140 <= bytes.size(); program += 140)
        for (std::size_t at = program; at < program + 76; at += 4) {
            const std::uint32_t word = (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
                                       (std::uint32_t{bytes[at + 2]} << 8) | bytes[at + 3];
            float value;
            std::memcpy(&value, &word, sizeof value);
            if (!(value >= 0.0f && value <= 1.0f))
                return false;
        }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static fuzz::ReusedInstance instance;
    AEffect* e = instance.begin();
    if (!e)
        return 0;
    auto dispatch = [e](VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr) {
        return e->dispatcher(e, opcode, index, value, ptr, 0.0f);
    };
    Reader in{{data, size}};
    float samples[6][32] = {};
    float* channels[6];
    for (int c = 0; c < 6; ++c)
        channels[c] = samples[c];

    for (int steps = 0; in.more() && steps < 64; ++steps) {
        switch (in.byte() % 9) {
        case 0:
        case 1: {
            // A chunk of the claimed size, filled from the input and zeros.
            const std::uint8_t flags = in.byte();
            const bool isPreset = flags & 1;
            const VstIntPtr claimed = in.chunkSize();
            // The buffer holds every byte of a size up to 4096; a larger or
            // negative claim comes with one byte, which must not be read.
            const std::size_t bytes = claimed > 0 && claimed <= 4096 ? static_cast<std::size_t>(claimed) : 1;
            std::vector<std::uint8_t> chunk(bytes);
            for (std::size_t k = 0; k < bytes && in.more(); ++k)
                chunk[k] = in.byte();
            check(dispatch(effSetChunk, isPreset, claimed, flags & 2 ? nullptr : chunk.data()) == 0);
            break;
        }
        case 2: {
            void* chunk = nullptr;
            const bool isPreset = in.byte() & 1;
            const VstIntPtr n = dispatch(effGetChunk, isPreset, 0, &chunk);
            check(n == (isPreset ? 140 : 1400) && chunk);
            // Every byte lent must be readable, and handing it back is fine.
            std::vector<std::uint8_t> copy(static_cast<const std::uint8_t*>(chunk),
                                           static_cast<const std::uint8_t*>(chunk) + n);
            if (!(in.byte() & 1))
                break;
            check(dispatch(effSetChunk, isPreset, n, chunk) == 0);
            // A state whose values lie in 0..1 comes back bit for bit.
            if (storedValuesInRange(copy)) {
                void* again = nullptr;
                check(dispatch(effGetChunk, isPreset, 0, &again) == n);
                check(std::memcmp(again, copy.data(), copy.size()) == 0);
            }
            break;
        }
        case 3: {
            const VstInt32 program = static_cast<VstInt32>(in.word());
            dispatch(effSetProgram, 0, program, nullptr);
            const VstIntPtr current = dispatch(effGetProgram, 0, 0, nullptr);
            check(current >= 0 && current < 10);
            break;
        }
        case 4: {
            char name[300];
            const std::size_t n = in.byte();
            for (std::size_t k = 0; k < n; ++k)
                name[k] = static_cast<char>(in.byte());
            name[n] = 0;
            dispatch(effSetProgramName, 0, 0, name);
            break;
        }
        case 5: {
            // Exactly the host's 24-byte buffer, so that a longer copy is caught.
            char* name = new char[kVstMaxProgNameLen];
            dispatch(effGetProgramName, 0, 0, name);
            check(std::memchr(name, 0, kVstMaxProgNameLen) != nullptr);
            delete[] name;
            break;
        }
        case 6: {
            const VstInt32 index = static_cast<VstInt32>(in.byte()) - 2;
            float value;
            const std::uint32_t bits = in.word();
            std::memcpy(&value, &bits, sizeof value);
            e->setParameter(e, index, value);
            e->getParameter(e, index);
            break;
        }
        case 7: {
            char* text = new char[kParameterTextCapacity];
            const VstInt32 index = static_cast<VstInt32>(in.byte() % 24);
            for (VstInt32 opcode : {effGetParamName, effGetParamLabel, effGetParamDisplay}) {
                dispatch(opcode, index, 0, text);
                check(index >= 19 || std::memchr(text, 0, kParameterTextCapacity) != nullptr);
            }
            delete[] text;
            break;
        }
        case 8: {
            // A processing pass (the instance is resumed) takes whatever
            // values the chunks left.
            for (auto& channel : samples)
                for (float& s : channel)
                    s = static_cast<float>(static_cast<std::int8_t>(in.byte())) / 64.0f;
            e->processReplacing(e, channels, channels, 32);
            break;
        }
        }
    }
    instance.end();
    return 0;
}
