// A knob whose position follows the logarithm of the value it reports: the
// external value (what setValue takes and getValue, getOldValue and
// getDefaultValue answer) is an exponential function of the position with
// base f, the factor:
//
//     value(p)    = (f^p − f^min) × scale + min,  scale = (max − min) / (f^max − f^min)
//     position(v) = log_f((v − min) / scale + f^min)
//
// With factor 2 and the range 0 … 1 half of the travel reports 0.41421, so
// the low end of a parameter's range gets more of the travel. The stored
// value, old value and default value are positions; the knob draws and drags
// them as CKnob does. The mapping constants are single precision, so the
// range is best kept short (the factory leaves it 0 … 1): f^min must not
// underflow nor f^max overflow.
//
// Mouse: Control + left click sets the position of the default and reports
// it (no edit is opened); any other left click opens an edit that the
// release closes. Dragging follows the frame's knob mode, with Alt swapping
// linear and circular: linear moves the position by the range over 200
// pixels (Shift: divided by the zoom factor), right or up raising it;
// circular sets the position under the mouse, refusing jumps of more than
// half the range from where the drag began. Clicks with other buttons are
// not the knob's.
//
// Threads: main thread only.
#pragma once

#include "toolkit/CKnob.h"

class CLogKnob : public CKnob
{
public:
    // A factor of 1 or below (or not finite) is replaced by 2.
    CLogKnob(const CRect& size, CControlListener* listener, long tag, CBitmap* background, CBitmap* handle,
             const CPoint& offset, float factor);
    CLogKnob(const CLogKnob& other) = default;
    ~CLogKnob() override = default;

    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const long& buttons) override;

    // External values: limited to min … max, stored as their positions.
    void setValue(float value) override;
    float getValue() const override;
    void setOldValue(float value) override;
    float getOldValue() const override;
    void setDefaultValue(float value) override;
    float getDefaultValue() const override;
    // The range of the external values (and of the positions).
    void setMin(float value) override;
    void setMax(float value) override;

    // The external value and default stay; their positions move.
    virtual void setFactor(float f);
    virtual float toPosition(float value) const;
    virtual float toValue(float position) const;

    float getFactor() const { return factor; }
    // The stored value: the knob's position.
    float getPosition() const { return value; }

    CLASS_METHODS(CLogKnob, CKnob)

protected:
    // Recomputes the mapping constants from the factor and the range.
    void computeMapping();
    float limited(float v) const;

    float factor = 2.0f;       // the base f of the mapping
    float invLogFactor = 0.0f; // 1 / log10(f)
    float scale = 1.0f;        // (max − min) / (f^max − f^min)
    float invScale = 1.0f;     // 1 / scale
    float powMin = 1.0f;       // f^min
};
