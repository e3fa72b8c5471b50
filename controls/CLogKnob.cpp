/*
 * Converts between the value a listener sees and the knob's position along an exponential curve
 * whose constants are cached. The inherited value, oldValue and defaultValue hold positions, so
 * the setters limit and convert on the way in and the getters convert back on the way out. The
 * mouse handlers work on positions directly. The constants depend on factor, vmin and vmax, so a
 * change to one of these has to be followed by computeMapping() before the next conversion.
 */
#include "controls/CLogKnob.h"

#include "toolkit/CFrame.h"

#include <cmath>

namespace {

float validFactor(float f)
{
    // The comparison is false for NaN as well, which therefore also ends as 2. A factor of 1 would
    // make log10(factor) zero and f^max equal to f^min, leaving computeMapping() to divide by
    // zero.
    return f > 1.0f && std::isfinite(f) ? f : 2.0f;
}

} // namespace

CLogKnob::CLogKnob(const CRect& r, CControlListener* l, long t, CBitmap* bitmap, CBitmap* handleBitmap, const CPoint& o,
                   float f)
    : CKnob(r, l, t, bitmap, handleBitmap, o), factor(validFactor(f))
{
    computeMapping();
    compute();
    setDirty(true);
}

void CLogKnob::computeMapping()
{
    factor = validFactor(factor);
    invLogFactor = 1.0f / std::log10(factor);
    powMin = std::pow(factor, vmin);
    scale = (vmax - vmin) / (std::pow(factor, vmax) - powMin);
    invScale = 1.0f / scale;
}

float CLogKnob::toValue(float position) const
{
    // With factor 4 and the range 0 … 1, powMin is 1 and scale 1/3, so position 0.5 gives (2 − 1)
    // / 3 = 0.333.
    return (std::pow(factor, position) - powMin) * scale + vmin;
}

float CLogKnob::toPosition(float v) const
{
    // Callers limit v first: the argument of the logarithm then lies between f^min and f^max and
    // stays positive.
    return std::log10((v - vmin) * invScale + powMin) * invLogFactor;
}

float CLogKnob::limited(float v) const
{
    const float lo = std::min(vmin, vmax), hi = std::max(vmin, vmax);
    if (!(v >= lo))
        return lo; // below, or not a number
    return v > hi ? hi : v;
}

void CLogKnob::setValue(float v)
{
    CKnob::setValue(toPosition(limited(v)));
}

float CLogKnob::getValue() const
{
    return toValue(value);
}

void CLogKnob::setOldValue(float v)
{
    CKnob::setOldValue(toPosition(limited(v)));
}

float CLogKnob::getOldValue() const
{
    return toValue(oldValue);
}

void CLogKnob::setDefaultValue(float v)
{
    CKnob::setDefaultValue(toPosition(limited(v)));
}

float CLogKnob::getDefaultValue() const
{
    return toValue(defaultValue);
}

void CLogKnob::setMin(float v)
{
    vmin = v;
    computeMapping();
    compute();
    setDirty(true);
}

void CLogKnob::setMax(float v)
{
    vmax = v;
    computeMapping();
    compute();
    setDirty(true);
}

void CLogKnob::setFactor(float f)
{
    // Both are read through the old mapping; once the factor has changed, the same positions would
    // answer other values.
    const float external = getValue();
    const float externalDefault = getDefaultValue();
    factor = validFactor(f);
    computeMapping();
    setValue(external);
    setDefaultValue(externalDefault);
}

CMouseEventResult CLogKnob::onMouseDown(CPoint& where, const long& buttons)
{
    if (!(buttons & kLButton))
        return kMouseEventNotHandled;
    // An exact match: with Shift held as well, the click falls through and opens an edit.
    if (buttons == (kLButton | kControl)) {
        // The default at once; no drag follows, so no edit is opened.
        if (value != defaultValue) {
            value = defaultValue;
            setDirty(true);
            notifyListener();
        }
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    firstPoint = where;
    lastPoint = where;
    beginEdit();
    return kMouseEventHandled;
}

CMouseEventResult CLogKnob::onMouseUp(CPoint&, const long&)
{
    if (isEditing())
        endEdit();
    return kMouseEventHandled;
}

CMouseEventResult CLogKnob::onMouseMoved(CPoint& where, const long& buttons)
{
    if (!getMouseEnabled() || !(buttons & kLButton))
        return kMouseEventHandled;
    if (where == lastPoint)
        return kMouseEventHandled;
    const float before = value;
    const float range = vmax - vmin;
    if (useLinearDrag(buttons)) {
        float step = range / 200.0f;
        if (buttons & kShift)
            step = range / (200.0f * zoomFactor);
        // Vertical coordinates grow downwards, hence the subtraction: over a range of 1, moving 10
        // pixels right and 10 up gives d = 20 and raises the position by 0.1.
        const CCoord d = (where.h - lastPoint.h) - (where.v - lastPoint.v);
        value += static_cast<float>(d) * step;
        bounceValue();
    } else {
        CPoint start = firstPoint;
        start.offset(-size.left, -size.top);
        CPoint now = where;
        now.offset(-size.left, -size.top);
        const float s = valueFromPoint(start);
        const float n = valueFromPoint(now);
        const float halfRange = range / 2.0f;
        // Over 0 … 1, a drag begun at 0.9 that now reads 0.1 has jumped by 0.8, more than 0.5, so
        // the position is held at vmax.
        if (s - n > halfRange)
            value = vmax;
        else if (n - s > halfRange)
            value = vmin;
        else
            value = n;
    }
    if (value != before) {
        setDirty(true);
        notifyListener();
    }
    lastPoint = where;
    return kMouseEventHandled;
}
