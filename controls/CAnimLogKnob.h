// A logarithmic knob shown as one image of a vertical strip: the position
// (0 … 1 over the range) picks the image, rounded down to a whole image,
// except that the full position shows the last one. It moves and reports
// like CLogKnob.
//
// Threads: main thread only.
#pragma once

#include "controls/CLogKnob.h"

class CAnimLogKnob : public CLogKnob
{
public:
    // subPixmaps images of heightOfOneImage pixels each, one above the other
    // in background; counts below 1 count as 1.
    CAnimLogKnob(const CRect& size, CControlListener* listener, long tag, long subPixmaps, CCoord heightOfOneImage,
                 CBitmap* background, const CPoint& offset, float factor);
    CAnimLogKnob(const CAnimLogKnob& other) = default;
    ~CAnimLogKnob() override = default;

    void draw(CDrawContext* context) override;

    // The strip offset (pixels from its top) drawn for the current position.
    CCoord stripOffset() const;

    void setInverseBitmap(bool state);
    bool getInverseBitmap() const { return inverseBitmap; }
    long getNumSubPixmaps() const { return subPixmaps; }
    CCoord getHeightOfOneImage() const { return heightOfOneImage; }

    CLASS_METHODS(CAnimLogKnob, CLogKnob)

protected:
    long subPixmaps;
    CCoord heightOfOneImage;
    bool inverseBitmap = false;
};
