// Sliders: a handle bitmap that travels between two positions over a
// background. The positions are the handle's leading edge in the container's
// coordinates (as the editor computes them from the view and handle sizes).
// The style picks the end that stands for min: kLeft or kRight for a
// horizontal slider, kBottom or kTop for a vertical one.
//
// Mouse: Control + left click resets to the default; a click on the handle
// grabs it where it was hit, a click elsewhere moves the handle's centre to
// the mouse; Shift moves by the zoom factor more finely.
#pragma once

#include "toolkit/CControl.h"

enum CSliderStyle : long
{
    kHorizontal = 1 << 0,
    kVertical = 1 << 1,
    kLeft = 1 << 3,
    kRight = 1 << 4,
    kTop = 1 << 5,
    kBottom = 1 << 6,
};

class CSlider : public CControl
{
public:
    CSlider(const CRect& size, CControlListener* listener, long tag, long minPos, long maxPos, CBitmap* handle,
            CBitmap* background, const CPoint& offset, long style);
    CSlider(const CSlider& other);
    ~CSlider() override;

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const long& buttons) override;
    bool onWheel(const CPoint& where, const float& distance, const long& buttons) override;
    void setValue(float v) override;

    // Where the handle is drawn for the current value (container
    // coordinates).
    CRect getHandleRect() const;

    void setHandle(CBitmap* bitmap);
    CBitmap* getHandle() const { return handle.get(); }
    // The handle's offset across the travel (default: centred).
    void setOffsetHandle(const CPoint& p);
    void setZoomFactor(float f) { zoomFactor = f > 0 ? f : 1.0f; }
    float getZoomFactor() const { return zoomFactor; }
    void setFreeClick(bool state) { freeClick = state; }
    bool getFreeClick() const { return freeClick; }
    void setDrawTransparentHandle(bool state) { drawTransparentHandle = state; }
    long getStyle() const { return style; }
    bool isHorizontal() const { return (style & kVertical) == 0; }

    CLASS_METHODS(CSlider, CControl)

protected:
    bool minAtFarEnd() const { return isHorizontal() ? (style & kRight) != 0 : (style & kTop) == 0; }
    CCoord handleLength() const;
    CCoord handleBreadth() const;
    // Mouse coordinate along the travel, relative to the view.
    CCoord along(const CPoint& where) const { return isHorizontal() ? where.h - size.left : where.v - size.top; }
    float valueForLead(CCoord lead) const;

    CShared<CBitmap> handle;
    CPoint offset;       // background source offset
    CPoint offsetHandle; // handle placement across the travel
    bool offsetHandleSet = false;
    long minPos; // handle lead at one end, relative to the view
    long maxPos;
    long style;
    float zoomFactor = 10.0f;
    bool freeClick = true;
    bool drawTransparentHandle = true;
    CCoord grip = 0; // where the handle was grabbed, from its lead
    CPoint lastPoint;
    bool dragging = false;
};

class CHorizontalSlider : public CSlider
{
public:
    CHorizontalSlider(const CRect& size, CControlListener* listener, long tag, long minPos, long maxPos,
                      CBitmap* handle, CBitmap* background, const CPoint& offset = CPoint(0, 0), long style = kLeft);
    CHorizontalSlider(const CHorizontalSlider& other) = default;
    CLASS_METHODS(CHorizontalSlider, CSlider)
};

class CVerticalSlider : public CSlider
{
public:
    CVerticalSlider(const CRect& size, CControlListener* listener, long tag, long minPos, long maxPos, CBitmap* handle,
                    CBitmap* background, const CPoint& offset = CPoint(0, 0), long style = kBottom);
    CVerticalSlider(const CVerticalSlider& other) = default;
    CLASS_METHODS(CVerticalSlider, CSlider)
};
