// A minimal host for tests that link the plug-in directly: a host callback
// that records what the plug-in tells the host, and an instance owner that
// creates the plug-in through the same path as the entry points.
#pragma once

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "plugin/APVelmoranPlugIn.h"
#include "tests/support/ChannelBuffers.h"
#include "vst/aeffect.h"

namespace testhost {

using vst::VstInt32;
using vst::VstIntPtr;

struct Automation
{
    VstInt32 index;
    float value;
};

// One call of the host callback that concerns parameters, in order.
struct HostEvent
{
    VstInt32 opcode;
    VstInt32 index;
    float value;
};

// What the host callback saw; tests run one plug-in at a time per thread of
// control, so one record serves all instances.
struct HostRecord
{
    VstIntPtr versionAnswer = 2400;
    std::vector<Automation> automation;
    int beginEdits = 0;
    int endEdits = 0;
    std::vector<HostEvent> events; // automation, begin and end edits in order
    // canDo "sizeWindow" (1 yes, -1 no, 0 unknown) and what sizeWindow answers.
    VstIntPtr canSizeWindow = 0;
    VstIntPtr sizeWindowAnswer = 1;
    std::vector<std::pair<int, int>> sizeWindows; // width, height per call
    int updateDisplays = 0;                       // audioMasterUpdateDisplay calls
};

inline HostRecord& record()
{
    static HostRecord r;
    return r;
}

inline VstIntPtr hostCallback(vst::AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    switch (opcode) {
    case vst::audioMasterCanDo:
        return ptr && std::strcmp(static_cast<const char*>(ptr), "sizeWindow") == 0 ? record().canSizeWindow : 0;
    case vst::audioMasterSizeWindow:
        record().sizeWindows.emplace_back(index, static_cast<int>(value));
        return record().sizeWindowAnswer;
    case vst::audioMasterVersion:
        return record().versionAnswer;
    case vst::audioMasterAutomate:
        record().automation.push_back({index, opt});
        record().events.push_back({opcode, index, opt});
        return 0;
    case vst::audioMasterBeginEdit:
        ++record().beginEdits;
        record().events.push_back({opcode, index, 0.0f});
        return 1;
    case vst::audioMasterEndEdit:
        ++record().endEdits;
        record().events.push_back({opcode, index, 0.0f});
        return 1;
    case vst::audioMasterUpdateDisplay:
        ++record().updateDisplays;
        return 1;
    default:
        return 0;
    }
}

// Owns one plug-in instance and closes it like a host at the end.
class Instance
{
public:
    Instance()
    {
        record() = HostRecord{};
        plugin = static_cast<APVelmoranPlugIn*>(createEffectInstance(hostCallback));
    }
    // A plug-in the test makes itself, such as a subclass that observes the
    // algorithm: create(hostCallback) answers it initialised.
    template <class Create> explicit Instance(Create create)
    {
        record() = HostRecord{};
        plugin = create(hostCallback);
    }
    ~Instance()
    {
        if (plugin)
            dispatch(vst::effClose);
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f)
    {
        vst::AEffect* e = effect();
        return e->dispatcher(e, opcode, index, value, ptr, opt);
    }
    void process(float** in, float** out, VstInt32 frames)
    {
        vst::AEffect* e = effect();
        e->processReplacing(e, in, out, frames);
    }
    vst::AEffect* effect() const { return plugin->getAeffect(); }
    APVelmoranPlugIn* operator->() const { return plugin; }
    APVelmoranPlugIn* get() const { return plugin; }

private:
    APVelmoranPlugIn* plugin = nullptr;
};

// Six channels of block-sized buffers, as a host passes them.
struct Buffers : testaudio::Block
{
    explicit Buffers(int frames, int channels = 6, float fillIn = 0.0f, float fillOut = 0.0f)
        : Block(channels, frames, fillIn, fillOut)
    {
    }
};

} // namespace testhost
