// The extended VST 2.x plug-in base: the 2.x opcodes, speaker arrangements
// and the fixed answers of an effect that does not offer the optional
// features (MIDI, offline processing, bypass, double precision, properties).
#pragma once

#include "vst/AudioEffect.h"

namespace vst {

class AudioEffectX : public AudioEffect
{
public:
    AudioEffectX(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams);

    VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) override;

    virtual bool canParameterBeAutomated(VstInt32 /*index*/) { return true; }
    virtual bool string2parameter(VstInt32 /*index*/, char* /*text*/) { return false; }
    virtual bool getProgramNameIndexed(VstInt32 /*category*/, VstInt32 /*index*/, char* /*text*/) { return false; }
    virtual VstInt32 getPlugCategory() { return kPlugCategUnknown; }
    virtual bool setSpeakerArrangement(VstSpeakerArrangement* /*input*/, VstSpeakerArrangement* /*output*/)
    {
        return false;
    }
    virtual bool getSpeakerArrangement(VstSpeakerArrangement** /*input*/, VstSpeakerArrangement** /*output*/)
    {
        return false;
    }
    virtual bool setBypass(bool /*onOff*/) { return false; }
    virtual bool getEffectName(char* /*name*/) { return false; }
    virtual bool getVendorString(char* /*text*/) { return false; }
    virtual bool getProductString(char* /*text*/) { return false; }
    virtual VstInt32 getVendorVersion() { return 0; }
    virtual VstIntPtr vendorSpecific(VstInt32 /*index*/, VstIntPtr /*value*/, void* /*ptr*/, float /*opt*/)
    {
        return 0;
    }
    virtual VstInt32 canDo(char* /*text*/) { return 0; }
    virtual VstInt32 getGetTailSize() { return 0; }
    virtual VstInt32 getVstVersion() { return 2400; }
    virtual bool setProcessPrecision(VstInt32 /*precision*/) { return false; }

    // Arrangement storage, with room for numChannels speakers; the speaker
    // records are zeroed. Answer false when the count is out of range or the
    // memory cannot be had.
    static bool allocateArrangement(VstSpeakerArrangement** arrangement, VstInt32 numChannels);
    static bool deallocateArrangement(VstSpeakerArrangement** arrangement);
    // Copies type, channel count and speakers; to must have room for them.
    static bool copySpeaker(VstSpeakerProperties* to, const VstSpeakerProperties* from);
    static bool matchArrangement(VstSpeakerArrangement** to, const VstSpeakerArrangement* from);

    // The largest speaker arrangement this layer stores.
    static constexpr VstInt32 kMaxArrangementChannels = 32;
};

// Owns one arrangement from AudioEffectX::allocateArrangement and frees it
// with the object; empty until allocate succeeds.
class OwnedArrangement
{
public:
    OwnedArrangement() = default;
    ~OwnedArrangement() { AudioEffectX::deallocateArrangement(&arrangement); }
    OwnedArrangement(const OwnedArrangement&) = delete;
    OwnedArrangement& operator=(const OwnedArrangement&) = delete;

    bool allocate(VstInt32 numChannels) { return AudioEffectX::allocateArrangement(&arrangement, numChannels); }
    // Copies from, growing the storage when it has too little room.
    bool match(const VstSpeakerArrangement* from) { return AudioEffectX::matchArrangement(&arrangement, from); }

    VstSpeakerArrangement* get() const { return arrangement; }
    VstSpeakerArrangement* operator->() const { return arrangement; }
    explicit operator bool() const { return arrangement != nullptr; }

private:
    VstSpeakerArrangement* arrangement = nullptr;
};

} // namespace vst
