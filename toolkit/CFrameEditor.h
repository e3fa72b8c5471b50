// What a frame needs of the editor that owns it. The toolkit knows editors
// only through this interface, so it depends on no plug-in interface; the
// plug-in side's editor base implements it.
//
// Main thread only, like the frame.
#pragma once

class CFrameEditor
{
public:
    virtual ~CFrameEditor() = default;

    // A control's edit begins and ends; tag is the control's tag. The editor
    // tells whoever records the user's gestures (a host's automation).
    virtual void beginEdit(int tag) = 0;
    virtual void endEdit(int tag) = 0;
    // How knobs follow the mouse: circular 0, relative circular 1, linear 2.
    virtual long knobMode() const = 0;
    // The idle routine during long mouse operations, which run their own
    // event loop: the editor limits how often it runs and redraws what is
    // dirty.
    virtual void doIdleStuff() = 0;
};
