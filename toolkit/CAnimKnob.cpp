/*
 * Draws a knob as one picture out of a vertical strip: imageIndex() turns the value into a picture
 * number, and draw() moves the source point down by that many picture heights.
 */
#include "toolkit/CAnimKnob.h"

#include "toolkit/CBitmap.h"
#include "toolkit/CDrawContext.h"

#include <cmath>

CAnimKnob::CAnimKnob(const CRect& r, CControlListener* l, long t, long n, CCoord imageHeight, CBitmap* bitmap,
                     const CPoint& o)
    : CKnob(r, l, t, bitmap, nullptr, o), subPixmaps(n > 0 ? n : 1), heightOfOneImage(imageHeight > 0 ? imageHeight : 1)
{
}

CAnimKnob::CAnimKnob(const CRect& r, CControlListener* l, long t, CBitmap* bitmap, const CPoint& o)
    : CKnob(r, l, t, bitmap, nullptr, o), subPixmaps(1), heightOfOneImage(r.height() > 0 ? r.height() : 1)
{
    // Counts whole pictures only: a strip 100 high with pictures of 30 gives 3.
    if (bitmap && bitmap->getHeight() >= heightOfOneImage)
        subPixmaps = static_cast<long>(bitmap->getHeight() / heightOfOneImage);
}

long CAnimKnob::imageIndex() const
{
    const float range = vmax - vmin;
    float pos = range != 0 ? (value - vmin) / range : 0.0f;
    // Written as a negation so that NaN also becomes 0.
    if (!(pos >= 0))
        pos = 0;
    if (pos > 1)
        pos = 1;
    if (inverseBitmap)
        pos = 1 - pos;
    // With 5 pictures, a position of 0.6 gives 2.4 and so picture 2.
    return static_cast<long>(std::lround(pos * static_cast<float>(subPixmaps - 1)));
}

void CAnimKnob::draw(CDrawContext* context)
{
    if (background) {
        const CPoint source(offset.h, offset.v + imageIndex() * heightOfOneImage);
        background->draw(context, size, source);
    }
    oldValue = value;
    setDirty(false);
}
