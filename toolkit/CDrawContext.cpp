/*
 * Turns shapes, text and images given in view coordinates into calls on a CDrawDevice in device
 * pixels. A shape call adds the offset, scales the result, fades its colour by the global alpha
 * and raises the draw count; without a device it sends nothing. At scale 1 lines and frames go to
 * the device's own routines, while at other scales thin straight lines and frames are built from
 * filled bands. An offscreen context does the same on an image of its own, which is later copied
 * onto another context through drawImage.
 */
#include "toolkit/CDrawContext.h"

#include "toolkit/CFrame.h"
#include "toolkit/PixelBlend.h"

#include <cmath>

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

CDrawContext::CDrawContext(CDrawDevice* dev, CPixelImage* image, const CScaleTransform& transform)
    : device(dev), target(image), scale(transform), font(&verySmallFont)
{
    resetClipRect();
}

CRect CDrawContext::targetBounds() const
{
    return target ? scale.coverOf(CRect(0, 0, target->getWidth(), target->getHeight())) : CRect();
}

// The offset is applied now and the clip stored in frame coordinates, so a later setOffset does
// not move it. With offset (10, 20), a rect (0, 0, 50, 50) is stored as (10, 20, 60, 70), then cut
// to the target.
void CDrawContext::setClipRect(const CRect& rect)
{
    clipRect = rect;
    clipRect.offset(offset.h, offset.v);
    clipRect.bound(targetBounds());
    if (device)
        device->setClip(scale.toDevice(clipRect));
}

CRect& CDrawContext::getClipRect(CRect& rect) const
{
    rect = clipRect;
    rect.offset(-offset.h, -offset.v);
    return rect;
}

void CDrawContext::resetClipRect()
{
    clipRect = targetBounds();
    if (device)
        device->resetClip();
}

// Adding 0.5 before the cast rounds to nearest: alpha 255 at a global alpha of 0.5 gives 128, not
// 127.
CColor CDrawContext::faded(CColor c) const
{
    if (globalAlpha < 1.0f)
        // NOLINTNEXTLINE(bugprone-incorrect-roundings): both factors are non-negative
        c.alpha = static_cast<std::uint8_t>(c.alpha * globalAlpha + 0.5f);
    return c;
}

CPoint CDrawContext::centreToDevice(const CPoint& p) const
{
    // The device pixel under (x + 1/2) × factor; the back end draws lines
    // through pixel centres.
    const double f = scale.getFactor();
    // floor, unlike a plain cast, also rounds down left of the origin. At factor 1.5, x = 3 gives
    // 5.25 and so pixel 5; x = -1 gives -0.75 and so pixel -1, not 0.
    return {static_cast<CCoord>(std::floor((static_cast<double>(p.h + offset.h) + 0.5) * f)),
            static_cast<CCoord>(std::floor((static_cast<double>(p.v + offset.v) + 0.5) * f))};
}

// The result may point to scaledFont, so the caller's object must outlive its use. At scale 1 the
// current font is returned and scaledFont stays untouched.
CFontRef CDrawContext::deviceFont(CFontDesc& scaledFont) const
{
    if (scale.isIdentity())
        return font;
    scaledFont = *font;
    scaledFont.size = scale.deviceFontSize(font->size > 0 ? font->size : 12);
    return &scaledFont;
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
    const CColor color = faded(frameColor);
    if (scale.isIdentity()) {
        device->drawLine(toDevice(from), toDevice(to), color, static_cast<int>(lineWidth));
        return;
    }
    // Both end points belong to the line, hence the + 1: from x = 2 to x = 5 the band spans 2 to
    // 6, four pixels.
    if (lineWidth <= 1 && (from.h == to.h || from.v == to.v)) {
        // The pixels of the line, as one band.
        const CRect pixels(std::min(from.h, to.h), std::min(from.v, to.v), std::max(from.h, to.h) + 1,
                           std::max(from.v, to.v) + 1);
        device->fillRect(toDevice(pixels), color);
        return;
    }
    device->drawLine(centreToDevice(from), centreToDevice(to), color, scale.deviceWidth(lineWidth));
}

void CDrawContext::strokeBands(const CRect& rect, const CColor& color)
{
    CRect r = rect;
    r.offset(offset.h, offset.v);
    const CCoord w = lineWidth;
    // When the bands would meet or overlap, the whole rect is filled: at height 3 and line width
    // 2, the top band would cover rows 0 and 1, the bottom one rows 1 and 2, and the sides would
    // have negative height.
    if (2 * w >= r.width() || 2 * w >= r.height()) {
        device->fillRect(scale.toDevice(r), color);
        return;
    }
    // Top and bottom across the whole width, the sides between them, so
    // that no pixel is blended twice.
    device->fillRect(scale.toDevice(CRect(r.left, r.top, r.right, r.top + w)), color);
    device->fillRect(scale.toDevice(CRect(r.left, r.bottom - w, r.right, r.bottom)), color);
    device->fillRect(scale.toDevice(CRect(r.left, r.top + w, r.left + w, r.bottom - w)), color);
    device->fillRect(scale.toDevice(CRect(r.right - w, r.top + w, r.right, r.bottom - w)), color);
}

void CDrawContext::drawRect(const CRect& rect, CDrawStyle style)
{
    if (!device)
        return;
    ++drawCount;
    if (style != kDrawStroked)
        device->fillRect(toDevice(rect), faded(fillColor));
    if (style != kDrawFilled) {
        if (scale.isIdentity())
            device->strokeRect(toDevice(rect), faded(frameColor), static_cast<int>(lineWidth));
        else if (lineWidth > 0 && !rect.isEmpty())
            strokeBands(rect, faded(frameColor));
    }
}

void CDrawContext::fillRect(const CRect& rect)
{
    drawRect(rect, kDrawFilled);
}

void CDrawContext::clearRect(const CRect& rect)
{
    if (device)
        device->clearRect(toDevice(rect));
}

void CDrawContext::drawEllipse(const CRect& rect, CDrawStyle style)
{
    if (!device)
        return;
    ++drawCount;
    if (style != kDrawStroked)
        device->fillEllipse(toDevice(rect), faded(fillColor));
    if (style != kDrawFilled)
        device->strokeEllipse(toDevice(rect), faded(frameColor),
                              scale.isIdentity() ? static_cast<int>(lineWidth) : scale.deviceWidth(lineWidth));
}

void CDrawContext::drawString(const char* text, const CRect& rect, CHoriTxtAlign align)
{
    if (!device || !text)
        return;
    ++drawCount;
    CFontDesc scaled{};
    device->drawText(text, toDevice(rect), deviceFont(scaled), faded(fontColor), align);
}

CCoord CDrawContext::getStringWidth(const char* text)
{
    if (!device)
        return 0;
    CFontDesc scaled{};
    const int width = device->textWidth(text, deviceFont(scaled));
    if (scale.isIdentity())
        return width;
    // Wide enough for the text at this scale, in view coordinates.
    return scale.coverOf(CRect(0, 0, width, 1)).right;
}

void CDrawContext::drawImage(const CPixelImage& image, const CRect& rect, const CPoint& source, float alpha,
                             bool opaque)
{
    if (!device)
        return;
    // Clip the destination to what the image holds from source on.
    CRect dest = toDevice(rect);
    const CPoint from = scale.toDevice(source);
    // What the image has left from the source point on: 100 pixels wide, starting at 30, leaves
    // 70, so a destination 80 wide is cut to 70. A source outside the image draws nothing and is
    // not counted.
    const CCoord availW = image.getWidth() - from.h, availH = image.getHeight() - from.v;
    if (availW <= 0 || availH <= 0 || from.h < 0 || from.v < 0)
        return;
    dest.right = std::min(dest.right, dest.left + availW);
    dest.bottom = std::min(dest.bottom, dest.top + availH);
    if (dest.isEmpty())
        return;
    ++drawCount;
    // A plain copy could not fade, so a global alpha below 1 turns opaque off.
    device->drawImage(image, dest, from, alpha * globalAlpha, opaque && globalAlpha >= 1.0f);
}

// The base starts without device or target, because the image's size depends on the scale that the
// base sets up. The body fills both in once the image exists.
COffscreenContext::COffscreenContext(CFrame* frame, long w, long h, const CColor& backgroundColor)
    : CDrawContext(nullptr, nullptr, frame ? frame->getScale() : CScaleTransform()), width(w), height(h),
      image(drawBackend::createImage(static_cast<int>(scale.toDevice(w)), static_cast<int>(scale.toDevice(h))))
{
    if (image) {
        ownDevice = drawBackend::createDevice(*image);
        device = ownDevice.get();
        target = image.get();
        // The base constructor found no target and left the clip empty.
        resetClipRect();
        // The fill replaces the image's initial transparent black exactly,
        // also for a background with alpha below 255.
        const CColor c = backgroundColor;
        auto* px = image->pixels();
        const std::uint32_t value = pixelBlend::toPremultiplied(
            (std::uint32_t{c.alpha} << 24) | (std::uint32_t{c.red} << 16) | (std::uint32_t{c.green} << 8) | c.blue);
        // Stride is in bytes and may exceed the width of a row, so rows are found through stride /
        // 4.
        for (int y = 0; y < image->getHeight(); ++y)
            for (int x = 0; x < image->getWidth(); ++x)
                px[y * (image->getStride() / 4) + x] = value;
        image->markChanged();
    } else {
        width = height = 0;
    }
}

// ownDevice is declared after image and so is destroyed first, before the image it draws on.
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
