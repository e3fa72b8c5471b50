// The editor base for editors built on the view toolkit. The derived editor
// makes its CFrame in open (with this editor as the frame's editor) and
// deletes it in close; this base forwards the host's idle calls to the
// frame, keeps the knob mode, and reports the begin and end of a user's edit
// to the host with the control's tag as the parameter index.
#pragma once

#include "vst/AEffEditor.h"

class CFrame;

namespace vst {

class AEffGUIEditor : public AEffEditor
{
public:
    explicit AEffGUIEditor(AudioEffect* effect);
    // Deletes a frame the derived editor left behind.
    ~AEffGUIEditor() override;

    bool getRect(ERect** rect) override;
    bool open(void* ptr) override;
    // Deletes the frame if the derived editor has not done so.
    void close() override;
    // [main thread] The frame handles pending window events and redraws
    // what is dirty, unless the toolkit's own idle routine is running.
    void idle() override;
    // Key presses from the host go to the frame's focused view.
    bool onKeyDown(VstKeyCode& keyCode) override;
    bool setKnobMode(VstInt32 mode) override;

    // [main thread; the audio thread for the meter entries] A parameter of
    // the effect changed; the editor updates its controls.
    virtual void setParameter(VstInt32 /*index*/, float /*value*/) {}
    // [main thread] The user starts and ends changing a control.
    virtual void beginEdit(VstInt32 index);
    virtual void endEdit(VstInt32 index);

    // [main thread] The toolkit's idle routine during long mouse operations:
    // at most once per 100 ms, and never inside the host's idle call, it
    // runs the editor's idle() (without the frame's event pass) and redraws
    // what is dirty.
    virtual void doIdleStuff();

    static VstInt32 getKnobMode() { return knobMode; }
    CFrame* getFrame() const { return frame; }

protected:
    ERect rect{};
    CFrame* frame = nullptr; // owned between open and close

private:
    static inline VstInt32 knobMode = 0;
    bool inIdleStuff = false; // the toolkit's idle routine runs
    bool inFrameIdle = false; // the frame's idle (and its events) runs
    long lastIdleStuff = 0;   // ms
};

} // namespace vst
