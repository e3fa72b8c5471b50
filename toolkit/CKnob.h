// A rotary knob: a background bitmap (drawn from an offset, so that a knob
// without its own bitmap can show the editor background at its place) and a
// handle (a bitmap centred on the handle point, or a line drawn from the
// centre). Its value goes from min at the start angle clockwise through the
// range angle to max.
//
// Mouse: Control + left click resets to the default. Dragging follows the
// frame's knob mode — linear (straight movement, 200 pixels for the range,
// Shift divides the step by the zoom factor) or circular (the value under
// the mouse; jumps across the gap at the bottom are refused) or relative
// circular (angle differences). Alt swaps linear and circular.
#pragma once

#include "toolkit/CControl.h"

enum CKnobMode
{
    kCircularMode = 0,
    kRelativCircularMode = 1,
    kLinearMode = 2,
};

class CKnob : public CControl
{
public:
    CKnob(const CRect& size, CControlListener* listener, long tag, CBitmap* background, CBitmap* handle,
          const CPoint& offset = CPoint(0, 0));
    CKnob(const CKnob& other);
    ~CKnob() override;

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const long& buttons) override;
    bool onWheel(const CPoint& where, const float& distance, const long& buttons) override;

    void setValue(float v) override;
    void setMin(float v) override;
    void setMax(float v) override;

    // Angles in radians; 0 points right, positive is counter-clockwise.
    virtual void setStartAngle(float angle);
    float getStartAngle() const { return startAngle; }
    virtual void setRangeAngle(float angle);
    float getRangeAngle() const { return rangeAngle; }
    // Recomputes the angle coefficients from the range and the angles.
    virtual void compute();

    // The handle point (view coordinates, relative to the top-left corner)
    // for the current value, and the value for a point.
    virtual void valueToPoint(CPoint& point) const;
    virtual float valueFromPoint(const CPoint& point) const;

    void setZoomFactor(float f) { zoomFactor = f > 0 ? f : 1.0f; }
    float getZoomFactor() const { return zoomFactor; }
    void setInsetValue(CCoord inset) { insetValue = inset; }
    CCoord getInsetValue() const { return insetValue; }
    void setHandleBitmap(CBitmap* bitmap);
    CBitmap* getHandleBitmap() const { return handle.get(); }
    void setColorHandle(const CColor& c) { colorHandle = c; }
    void setColorShadowHandle(const CColor& c) { colorShadowHandle = c; }
    const CPoint& getOffset() const { return offset; }

    CLASS_METHODS(CKnob, CControl)

protected:
    // Linear mode is chosen by the frame's knob mode and Alt.
    bool useLinearDrag(long buttons) const;
    virtual void drawHandle(CDrawContext* context);

    CShared<CBitmap> handle;
    CPoint offset;
    CColor colorHandle = kWhiteCColor;
    CColor colorShadowHandle = kGreyCColor;
    CCoord insetValue = 3;
    float zoomFactor = 1.5f;
    // Angle model: value = bCoef + aCoef × (startAngle − angle), over
    // rangeAngle; halfAngle is half the dead gap between max and min.
    float startAngle;
    float rangeAngle;
    float halfAngle = 0;
    float aCoef = 0;
    float bCoef = 0;
    // Drag state.
    CPoint firstPoint;
    CPoint lastPoint;
    float entryValue = 0;
    float lastAngleValue = 0;
    bool dragging = false;
};
