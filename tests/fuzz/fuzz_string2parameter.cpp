// Arbitrary text typed into every parameter: the entry never reads past
// its bounded copy (a parameter text's length, NUL or not), never writes
// the host's text, and whatever it stores is a number within the
// parameter's range.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "plugin/APVelmoranOpcodes.h"
#include "plugin/APVelmoranPlugIn.h"

using namespace vst;

namespace {

VstIntPtr host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static AudioEffect* effect = createEffectInstance(host);
    if (!effect)
        return 0;
    auto* plugin = static_cast<APVelmoranPlugIn*>(effect);
    AEffect* e = effect->getAeffect();
    const COpcodesBasis* table = plugin->getOpcodes();

    // The text exactly as long as the input, so that a read past its end
    // is caught; one as long as a parameter text or longer goes without its
    // NUL, since the entry reads no further than that. A copy checks that
    // it is not rewritten.
    std::vector<char> text(data, data + size);
    if (size < static_cast<std::size_t>(kParameterTextCapacity) - 1)
        text.push_back(0);
    const std::vector<char> original = text;
    char* display = new char[kParameterTextCapacity];
    for (VstInt32 index = -1; index <= 23; ++index) {
        const VstIntPtr answer = e->dispatcher(e, effString2Parameter, index, 0, text.data(), 0.0f);
        check(text == original);
        if (index < 0 || index >= 19) {
            check(answer == 0);
            continue;
        }
        check(answer == 1);
        const ParameterRecord* record = table->getRecord(index);
        const float value = plugin->getOpcodes()->getValue(index);
        check(!std::isnan(value) && value >= record->min && value <= record->max);
        e->dispatcher(e, effGetParamDisplay, index, 0, display, 0.0f);
        check(std::memchr(display, 0, kParameterTextCapacity) != nullptr);
        e->getParameter(e, index);
    }
    delete[] display;
    return 0;
}
