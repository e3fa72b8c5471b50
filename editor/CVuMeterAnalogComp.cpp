/*
 * Maps a level to a bar position, lets the movement state follow it and paints the two bitmaps on
 * either side of the resulting edge. setValue stores the position and marks the view dirty if
 * needed; draw advances the movement and keeps the view dirty until the bar arrives. Painting
 * needs the offscreen context, so outside attached and removed draw only clears the flag.
 */
#include "editor/CVuMeterAnalogComp.h"

#include "platform/SystemColor.h"
#include "toolkit/CBitmap.h"

#include <algorithm>
#include <cmath>

const CMeterScalePoint kGainReductionScale[kGainReductionScaleCount] = {
    {1.0f, 0.0f},      {0.96f, -0.5f},   {0.92f, -1.0f},    {0.89f, -1.5f}, {0.85f, -2.0f},    {0.82f, -3.0f},
    {0.78f, -4.0f},    {0.74f, -5.0f},   {0.65f, -7.0f},    {0.61f, -8.0f}, {0.56f, -9.0f},    {0.51f, -10.0f},
    {0.485f, -11.25f}, {0.457f, -12.5f}, {0.428f, -13.75f}, {0.4f, -15.0f}, {0.352f, -16.25f}, {0.323f, -17.5f},
    {0.295f, -18.75f}, {0.267f, -20.0f}, {0.22f, -22.5f},   {0.2f, -25.0f}, {0.17f, -27.5f},   {0.14f, -30.0f},
    {0.104f, -32.5f},  {0.07f, -35.0f},  {0.038f, -37.5f},  {0.0f, -40.0f},
};

// Clamping keeps a negative step count from becoming a huge vector size; setScale then refuses
// every n.
CVuMeterAnalogComp::CVuMeterAnalogComp(const CRect& r, CBitmap* on, CBitmap* off, long steps, long s)
    : CControl(r, nullptr, 0, nullptr), onBitmap(on), offBitmap(off), stepCount(steps), style(s),
      scale(static_cast<std::size_t>(std::max(0L, steps)) + 1), barRect(0, 0, r.width(), r.height()),
      restRect(0, 0, r.width(), r.height())
{
    value = 0.0f;
    oldValue = 0.0f;
}

CVuMeterAnalogComp::~CVuMeterAnalogComp() = default;

void CVuMeterAnalogComp::setValue(float v)
{
    value = hasScale ? mapLevel(v) : v;
    // The shown bar depends only on the bounded value and the movement
    // state: when it already rests there, a redraw would change nothing.
    if (feel.isFirst() || boundedValue() != feel.getLast())
        setDirty(true);
}

void CVuMeterAnalogComp::setScale(const CMeterScalePoint* points, int n)
{
    if (!points || n <= 0 || n > stepCount)
        return;
    std::copy(points, points + n, scale.begin());
    // The stored value is not mapped again; the new points apply from the next setValue.
    scaleCount = n;
    hasScale = true;
    setDirty(true);
}

float CVuMeterAnalogComp::mapLevel(float x) const
{
    if (!hasScale)
        return x;
    const CMeterScalePoint* p = scale.data();
    const int n = scaleCount;
    // Without the NaN test the level would fail every comparison and fall through to the last
    // point, full reduction.
    if (std::isnan(x) || x >= p[0].level)
        return p[0].position;
    if (x <= p[n - 1].level)
        return p[n - 1].position;
    // The strict lower bound keeps the divisor above zero. On the gain-reduction scale -6 dB lies
    // halfway between -5 and -7: 0.65 + 0.5 * 0.09 = 0.695.
    for (int k = 0; k + 1 < n; ++k)
        if (p[k + 1].level < x && x <= p[k].level)
            return p[k + 1].position +
                   (x - p[k + 1].level) / (p[k].level - p[k + 1].level) * (p[k].position - p[k + 1].position);
    // Only a scale whose levels do not descend gets here.
    return p[n - 1].position;
}

float CVuMeterAnalogComp::boundedValue() const
{
    const float lo = std::min(vmin, vmax), hi = std::max(vmin, vmax);
    float v = value;
    // Negated so that NaN takes the minimum; v < lo would let it through.
    if (!(v >= lo))
        v = lo;
    if (v > hi)
        v = hi;
    return v;
}

void CVuMeterAnalogComp::draw(CDrawContext* context)
{
    if (!context || !onBitmap || !offscreen) {
        setDirty(false);
        return;
    }
    const float target = boundedValue();
    const float v = feel.follow(target);
    oldValue = v;

    // The bar position in whole pixels of the on bitmap, snapped to one of
    // stepCount positions; single precision, truncated toward zero.
    const float steps = static_cast<float>(std::max(1L, stepCount));
    const float w = static_cast<float>(onBitmap->getWidth());
    // With a scale the value is the edge itself; without one it counts back from vmax, so vmax
    // lights the whole bar.
    const float share = std::clamp(hasScale ? v : vmax - v, 0.0f, 1.0f);
    // NOLINTNEXTLINE(bugprone-incorrect-roundings): share is non-negative, so this rounds half up
    const auto snapped = static_cast<float>(static_cast<long>(steps * share + 0.5f));
    // With 4 steps, share 0.6 and a 50-pixel bitmap, 2.4 + 0.5 truncates to 2, and 2 / 4 * 50 puts
    // the edge at pixel 25.
    const auto b = static_cast<CCoord>(snapped / steps * w);

    const CCoord width = offscreen->getWidth(), height = offscreen->getHeight();
    barRect = CRect(b, 0, width, height);
    restRect = CRect(0, 0, b, height);

    offscreen->setFillColor(faceColor);
    offscreen->fillRect(CRect(0, 0, width, height));
    if (offBitmap && !restRect.isEmpty())
        offBitmap->draw(offscreen.get(), restRect, CPoint(0, 0));
    // The offset equals the left edge of barRect, so the lit scale stays in place while the edge
    // moves.
    if (!barRect.isEmpty())
        onBitmap->draw(offscreen.get(), barRect, CPoint(b, 0));
    offscreen->copyFrom(context, size);

    // Still on its way to the value: draw again on the next idle.
    setDirty(v != target);
}

bool CVuMeterAnalogComp::attached(CView* parent)
{
    const platform::SystemColor face = platform::buttonFaceColor();
    faceColor = CColor{face.red, face.green, face.blue, 255};
    offscreen = std::make_unique<COffscreenContext>(getFrame(), size.width(), size.height(), faceColor);
    // An unusable context is dropped, so the null test in draw covers this failure too.
    if (!offscreen->isValid())
        offscreen.reset();
    return CControl::attached(parent);
}

bool CVuMeterAnalogComp::removed(CView* parent)
{
    offscreen.reset();
    return CControl::removed(parent);
}
