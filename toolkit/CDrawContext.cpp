#include "toolkit/CDrawContext.h"

namespace {
// "Arial" resolves through fontconfig (Liberation Sans on Debian), which
// keeps the metrics the window layouts were made for.
constexpr CFontDesc systemFont{"Arial", 12, kBoldFace};
constexpr CFontDesc veryBigFont{"Arial", 18, kNormalFace};
constexpr CFontDesc bigFont{"Arial", 14, kNormalFace};
constexpr CFontDesc normalFont{"Arial", 12, kNormalFace};
constexpr CFontDesc smallFont{"Arial", 11, kNormalFace};
constexpr CFontDesc smallerFont{"Arial", 10, kNormalFace};
constexpr CFontDesc verySmallFont{"Arial", 9, kNormalFace};
} // namespace

const CFontRef kSystemFont = &systemFont;
const CFontRef kNormalFontVeryBig = &veryBigFont;
const CFontRef kNormalFontBig = &bigFont;
const CFontRef kNormalFont = &normalFont;
const CFontRef kNormalFontSmall = &smallFont;
const CFontRef kNormalFontSmaller = &smallerFont;
const CFontRef kNormalFontVerySmall = &verySmallFont;

CDrawContext::CDrawContext(CDrawDevice* dev, CPixelImage* image) : device(dev), target(image), font(&verySmallFont)
{
    resetClipRect();
}

void CDrawContext::setClipRect(const CRect& rect)
{
    clipRect = toDevice(rect);
    if (target)
        clipRect.bound(CRect(0, 0, target->getWidth(), target->getHeight()));
    if (device)
        device->setClip(clipRect);
}

CRect& CDrawContext::getClipRect(CRect& rect) const
{
    rect = clipRect;
    rect.offset(-offset.h, -offset.v);
    return rect;
}

void CDrawContext::resetClipRect()
{
    clipRect = target ? CRect(0, 0, target->getWidth(), target->getHeight()) : CRect();
    if (device)
        device->resetClip();
}

CColor CDrawContext::faded(CColor c) const
{
    if (globalAlpha < 1.0f)
        // NOLINTNEXTLINE(bugprone-incorrect-roundings): both factors are non-negative
        c.alpha = static_cast<std::uint8_t>(c.alpha * globalAlpha + 0.5f);
    return c;
}

void CDrawContext::lineTo(const CPoint& p)
{
    drawLine(penPosition, p);
    penPosition = p;
}

void CDrawContext::drawLine(const CPoint& from, const CPoint& to)
{
    if (!device)
        return;
    ++drawCount;
    device->drawLine(toDevice(from), toDevice(to), faded(frameColor), static_cast<int>(lineWidth));
}

void CDrawContext::drawRect(const CRect& rect, CDrawStyle style)
{
    if (!device)
        return;
    ++drawCount;
    if (style != kDrawStroked)
        device->fillRect(toDevice(rect), faded(fillColor));
    if (style != kDrawFilled)
        device->strokeRect(toDevice(rect), faded(frameColor), static_cast<int>(lineWidth));
}

void CDrawContext::fillRect(const CRect& rect)
{
    drawRect(rect, kDrawFilled);
}

void CDrawContext::drawEllipse(const CRect& rect, CDrawStyle style)
{
    if (!device)
        return;
    ++drawCount;
    if (style != kDrawStroked)
        device->fillEllipse(toDevice(rect), faded(fillColor));
    if (style != kDrawFilled)
        device->strokeEllipse(toDevice(rect), faded(frameColor), static_cast<int>(lineWidth));
}

void CDrawContext::drawString(const char* text, const CRect& rect, CHoriTxtAlign align)
{
    if (!device || !text)
        return;
    ++drawCount;
    device->drawText(text, toDevice(rect), font, faded(fontColor), align);
}

CCoord CDrawContext::getStringWidth(const char* text)
{
    return device ? device->textWidth(text, font) : 0;
}

void CDrawContext::drawImage(const CPixelImage& image, const CRect& rect, const CPoint& source, float alpha,
                             bool opaque)
{
    if (!device)
        return;
    // Clip the destination to what the image holds from source on.
    CRect dest = rect;
    const CCoord availW = image.getWidth() - source.h, availH = image.getHeight() - source.v;
    if (availW <= 0 || availH <= 0 || source.h < 0 || source.v < 0)
        return;
    dest.right = std::min(dest.right, dest.left + availW);
    dest.bottom = std::min(dest.bottom, dest.top + availH);
    if (dest.isEmpty())
        return;
    ++drawCount;
    device->drawImage(image, toDevice(dest), source, alpha * globalAlpha, opaque && globalAlpha >= 1.0f);
}

COffscreenContext::COffscreenContext(CFrame* /*frame*/, long w, long h, const CColor& backgroundColor)
    : CDrawContext(nullptr, nullptr), width(w), height(h),
      image(drawBackend::createImage(static_cast<int>(w), static_cast<int>(h)))
{
    if (image) {
        ownDevice = drawBackend::createDevice(*image);
        device = ownDevice.get();
        target = image.get();
        resetClipRect();
        // The fill replaces the image's initial transparent black exactly,
        // also for a background with alpha below 255.
        CColor c = backgroundColor;
        auto* px = image->pixels();
        const std::uint32_t a = c.alpha;
        const std::uint32_t value = (a << 24) | (((c.red * a + 127) / 255) << 16) | (((c.green * a + 127) / 255) << 8) |
                                    ((c.blue * a + 127) / 255);
        for (int y = 0; y < image->getHeight(); ++y)
            for (int x = 0; x < image->getWidth(); ++x)
                px[y * (image->getStride() / 4) + x] = value;
        image->markChanged();
    } else {
        width = height = 0;
    }
}

COffscreenContext::~COffscreenContext() = default;

void COffscreenContext::copyFrom(CDrawContext* dest, CRect destRect, CPoint srcOffset)
{
    if (dest && image)
        dest->drawImage(*image, destRect, srcOffset, 1.0f, false);
}

void COffscreenContext::copyTo(CDrawContext* dest, CRect destRect, CPoint srcOffset)
{
    if (dest && image)
        dest->drawImage(*image, destRect, srcOffset, 1.0f, true);
}
