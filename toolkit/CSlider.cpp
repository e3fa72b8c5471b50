#include "toolkit/CSlider.h"

#include "toolkit/CBitmap.h"
#include "toolkit/CDrawContext.h"

#include <cmath>

namespace {
// Without a handle bitmap a plain bar of this length marks the value.
constexpr CCoord kPlainHandleLength = 6;
} // namespace

// Positions arrive in container coordinates and are kept relative to the view: with r.left 10,
// positions 14 and 94 become 4 and 84.
CSlider::CSlider(const CRect& r, CControlListener* l, long t, long minPosition, long maxPosition, CBitmap* handleBitmap,
                 CBitmap* bitmap, const CPoint& o, long s)
    : CControl(r, l, t, bitmap), offset(o), style(s)
{
    setHandle(handleBitmap);
    const CCoord origin = isHorizontal() ? r.left : r.top;
    minPos = minPosition - origin;
    maxPos = maxPosition - origin;
    // Keeps the travel from being negative. The style, not the order of the arguments, decides
    // which end stands for min.
    if (maxPos < minPos)
        std::swap(minPos, maxPos);
}

CSlider::CSlider(const CSlider& other)
    : CControl(other), handle(other.handle), offset(other.offset), offsetHandle(other.offsetHandle),
      offsetHandleSet(other.offsetHandleSet), minPos(other.minPos), maxPos(other.maxPos), style(other.style),
      zoomFactor(other.zoomFactor), freeClick(other.freeClick), drawTransparentHandle(other.drawTransparentHandle)
{
}

CSlider::~CSlider() = default;

void CSlider::setHandle(CBitmap* bitmap)
{
    if (bitmap == handle.get())
        return;
    handle = bitmap;
    setDirty(true);
}

void CSlider::setOffsetHandle(const CPoint& p)
{
    offsetHandle = p;
    offsetHandleSet = true;
    setDirty(true);
}

void CSlider::setValue(float v)
{
    CControl::setValue(v);
    bounceValue();
}

CCoord CSlider::handleLength() const
{
    if (!handle)
        return kPlainHandleLength;
    return isHorizontal() ? handle->getWidth() : handle->getHeight();
}

CCoord CSlider::handleBreadth() const
{
    if (!handle)
        return isHorizontal() ? size.height() : size.width();
    return isHorizontal() ? handle->getHeight() : handle->getWidth();
}

CRect CSlider::getHandleRect() const
{
    const float range = vmax - vmin;
    float pos = range != 0 ? (value - vmin) / range : 0.0f;
    // Written as a negation so that NaN, which fails every comparison, also ends up at 0.
    if (!(pos >= 0))
        pos = 0;
    if (pos > 1)
        pos = 1;
    if (minAtFarEnd())
        pos = 1 - pos;
    // With minPos 4, maxPos 84 and a value a quarter up its range, the lead is 4 + 20 = 24; when
    // min is at the far end it is 4 + 60 = 64.
    const CCoord lead = minPos + static_cast<CCoord>(std::lround(pos * static_cast<float>(maxPos - minPos)));
    const CCoord breadth = handleBreadth();
    if (isHorizontal()) {
        // A set offset replaces the centring, and only its component across the travel is used.
        const CCoord across = offsetHandleSet ? offsetHandle.v : (size.height() - breadth) / 2;
        return CRect(size.left + lead, size.top + across, size.left + lead + handleLength(),
                     size.top + across + breadth);
    }
    const CCoord across = offsetHandleSet ? offsetHandle.h : (size.width() - breadth) / 2;
    return CRect(size.left + across, size.top + lead, size.left + across + breadth, size.top + lead + handleLength());
}

float CSlider::valueForLead(CCoord lead) const
{
    const CCoord travel = maxPos - minPos;
    // Inverse of getHandleRect: for travel from 4 to 84, lead 24 gives 0.25. Leads beyond the ends
    // are clamped, and zero travel avoids the division.
    float pos = travel > 0 ? static_cast<float>(lead - minPos) / static_cast<float>(travel) : 0.0f;
    pos = std::clamp(pos, 0.0f, 1.0f);
    if (minAtFarEnd())
        pos = 1 - pos;
    return vmin + pos * (vmax - vmin);
}

void CSlider::draw(CDrawContext* context)
{
    if (background)
        background->draw(context, size, offset);
    const CRect r = getHandleRect();
    if (handle) {
        if (drawTransparentHandle)
            handle->drawTransparent(context, r);
        else
            handle->draw(context, r);
    } else {
        context->setFillColor(kWhiteCColor);
        context->fillRect(r);
    }
    oldValue = value;
    setDirty(false);
}

CMouseEventResult CSlider::onMouseDown(CPoint& where, const long& buttons)
{
    if (!(buttons & kLButton))
        return kMouseEventNotHandled;
    // Leaves before beginEdit, so no drag starts and onMouseUp has no edit to close.
    if (checkDefaultValue(buttons))
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    const CRect h = getHandleRect();
    const CCoord lead = isHorizontal() ? h.left - size.left : h.top - size.top;
    const CCoord at = along(where);
    beginEdit();
    dragging = true;
    lastPoint = where;
    // Keeps the distance from lead to mouse, so the handle does not jump. With freeClick off this
    // also holds for clicks beside the handle, where the grip may be negative or longer than the
    // handle.
    if (h.pointInside(where) || !freeClick) {
        grip = at - lead;
    } else {
        // Centres the handle on the mouse: for a handle 20 long, a click at 60 gives grip 10 and
        // lead 50.
        grip = handleLength() / 2;
        const float before = value;
        value = valueForLead(at - grip);
        if (value != before) {
            setDirty(true);
            notifyListener();
        }
    }
    return kMouseEventHandled;
}

CMouseEventResult CSlider::onMouseUp(CPoint&, const long&)
{
    // Only a drag begun by onMouseDown has an open edit, so a stray release must not call endEdit.
    if (dragging) {
        dragging = false;
        endEdit();
    }
    return kMouseEventHandled;
}

CMouseEventResult CSlider::onMouseMoved(CPoint& where, const long& buttons)
{
    if (!dragging || !(buttons & kLButton) || !getMouseEnabled())
        return kMouseEventHandled;
    const float before = value;
    if (buttons & kShift) {
        // Fine: the mouse's movement, divided by the zoom factor.
        const CCoord travel = maxPos - minPos;
        CCoord d = along(where) - along(lastPoint);
        // When min is at the far end, moving towards the near end has to raise the value.
        if (minAtFarEnd())
            d = -d;
        // A move of 8 over a travel of 80 with zoom factor 10 changes the value by 0.01 of its
        // range.
        if (travel > 0)
            value += static_cast<float>(d) / static_cast<float>(travel) * (vmax - vmin) / zoomFactor;
        bounceValue();
        // Keep the grip under the mouse for when Shift is let go.
        const CRect h = getHandleRect();
        // The handle moved less than the mouse, so the old grip would make it jump on the next
        // move without Shift.
        grip = along(where) - (isHorizontal() ? h.left - size.left : h.top - size.top);
    } else {
        // Computed from the absolute position, so rounding does not add up over a drag, and a
        // mouse past the end has to come back before the handle leaves it.
        value = valueForLead(along(where) - grip);
    }
    // Updated on coarse moves too, so pressing Shift in mid-drag measures from the latest point.
    lastPoint = where;
    if (value != before) {
        setDirty(true);
        notifyListener();
    }
    return kMouseEventHandled;
}

bool CSlider::onWheel(const CPoint&, const float& distance, const long& buttons)
{
    return wheelStep((buttons & kShift) ? distance / zoomFactor : distance);
}

// Forces the orientation bits whatever style is passed; the other bits, such as kRight, stay.
CHorizontalSlider::CHorizontalSlider(const CRect& r, CControlListener* l, long t, long minPosition, long maxPosition,
                                     CBitmap* handleBitmap, CBitmap* bitmap, const CPoint& o, long s)
    : CSlider(r, l, t, minPosition, maxPosition, handleBitmap, bitmap, o, (s & ~kVertical) | kHorizontal)
{
}

// Min lies at the bottom unless kTop is set, even if kBottom is missing from the style.
CVerticalSlider::CVerticalSlider(const CRect& r, CControlListener* l, long t, long minPosition, long maxPosition,
                                 CBitmap* handleBitmap, CBitmap* bitmap, const CPoint& o, long s)
    : CSlider(r, l, t, minPosition, maxPosition, handleBitmap, bitmap, o, (s & ~kHorizontal) | kVertical)
{
}
