/*
 * Turns mouse drags and wheel steps into a control value, and the value into a handle position on
 * a circle. Both directions share the coefficients that compute() derives from the value limits
 * and the angles, so whatever changes one of those must call it again. A press records the
 * starting point and angle value; each move then changes the value by pixel distance, by change of
 * angle or by the angle itself, depending on the frame's knob mode and Alt. Angles are in radians,
 * counted counterclockwise from the right, while the value grows clockwise from the start angle.
 */
#include "toolkit/CKnob.h"

#include "toolkit/CBitmap.h"
#include "toolkit/CDrawContext.h"
#include "toolkit/CFrame.h"

#include <cmath>
#include <numbers>

namespace {
constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kTwoPi = 2.0f * kPi;
} // namespace

// The default sweep starts at the lower left (1.25π) and runs 1.5π clockwise to the lower right,
// leaving a gap of 0.5π at the bottom.
CKnob::CKnob(const CRect& r, CControlListener* l, long t, CBitmap* bitmap, CBitmap* handleBitmap, const CPoint& o)
    : CControl(r, l, t, bitmap), offset(o), startAngle(1.25f * kPi), rangeAngle(1.5f * kPi)
{
    setHandleBitmap(handleBitmap);
    compute();
}

// The copy shares the handle bitmap; the state of a running drag is not taken over.
CKnob::CKnob(const CKnob& other)
    : CControl(other), handle(other.handle), offset(other.offset), colorHandle(other.colorHandle),
      colorShadowHandle(other.colorShadowHandle), insetValue(other.insetValue), zoomFactor(other.zoomFactor),
      startAngle(other.startAngle), rangeAngle(other.rangeAngle), halfAngle(other.halfAngle), aCoef(other.aCoef),
      bCoef(other.bCoef)
{
}

CKnob::~CKnob() = default;

void CKnob::setHandleBitmap(CBitmap* bitmap)
{
    if (bitmap == handle.get())
        return;
    handle = bitmap;
    setDirty(true);
}

void CKnob::setStartAngle(float angle)
{
    startAngle = angle;
    compute();
}

void CKnob::setRangeAngle(float angle)
{
    rangeAngle = angle;
    compute();
}

// aCoef is value per radian and bCoef the value at the start angle. halfAngle is half the gap,
// 0.25π for a sweep of 1.5π.
void CKnob::compute()
{
    // A zero sweep would divide by zero.
    const float range = rangeAngle != 0 ? rangeAngle : 1.0f;
    aCoef = (vmax - vmin) / range;
    bCoef = vmin;
    halfAngle = (kTwoPi - std::fabs(rangeAngle)) * 0.5f;
    setDirty(true);
}

void CKnob::setValue(float v)
{
    CControl::setValue(v);
    bounceValue();
}

void CKnob::setMin(float v)
{
    CControl::setMin(v);
    compute();
}

void CKnob::setMax(float v)
{
    CControl::setMax(v);
    compute();
}

// The result is relative to the knob's top left corner. With limits 0 and 1 and the default
// angles, 0.5 travels 0.75π to the angle 0.5π, straight up.
void CKnob::valueToPoint(CPoint& point) const
{
    float v = value;
    const float lo = std::min(vmin, vmax), hi = std::max(vmin, vmax);
    // Written as a negation so that NaN also ends at the lower limit.
    if (!(v >= lo))
        v = lo;
    if (v > hi)
        v = hi;
    // aCoef is 0 when both limits are equal; the handle then rests at the start angle.
    const float travel = aCoef != 0 ? (v - bCoef) / aCoef : 0.0f;
    const float alpha = startAngle - travel;
    const float cx = size.width() / 2.0f, cy = size.height() / 2.0f;
    const float radius = std::min(cx, cy) - static_cast<float>(insetValue);
    point.h = static_cast<CCoord>(std::lround(cx + std::cos(alpha) * radius));
    point.v = static_cast<CCoord>(std::lround(cy - std::sin(alpha) * radius));
}

float CKnob::valueFromPoint(const CPoint& point) const
{
    const float cx = size.width() / 2.0f, cy = size.height() / 2.0f;
    const float dx = point.h - cx, dy = cy - point.v;
    // The exact centre has no direction, so the value stays as it is.
    if (dx == 0 && dy == 0)
        return value;
    const float alpha = std::atan2(dy, dx);
    // Clockwise travel from the start angle, 0 … 2π.
    float travel = std::fmod(startAngle - alpha, kTwoPi);
    // fmod keeps the sign of its dividend: start angle 0 and alpha 0.5π give -0.5π, which becomes
    // 1.5π.
    if (travel < 0)
        travel += kTwoPi;
    const float range = std::fabs(rangeAngle);
    if (travel > range) {
        // In the gap: the nearer end.
        travel = (travel - range < halfAngle) ? range : 0.0f;
    }
    return bCoef + aCoef * travel * (rangeAngle < 0 ? -1.0f : 1.0f);
}

// Alt swaps the behaviour: linear mode turns circular, the two circular modes turn linear. Without
// a frame the mode is circular.
bool CKnob::useLinearDrag(long buttons) const
{
    const long mode = parentFrame ? parentFrame->getKnobMode() : static_cast<long>(kCircularMode);
    const bool alt = (buttons & kAlt) != 0;
    return (mode == kLinearMode) != alt;
}

CMouseEventResult CKnob::onMouseDown(CPoint& where, const long& buttons)
{
    if (!(buttons & kLButton))
        return kMouseEventNotHandled;
    if (checkDefaultValue(buttons))
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    // The press itself leaves the value alone; it only sets what the first move is measured
    // against.
    firstPoint = where;
    lastPoint = where;
    entryValue = value;
    CPoint local = where;
    local.offset(-size.left, -size.top);
    lastAngleValue = valueFromPoint(local);
    dragging = true;
    beginEdit();
    return kMouseEventHandled;
}

CMouseEventResult CKnob::onMouseUp(CPoint&, const long&)
{
    // The flag pairs each endEdit() with the beginEdit() of a press; a release without a drag ends
    // nothing.
    if (dragging) {
        dragging = false;
        endEdit();
    }
    return kMouseEventHandled;
}

CMouseEventResult CKnob::onMouseMoved(CPoint& where, const long& buttons)
{
    if (!dragging || !(buttons & kLButton) || !getMouseEnabled())
        return kMouseEventHandled;
    if (where == lastPoint)
        return kMouseEventHandled;
    const float before = value;
    const float range = vmax - vmin;
    if (useLinearDrag(buttons)) {
        float step = range / 200.0f;
        if (buttons & kShift)
            step /= zoomFactor;
        // Right and up both raise the value, and 200 pixels cover the whole range: 10 right and 5
        // up make 15 steps, 0.075 on a range of 1.
        const CCoord d = (where.h - lastPoint.h) - (where.v - lastPoint.v);
        value += static_cast<float>(d) * step;
        bounceValue();
    } else {
        CPoint local = where;
        local.offset(-size.left, -size.top);
        const float now = valueFromPoint(local);
        const long mode = parentFrame ? parentFrame->getKnobMode() : static_cast<long>(kCircularMode);
        const float halfRange = std::fabs(range) / 2;
        // A jump of more than half the range between two moves counts as crossing the gap, as from
        // 0.95 to 0.05 on 0 to 1.
        const bool crossesGap = std::fabs(now - lastAngleValue) > halfRange;
        if (mode == kRelativCircularMode && !(buttons & kAlt)) {
            // Follow the change of angle, not the angle itself.
            if (!crossesGap) {
                float delta = now - lastAngleValue;
                if (buttons & kShift)
                    delta /= zoomFactor;
                value += delta;
                bounceValue();
                lastAngleValue = now;
            }
        } else if (crossesGap) {
            // The mouse went across the gap: stay at the end it left from
            // until it comes back.
            value = lastAngleValue > (vmin + vmax) / 2 ? vmax : vmin;
        } else {
            value = now;
            lastAngleValue = now;
        }
    }
    // Updated on every move, so linear steps count from the previous position and pressing Shift
    // midway causes no jump.
    lastPoint = where;
    if (value != before) {
        setDirty(true);
        notifyListener();
    }
    return kMouseEventHandled;
}

bool CKnob::onWheel(const CPoint&, const float& distance, const long& buttons)
{
    return wheelStep((buttons & kShift) ? distance / zoomFactor : distance);
}

void CKnob::drawHandle(CDrawContext* context)
{
    CPoint p;
    valueToPoint(p);
    if (handle) {
        const CCoord w = handle->getWidth(), h = handle->getHeight();
        // Centres the bitmap on the handle point, moved from knob to frame coordinates.
        CRect r(size.left + p.h - w / 2, size.top + p.v - h / 2, 0, 0);
        r.right = r.left + w;
        r.bottom = r.top + h;
        handle->draw(context, r);
        return;
    }
    const CPoint centre(size.left + size.width() / 2, size.top + size.height() / 2);
    const CPoint tip(size.left + p.h, size.top + p.v);
    context->setLineWidth(1);
    context->setFrameColor(colorShadowHandle);
    // The shadow, one pixel right and down, goes first so that the handle line covers it where
    // they meet.
    context->drawLine(CPoint(centre.h + 1, centre.v + 1), CPoint(tip.h + 1, tip.v + 1));
    context->setFrameColor(colorHandle);
    context->drawLine(centre, tip);
}

void CKnob::draw(CDrawContext* context)
{
    if (background)
        background->draw(context, size, offset);
    drawHandle(context);
    oldValue = value;
    setDirty(false);
}
