// The editor base for editors built on the view toolkit. The derived editor
// makes its CFrame in open (with this editor as the frame's editor) and
// deletes it in close; this base forwards the host's idle calls to the
// frame, keeps the knob mode, and reports the begin and end of a user's edit
// to the host with the control's tag as the parameter index.
#pragma once

#include "toolkit/CFrameEditor.h"
#include "vst/AEffEditor.h"

#include <atomic>
#include <memory>

class CFrame;

namespace vst {

class AEffGUIEditor : public AEffEditor, public CFrameEditor
{
public:
    explicit AEffGUIEditor(AudioEffect* effect);
    // Ends a frame the derived editor left behind.
    ~AEffGUIEditor() override;

    bool getRect(ERect** rect) override;
    bool open(void* ptr) override;
    // Ends the frame if the derived editor has not done so.
    void close() override;
    // [main thread] The frame handles pending window events and redraws
    // what is dirty, unless the toolkit's own idle routine is running.
    void idle() override;
    // Key presses from the host go to the frame's focused view.
    bool onKeyDown(VstKeyCode& keyCode) override;
    // [any thread] The host's knob mode holds for every editor of the
    // module, as hosts expect, from then on; kNoKnobMode gives each editor
    // its own default again.
    bool setKnobMode(VstInt32 mode) override;

    // [main thread; the audio thread for the meter entries] A parameter of
    // the effect changed; the editor updates its controls.
    virtual void setParameter(VstInt32 /*index*/, float /*value*/) {}
    // CFrameEditor, [main thread]. The user starts and ends changing a
    // control: the host is told, with the control's tag as the index.
    void beginEdit(VstInt32 index) override;
    void endEdit(VstInt32 index) override;
    // The host's mode when it set one, else the editor's default.
    long knobMode() const override;
    // The toolkit's idle routine during long mouse operations: at most once
    // per 100 ms, and never inside the host's idle call, it runs the
    // editor's idle() (without the frame's event pass) and redraws what is
    // dirty.
    void doIdleStuff() override;

    // The mode the host set for the module, or kNoKnobMode.
    static VstInt32 getKnobMode() { return hostKnobMode.load(std::memory_order_relaxed); }
    static constexpr VstInt32 kNoKnobMode = -1;
    CFrame* getFrame() const { return frame.get(); }

protected:
    // Ends the frame: at once, or, when the host closes the editor from
    // within one of the frame's own event deliveries (a control's edit
    // calls the host, the host closes), once that delivery has unwound.
    void dropFrame();
    // The mode this editor's knobs follow while the host has set none; a
    // derived editor's choice, which touches no other editor.
    void setDefaultKnobMode(VstInt32 mode) { defaultKnobMode = mode; }

    ERect rect{};
    std::unique_ptr<CFrame> frame; // between open and close

private:
    static inline std::atomic<VstInt32> hostKnobMode{kNoKnobMode};
    VstInt32 defaultKnobMode = 0; // circular
    bool inIdleStuff = false;     // the toolkit's idle routine runs
    bool inFrameIdle = false;     // the frame's idle (and its events) runs
    long lastIdleStuff = 0;       // ms
};

} // namespace vst
