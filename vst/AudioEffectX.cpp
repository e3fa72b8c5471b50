/*
 * Answers the further VST 2 opcodes and manages the memory of speaker arrangements. The dispatcher
 * turns each opcode it knows into a virtual call and hands the rest to AudioEffect::dispatcher, so
 * a derived class only overrides the methods it needs. The arrangement helpers build on one
 * another: matchArrangement allocates when the target is too small, and allocateArrangement first
 * frees what the target held. These blocks come from calloc, so they must be released with
 * deallocateArrangement.
 */
#include "vst/AudioEffectX.h"

#include "vst/AEffEditor.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace vst {

AudioEffectX::AudioEffectX(audioMasterCallback master, VstInt32 programs, VstInt32 params)
    : AudioEffect(master, programs, params)
{
}

VstIntPtr AudioEffectX::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    switch (opcode) {
    case effCanBeAutomated:
        return index >= 0 && index < numParams && canParameterBeAutomated(index) ? 1 : 0;
    case effString2Parameter:
        // Only the index is checked here. A null ptr is passed on, so string2parameter has to cope
        // with one.
        if (index < 0 || index >= numParams)
            return 0;
        return string2parameter(index, static_cast<char*>(ptr)) ? 1 : 0;
    case effGetProgramNameIndexed:
        // The arguments cross over: value carries the category and index the program.
        return ptr && getProgramNameIndexed(static_cast<VstInt32>(value), index, static_cast<char*>(ptr)) ? 1 : 0;
    case effGetPlugCategory:
        return getPlugCategory();
    case effSetSpeakerArrangement:
        // The interface passes the input arrangement's address in value.
        // NOLINTNEXTLINE(performance-no-int-to-ptr)
        return setSpeakerArrangement(reinterpret_cast<VstSpeakerArrangement*>(value),
                                     static_cast<VstSpeakerArrangement*>(ptr))
                   ? 1
                   : 0;
    case effGetSpeakerArrangement:
        if (!value || !ptr)
            return 0;
        // NOLINTNEXTLINE(performance-no-int-to-ptr): the input arrangement's slot, in value
        return getSpeakerArrangement(reinterpret_cast<VstSpeakerArrangement**>(value),
                                     static_cast<VstSpeakerArrangement**>(ptr))
                   ? 1
                   : 0;
    case effSetBypass:
        return setBypass(value != 0) ? 1 : 0;
    case effGetEffectName:
        return ptr && getEffectName(static_cast<char*>(ptr)) ? 1 : 0;
    case effGetVendorString:
        return ptr && getVendorString(static_cast<char*>(ptr)) ? 1 : 0;
    case effGetProductString:
        return ptr && getProductString(static_cast<char*>(ptr)) ? 1 : 0;
    case effGetVendorVersion:
        return getVendorVersion();
    case effVendorSpecific:
        return vendorSpecific(index, value, ptr, opt);
    case effCanDo:
        return ptr ? canDo(static_cast<char*>(ptr)) : 0;
    case effGetTailSize:
        return getGetTailSize();
    case effGetVstVersion:
        return getVstVersion();
    case effEditKeyDown:
    case effEditKeyUp:
        if (editor) {
            // The modifier mask arrives as a float; anything outside a byte is no mask.
            const unsigned char modifier = opt >= 0.0f && opt <= 255.0f ? static_cast<unsigned char>(opt) : 0;
            // The character comes in index and the virtual key in value, of which only the low
            // byte is kept.
            VstKeyCode key{index, static_cast<unsigned char>(value), modifier};
            bool handled = opcode == effEditKeyDown ? editor->onKeyDown(key) : editor->onKeyUp(key);
            return handled ? 1 : 0;
        }
        return 0;
    case effSetEditKnobMode:
        return editor && editor->setKnobMode(static_cast<VstInt32>(value)) ? 1 : 0;
    case effSetProcessPrecision:
        return setProcessPrecision(static_cast<VstInt32>(value)) ? 1 : 0;
    default:
        return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
    }
}

namespace {
std::size_t arrangementBytes(VstInt32 numChannels)
{
    // Room for at least eight speakers is reserved: 2 channels get 8 entries, 12 channels get 12.
    VstInt32 speakers = numChannels > 8 ? numChannels : 8;
    return sizeof(VstSpeakerArrangement) - sizeof(VstSpeakerArrangement::speakers) +
           static_cast<std::size_t>(speakers) * sizeof(VstSpeakerProperties);
}
} // namespace

bool AudioEffectX::allocateArrangement(VstSpeakerArrangement** arrangement, VstInt32 numChannels)
{
    if (!arrangement || numChannels < 0 || numChannels > kMaxArrangementChannels)
        return false;
    // The old block is freed here, so the pointer must be null or come from calloc. If the
    // allocation then fails it stays null, while a refused channel count leaves the old block
    // alone.
    deallocateArrangement(arrangement);
    // Zeroed memory leaves the type and every speaker entry at zero until the caller fills them.
    void* memory = std::calloc(1, arrangementBytes(numChannels));
    if (!memory)
        return false;
    *arrangement = static_cast<VstSpeakerArrangement*>(memory);
    (*arrangement)->numChannels = numChannels;
    return true;
}

bool AudioEffectX::deallocateArrangement(VstSpeakerArrangement** arrangement)
{
    if (!arrangement)
        return false;
    // Freeing null does nothing, and the pointer is cleared afterwards, so a second call does no
    // harm.
    std::free(*arrangement);
    *arrangement = nullptr;
    return true;
}

bool AudioEffectX::copySpeaker(VstSpeakerProperties* to, const VstSpeakerProperties* from)
{
    if (!to || !from)
        return false;
    std::memcpy(to, from, sizeof(VstSpeakerProperties));
    return true;
}

bool AudioEffectX::matchArrangement(VstSpeakerArrangement** to, const VstSpeakerArrangement* from)
{
    if (!to || !from || from->numChannels < 0 || from->numChannels > kMaxArrangementChannels)
        return false;
    // numChannels is the only record of a block's capacity. A target with 10 channels takes an
    // 8-channel source in place, while one with 6 is replaced even though it has room for 8.
    if (!*to || (*to)->numChannels < from->numChannels || (*to)->numChannels < 8) {
        if (!allocateArrangement(to, from->numChannels))
            return false;
    }
    (*to)->type = from->type;
    (*to)->numChannels = from->numChannels;
    for (VstInt32 i = 0; i < from->numChannels; ++i)
        copySpeaker(&(*to)->speakers[i], &from->speakers[i]);
    return true;
}

} // namespace vst
