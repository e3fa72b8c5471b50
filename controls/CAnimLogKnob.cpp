#include "controls/CAnimLogKnob.h"

#include "toolkit/CBitmap.h"
#include "toolkit/CDrawContext.h"

CAnimLogKnob::CAnimLogKnob(const CRect& r, CControlListener* l, long t, long n, CCoord imageHeight, CBitmap* bitmap,
                           const CPoint& o, float f)
    : CLogKnob(r, l, t, bitmap, nullptr, o, f), subPixmaps(n > 0 ? n : 1),
      heightOfOneImage(imageHeight > 0 ? imageHeight : 1)
{
}

void CAnimLogKnob::setInverseBitmap(bool state)
{
    inverseBitmap = state;
    setDirty(true);
}

CCoord CAnimLogKnob::stripOffset() const
{
    const float range = vmax - vmin;
    // The position over the range (the factory's range is 0 … 1 already).
    const float x = range != 0 ? (value - vmin) / range : 0.0f;
    const float shown = inverseBitmap ? 1.0f - x : x;
    const CCoord last = heightOfOneImage * (subPixmaps - 1);
    if (!(shown > 0.0f))
        return 0; // also for a position that is not a number
    if (shown >= 1.0f)
        return last;
    const auto d = static_cast<CCoord>(shown * static_cast<float>(last));
    // Rounded down to a whole image; only the full travel shows the last.
    return d >= last ? last : d / heightOfOneImage * heightOfOneImage;
}

void CAnimLogKnob::draw(CDrawContext* context)
{
    if (background && background->isLoaded()) {
        const CPoint source(offset.h, offset.v + stripOffset());
        if (getTransparency())
            background->drawTransparent(context, size, source);
        else if (const CPixelImage* image = background->imageFor(context->getScale()))
            context->drawImage(*image, size, source, 1.0f, true);
    }
    oldValue = value;
    setDirty(false);
}
