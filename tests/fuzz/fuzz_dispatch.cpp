// The whole host-call surface: sequences of dispatcher opcodes with arbitrary
// index, value and opt, interleaved with parameter and process calls, on an
// instance in its known state (FuzzInstance.h: reused from the input before,
// or new when the reset could not bring it back). Pointer arguments are valid buffers where the
// interface requires one and null otherwise, as a host passes them.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzInput.h"
#include "FuzzInstance.h"
#include "plugin/APVelmoranPlugIn.h"

using namespace vst;

namespace {

// Mostly small numbers near the valid range, sometimes anything.
VstInt32 number(fuzz::Reader& in)
{
    return in.byte() % 4 ? static_cast<VstInt32>(in.byte()) - 8 : static_cast<VstInt32>(in.word());
}

// Opcodes whose pointer argument the interface defines as a buffer to fill
// or read; everything else gets null.
bool takesBuffer(VstInt32 opcode)
{
    switch (opcode) {
    case effSetProgramName:
    case effGetProgramName:
    case effGetParamLabel:
    case effGetParamDisplay:
    case effGetParamName:
    case effEditGetRect:
    case effGetChunk:
    case effSetChunk:
    case effString2Parameter:
    case effGetProgramNameIndexed:
    case effGetEffectName:
    case effGetVendorString:
    case effGetProductString:
    case effCanDo:
    case effSetSpeakerArrangement:
    case effGetSpeakerArrangement:
        return true;
    default:
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static fuzz::ReusedInstance instance;
    AEffect* e = instance.begin();
    if (!e)
        return 0;
    fuzz::Reader in{data, size};

    // Buffers a host would pass: text of 256 bytes, a chunk pointer, speaker
    // arrangements, audio of up to 2048 frames.
    alignas(16) char text[256];
    alignas(16) std::uint8_t chunk[1400];
    VstSpeakerArrangement arrangements[2]{};
    void* chunkOut = nullptr;
    ERect* rect = nullptr;
    constexpr int kFrames = 2048;
    static std::vector<std::vector<float>> audio(6, std::vector<float>(kFrames));
    float* channels[6];
    for (int c = 0; c < 6; ++c)
        channels[c] = audio[c].data();

    for (int step = 0; step < 64 && in.more(); ++step) {
        const std::uint8_t kind = in.byte();
        if (kind % 8 == 0) {
            const VstInt32 frames = number(in) % (kFrames + 1);
            for (int c = 0; c < 6; ++c)
                for (int i = 0; i < kFrames; ++i)
                    audio[c][i] = (i & 1) ? in.real() : 0.25f;
            e->processReplacing(e, channels, channels, frames);
            continue;
        }
        if (kind % 8 == 1) {
            e->setParameter(e, number(in), in.real());
            e->getParameter(e, number(in));
            continue;
        }
        const VstInt32 opcode = static_cast<VstInt32>(in.byte() % (effSetProcessPrecision + 2));
        if (opcode == effClose || opcode == effEditOpen)
            continue; // close ends the object; opening needs a real window
        const VstInt32 index = number(in);
        VstIntPtr value = number(in);
        const float opt = in.real();
        void* ptr = nullptr;
        if (takesBuffer(opcode)) {
            std::memset(text, 0, sizeof text);
            in.byte() % 2 ? std::memcpy(text, "on", 3) : std::memcpy(text, "-12,5", 6);
            ptr = text;
            if (opcode == effGetChunk)
                ptr = &chunkOut;
            if (opcode == effEditGetRect)
                ptr = &rect;
            if (opcode == effSetChunk) {
                for (auto& b : chunk)
                    b = in.byte();
                ptr = chunk;
                value = value < 0 ? -value : value % 1401;
            }
            if (opcode == effSetSpeakerArrangement || opcode == effGetSpeakerArrangement) {
                arrangements[0].numChannels = number(in);
                arrangements[1].numChannels = number(in);
                if (opcode == effSetSpeakerArrangement) {
                    value = reinterpret_cast<VstIntPtr>(&arrangements[0]);
                    ptr = &arrangements[1];
                } else {
                    static VstSpeakerArrangement* got[2];
                    value = reinterpret_cast<VstIntPtr>(&got[0]);
                    ptr = &got[1];
                }
            }
        }
        e->dispatcher(e, opcode, index, value, ptr, opt);
    }
    instance.end();
    return 0;
}
