/*
 * Draws a meter by splitting the view into a lit and a dark part, each cut from its own bitmap at
 * the same place. Each draw moves the shown share, kept in oldValue, towards the current value, so
 * the fall advances per redraw and not by time. While the two differ, draw leaves the view dirty,
 * which keeps the redraws coming.
 */
#include "toolkit/CVuMeter.h"

#include "toolkit/CBitmap.h"
#include "toolkit/CDrawContext.h"

#include <cmath>

CVuMeter::CVuMeter(const CRect& r, CBitmap* on, CBitmap* off, long n, long s)
    : CControl(r, nullptr, 0, nullptr), nbLed(n > 0 ? n : 1), style(s)
{
    setOnBitmap(on);
    setOffBitmap(off);
    // oldValue is the shown (decaying) value, as a share of the range.
    oldValue = 0;
}

// litCount is not carried over: a copy reports 0 until it is drawn.
CVuMeter::CVuMeter(const CVuMeter& other)
    : CControl(other), onBitmap(other.onBitmap), offBitmap(other.offBitmap), nbLed(other.nbLed), style(other.style),
      decreaseValue(other.decreaseValue)
{
}

CVuMeter::~CVuMeter() = default;

void CVuMeter::setOnBitmap(CBitmap* bitmap)
{
    onBitmap = bitmap;
    setDirty(true);
}

void CVuMeter::setOffBitmap(CBitmap* bitmap)
{
    offBitmap = bitmap;
    setDirty(true);
}

void CVuMeter::draw(CDrawContext* context)
{
    const float range = vmax - vmin;
    const float drawnValue = value;
    float target = range != 0 ? (drawnValue - vmin) / range : 0.0f;
    // Written as a negation so that a NaN share also becomes 0.
    if (!(target >= 0))
        target = 0;
    if (target > 1)
        target = 1;
    float shown = oldValue - decreaseValue;
    if (shown < target)
        shown = target;
    oldValue = shown;
    litCount = static_cast<long>(std::lround(shown * static_cast<float>(nbLed)));

    const bool horizontal = (style & kHorizontal) != 0;
    const CCoord length = horizontal ? size.width() : size.height();
    // Multiplied before dividing, as CCoord is integral: 7 of 10 LEDs over 96 pixels give 672 / 10
    // = 67.
    const CCoord lit = litCount * length / nbLed;
    CRect litRect = size, darkRect = size;
    CPoint litSource, darkSource;
    if (horizontal) {
        litRect.right = size.left + lit;
        darkRect.left = litRect.right;
        darkSource = CPoint(lit, 0);
    } else {
        litRect.top = size.bottom - lit;
        darkRect.bottom = litRect.top;
        litSource = CPoint(0, size.height() - lit);
    }
    if (offBitmap && !darkRect.isEmpty())
        offBitmap->draw(context, darkRect, darkSource);
    if (onBitmap && !litRect.isEmpty())
        onBitmap->draw(context, litRect, litSource);
    // Still falling, or given a new value while drawing (the audio thread
    // sets meter values): draw again on the next idle.
    CView::setDirty(shown > target || static_cast<float>(value) != drawnValue);
}
