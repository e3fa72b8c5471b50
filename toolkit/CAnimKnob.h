// A knob shown as one image of a vertical strip: image k of n stands for the
// value min + k / (n − 1) × range (the nearest image is shown). It moves
// like CKnob.
#pragma once

#include "toolkit/CKnob.h"

class CAnimKnob : public CKnob
{
public:
    CAnimKnob(const CRect& size, CControlListener* listener, long tag, long subPixmaps, CCoord heightOfOneImage,
              CBitmap* background, const CPoint& offset = CPoint(0, 0));
    // The image count from the strip: its height ÷ the view's height.
    CAnimKnob(const CRect& size, CControlListener* listener, long tag, CBitmap* background,
              const CPoint& offset = CPoint(0, 0));
    CAnimKnob(const CAnimKnob& other) = default;

    void draw(CDrawContext* context) override;

    void setInverseBitmap(bool state) { inverseBitmap = state; }
    bool getInverseBitmap() const { return inverseBitmap; }
    long getNumSubPixmaps() const { return subPixmaps; }
    CCoord getHeightOfOneImage() const { return heightOfOneImage; }
    // The image drawn for the current value (0 … subPixmaps − 1).
    long imageIndex() const;

    CLASS_METHODS(CAnimKnob, CKnob)

protected:
    long subPixmaps;
    CCoord heightOfOneImage;
    bool inverseBitmap = false;
};
