// The narrow drawing interface under the toolkit. Everything the views draw
// goes through CDrawDevice onto a CPixelImage; the cairo back end in
// toolkit/cairo implements both, and another back end (GDI+) would replace
// only that folder. Images are 32-bit premultiplied ARGB, native byte order.
#pragma once

#include "toolkit/CGeometry.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class CPixelImage
{
public:
    virtual ~CPixelImage() = default;

    virtual int getWidth() const = 0;
    virtual int getHeight() const = 0;
    // Row-major pixels; stride in bytes. The pointers stay valid for the
    // life of the image.
    virtual std::uint32_t* pixels() = 0;
    virtual const std::uint32_t* pixels() const = 0;
    virtual int getStride() const = 0;
    // Tell the back end that pixels() were written directly.
    virtual void markChanged() = 0;
    // Every pixel has full alpha (known for decoded bitmaps), so that
    // drawing it is a plain copy. Writing pixels() clears it.
    virtual bool isOpaque() const = 0;
    virtual void setOpaque(bool state) = 0;

    std::uint32_t pixelAt(int x, int y) const
    {
        return pixels()[static_cast<std::size_t>(y) * (getStride() / 4) + static_cast<std::size_t>(x)];
    }
};

class CDrawDevice
{
public:
    virtual ~CDrawDevice() = default;

    // Clip to rect (device pixels) until resetClip; clips do not nest.
    virtual void setClip(const CRect& rect) = 0;
    virtual void resetClip() = 0;

    virtual void fillRect(const CRect& rect, const CColor& color) = 0;
    // Makes rect fully transparent.
    virtual void clearRect(const CRect& rect) = 0;
    // A stroke of lineWidth pixels just inside rect.
    virtual void strokeRect(const CRect& rect, const CColor& color, int lineWidth) = 0;
    virtual void drawLine(const CPoint& from, const CPoint& to, const CColor& color, int lineWidth) = 0;
    virtual void fillEllipse(const CRect& rect, const CColor& color) = 0;
    virtual void strokeEllipse(const CRect& rect, const CColor& color, int lineWidth) = 0;
    // Copies the part of image at source onto dest (same size as dest),
    // blended with its alpha times globalAlpha (0 to 1); opaque copies the
    // pixels without blending.
    virtual void drawImage(const CPixelImage& image, const CRect& dest, const CPoint& source, float globalAlpha,
                           bool opaque) = 0;
    // One line of text, vertically centred in rect and aligned horizontally.
    virtual void drawText(const char* text, const CRect& rect, CFontRef font, const CColor& color,
                          CHoriTxtAlign align) = 0;
    virtual int textWidth(const char* text, CFontRef font) = 0;
};

// Back-end factories. Each answers null when the back end cannot make the
// object (size out of range, undecodable bytes); nothing throws.
namespace drawBackend {

constexpr int kMaxImageSide = 16384;

std::unique_ptr<CPixelImage> createImage(int width, int height);
std::unique_ptr<CDrawDevice> createDevice(CPixelImage& target);
// PNG bytes → image with premultiplied alpha (opaque when the PNG has none).
std::unique_ptr<CPixelImage> decodePng(const void* data, std::size_t size);
bool writePng(const CPixelImage& image, const char* path);
// PNG bytes of image (RGBA); answers false when encoding failed.
bool encodePng(const CPixelImage& image, std::vector<unsigned char>& out);

} // namespace drawBackend
