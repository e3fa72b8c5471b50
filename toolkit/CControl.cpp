/*
 * Bounds a control's value and reports user edits to the listener and the frame. The default-value
 * click and the wheel step both put the value report between beginEdit() and endEdit(), and report
 * only a real change.
 */
#include "toolkit/CControl.h"

#include "toolkit/CBitmap.h"
#include "toolkit/CFrame.h"

#include <cmath>

CControl::CControl(const CRect& r, CControlListener* l, long t, CBitmap* bitmap) : CView(r), listener(l), tag(t)
{
    setBackground(bitmap);
}

void CControl::draw(CDrawContext* context)
{
    CView::draw(context);
    oldValue = value;
}

void CControl::bounceValue()
{
    const float lo = std::min(vmin, vmax), hi = std::max(vmin, vmax);
    // NaN fails both comparisons below and would otherwise stay.
    if (std::isnan(value))
        value = lo;
    if (value > hi)
        value = hi;
    else if (value < lo)
        value = lo;
}

bool CControl::checkDefaultValue(long buttons)
{
    if (buttons != (kControl | kLButton))
        return false;
    const float before = getValue();
    beginEdit();
    setValue(getDefaultValue());
    if (getValue() != before)
        notifyListener();
    endEdit();
    setDirty(true);
    return true;
}

void CControl::beginEdit()
{
    editing = true;
    if (listener)
        listener->controlBeginEdit(this);
    if (parentFrame)
        parentFrame->beginEdit(tag);
}

void CControl::endEdit()
{
    editing = false;
    // Reverse order of beginEdit(), so the listener's calls enclose the frame's.
    if (parentFrame)
        parentFrame->endEdit(tag);
    if (listener)
        listener->controlEndEdit(this);
}

void CControl::notifyListener()
{
    if (listener)
        listener->valueChanged(this);
}

bool CControl::wheelStep(float distance)
{
    if (!getMouseEnabled())
        return false;
    const float before = value;
    // With range 0 … 1 and wheelInc 0.1, one step from 0.95 gives 1.05, then bounded to 1.
    value += distance * wheelInc * getRange();
    bounceValue();
    if (value != before) {
        beginEdit();
        notifyListener();
        endEdit();
        setDirty(true);
    }
    return true;
}
