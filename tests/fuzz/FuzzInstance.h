// One plug-in instance kept from input to input. Creating an instance costs
// far more than most inputs (the description is deciphered and read, the
// editor's bitmaps decoded), so the chunk and dispatch targets reuse one and
// bring it back to a known state after every input, through host calls
// alone: default configuration (44.1 kHz, 1024 frames, 6 in / 6 out),
// the factory bank with program 0, the meter entries at 0 and a fresh
// meter request, linear knobs, the stages from rest and resumed.
//
// A new instance passes through the same steps, so an input meets the same
// state either way, and a finding reproduces on its own. An instance that
// does not come back (its bank, program or configuration differ from the
// known state after the reset) is closed, and the next input gets a new one.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzInput.h"
#include "plugin/APVelmoranPlugIn.h"

namespace fuzz {

class ReusedInstance
{
public:
    // The instance in its known state, or null when none can be made.
    vst::AEffect* begin()
    {
        if (!plugin) {
            plugin = static_cast<APVelmoranPlugIn*>(createEffectInstance(host));
            if (!plugin)
                return nullptr;
            ++created;
            if (factoryBank.empty()) {
                // Right after creation the bank is the factory bank.
                void* bank = nullptr;
                const vst::VstIntPtr n = dispatch(vst::effGetChunk, 0, 0, &bank);
                factoryBank.assign(static_cast<const std::uint8_t*>(bank), static_cast<const std::uint8_t*>(bank) + n);
            }
            bringBack();
            if (!isKnown())
                drop();
        }
        return plugin ? plugin->getAeffect() : nullptr;
    }

    // After an input: the instance back to the known state, or closed.
    void end()
    {
        if (!plugin)
            return;
        bringBack();
        if (!isKnown())
            drop();
    }

    long instancesCreated() const { return created; }

private:
    vst::VstIntPtr dispatch(vst::VstInt32 opcode, vst::VstInt32 index, vst::VstIntPtr value, void* ptr,
                            float opt = 0.0f)
    {
        vst::AEffect* e = plugin->getAeffect();
        return e->dispatcher(e, opcode, index, value, ptr, opt);
    }

    void bringBack()
    {
        dispatch(vst::effEditClose, 0, 0, nullptr);
        dispatch(vst::effMainsChanged, 0, 0, nullptr); // the stages from rest
        dispatch(vst::effSetSampleRate, 0, 0, nullptr, 44100.0f);
        dispatch(vst::effSetBlockSize, 0, 1024, nullptr);
        if (plugin->getInputChannelCount() != 6 || plugin->getOutputChannelCount() != 6) {
            vst::VstSpeakerArrangement in{}, out{};
            in.type = out.type = 1;
            in.numChannels = out.numChannels = 6;
            dispatch(vst::effSetSpeakerArrangement, 0, reinterpret_cast<vst::VstIntPtr>(&in), &out);
        }
        dispatch(vst::effSetProgram, 0, 0, nullptr);
        dispatch(vst::effSetChunk, 0, static_cast<vst::VstIntPtr>(factoryBank.size()), factoryBank.data());
        if (COpcodesBasis* table = plugin->getOpcodes())
            for (int i = velmoran::kParameterCount; i < velmoran::kEntryCount; ++i)
                table->setValue(i, 0.0f);
        dispatch(vst::effVendorSpecific, CPluginBasis::kMeterRequest, 0, nullptr);
        dispatch(vst::effSetEditKnobMode, 0, 2, nullptr);
        dispatch(vst::effMainsChanged, 0, 1, nullptr);
    }

    bool isKnown()
    {
        void* bank = nullptr;
        const vst::VstIntPtr n = dispatch(vst::effGetChunk, 0, 0, &bank);
        return plugin->isReady() && dispatch(vst::effGetProgram, 0, 0, nullptr) == 0 &&
               plugin->getSampleRate() == 44100.0f && plugin->getBlockSize() == 1024 &&
               plugin->getInputChannelCount() == 6 && plugin->getOutputChannelCount() == 6 && bank &&
               n == static_cast<vst::VstIntPtr>(factoryBank.size()) &&
               std::memcmp(bank, factoryBank.data(), factoryBank.size()) == 0;
    }

    void drop()
    {
        dispatch(vst::effClose, 0, 0, nullptr);
        plugin = nullptr;
    }

    APVelmoranPlugIn* plugin = nullptr;
    std::vector<std::uint8_t> factoryBank;
    long created = 0;
};

} // namespace fuzz
