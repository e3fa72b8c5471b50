// The editor side of the VST 2.4 interface: what the dispatcher forwards to
// an editor (rectangle, open, close, idle, keys, wheel, knob mode). All calls
// come from the host's user-interface thread.
#pragma once

#include "vst/aeffect.h"

namespace vst {

class AudioEffect;

class AEffEditor
{
public:
    // Registers itself with the effect, which owns it from then on.
    explicit AEffEditor(AudioEffect* effect);
    virtual ~AEffEditor() = default;

    AEffEditor(const AEffEditor&) = delete;
    AEffEditor& operator=(const AEffEditor&) = delete;

    virtual AudioEffect* getEffect() { return effect; }
    virtual bool getRect(ERect** rect)
    {
        *rect = nullptr;
        return false;
    }
    // ptr is the host's parent window (an X11 window id on Linux).
    virtual bool open(void* ptr)
    {
        systemWindow = ptr;
        return false;
    }
    virtual void close() { systemWindow = nullptr; }
    virtual bool isOpen() { return systemWindow != nullptr; }
    virtual void idle() {}
    virtual bool onKeyDown(VstKeyCode& /*keyCode*/) { return false; }
    virtual bool onKeyUp(VstKeyCode& /*keyCode*/) { return false; }
    virtual bool onWheel(float /*distance*/) { return false; }
    virtual bool setKnobMode(VstInt32 /*mode*/) { return false; }
    // The scale a host asks the editor to take (its vendor-specific
    // content-scale message). Answers whether the editor takes it.
    virtual bool setScaleFactor(float /*factor*/) { return false; }

protected:
    AudioEffect* effect;
    void* systemWindow = nullptr;
};

} // namespace vst
