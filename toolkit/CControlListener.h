// What a control reports to: its value changed, an edit begins or ends.
#pragma once

class CControl;

class CControlListener
{
public:
    virtual ~CControlListener() = default;

    virtual void valueChanged(CControl* control) = 0;
    // A click with modifiers the control does not use itself; 1 = handled.
    virtual long controlModifierClicked(CControl* /*control*/, long /*buttons*/) { return 0; }
    virtual void controlBeginEdit(CControl* /*control*/) {}
    virtual void controlEndEdit(CControl* /*control*/) {}
};
