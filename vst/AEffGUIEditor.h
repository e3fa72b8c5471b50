// The editor base for editors built on the view toolkit: it owns the
// toolkit frame between open and close, forwards idle calls to it and
// reports the begin and end of a user's edit to the host.
#pragma once

#include "vst/AEffEditor.h"

class CFrame;

namespace vst {

class AEffGUIEditor : public AEffEditor
{
public:
    explicit AEffGUIEditor(AudioEffect* effect);
    ~AEffGUIEditor() override = default;

    bool getRect(ERect** rect) override;
    bool open(void* ptr) override;
    void close() override;
    void idle() override;
    bool setKnobMode(VstInt32 mode) override;

    // [main thread; the audio thread for the meter entries] A parameter of
    // the effect changed; the editor updates its controls.
    virtual void setParameter(VstInt32 /*index*/, float /*value*/) {}
    // [main thread] The user starts and ends changing a control.
    virtual void beginEdit(VstInt32 index);
    virtual void endEdit(VstInt32 index);

    static VstInt32 getKnobMode() { return knobMode; }
    CFrame* getFrame() const { return frame; }

protected:
    ERect rect{};
    CFrame* frame = nullptr;  // owned between open and close

private:
    static inline VstInt32 knobMode = 0;
};

} // namespace vst
