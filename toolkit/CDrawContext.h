// The drawing state the views draw with: colours, font, line width, pen
// position, the offset that maps view coordinates (relative to the view's
// container) to the frame's coordinates, and the scale that maps those to
// pixels of the target image. All drawing goes through the back end's
// CDrawDevice, in device pixels: every coordinate, line width and font size
// the views give is scaled here, so that a back end knows nothing of it.
//
// At a scale other than 1 each shape is the device image of the pixels it
// covers at 1 (a one-pixel line is a band one scaled pixel wide), images
// are taken to be drawn at the context's scale (CBitmap::imageFor), and
// text is drawn with the font at its scaled size.
#pragma once

#include "toolkit/CDrawDevice.h"
#include "toolkit/CGeometry.h"
#include "toolkit/CScaleTransform.h"

#include <memory>

class CBitmap;
class CFrame;

enum CDrawStyle
{
    kDrawStroked = 0,
    kDrawFilled,
    kDrawFilledAndStroked,
};

class CDrawContext
{
public:
    // Draws onto target through device; neither is owned.
    CDrawContext(CDrawDevice* device, CPixelImage* target, const CScaleTransform& scale = CScaleTransform());
    virtual ~CDrawContext() = default;

    CDrawContext(const CDrawContext&) = delete;
    CDrawContext& operator=(const CDrawContext&) = delete;

    void setOffset(const CPoint& o) { offset = o; }
    const CPoint& getOffset() const { return offset; }
    const CScaleTransform& getScale() const { return scale; }

    // Clip in view coordinates (the current offset applies).
    void setClipRect(const CRect& rect);
    CRect& getClipRect(CRect& rect) const;
    void resetClipRect();

    void setFillColor(const CColor& c) { fillColor = c; }
    CColor getFillColor() const { return fillColor; }
    void setFrameColor(const CColor& c) { frameColor = c; }
    CColor getFrameColor() const { return frameColor; }
    void setFontColor(const CColor& c) { fontColor = c; }
    CColor getFontColor() const { return fontColor; }
    void setLineWidth(CCoord width) { lineWidth = width; }
    CCoord getLineWidth() const { return lineWidth; }
    void setFont(CFontRef f) { font = f ? f : kNormalFontVerySmall; }
    CFontRef getFont() const { return font; }
    // Global fade of everything drawn, 0 to 1.
    void setGlobalAlpha(float alpha) { globalAlpha = alpha < 0 ? 0 : (alpha > 1 ? 1 : alpha); }
    float getGlobalAlpha() const { return globalAlpha; }

    void moveTo(const CPoint& p) { penPosition = p; }
    void lineTo(const CPoint& p);
    void drawLine(const CPoint& from, const CPoint& to);
    void drawRect(const CRect& rect, CDrawStyle style = kDrawStroked);
    void fillRect(const CRect& rect);
    void drawEllipse(const CRect& rect, CDrawStyle style = kDrawStroked);
    void drawString(const char* text, const CRect& rect, CHoriTxtAlign align = kCenterText);
    CCoord getStringWidth(const char* text);
    // Makes rect fully transparent.
    void clearRect(const CRect& rect);

    // Copies image (from source, in view coordinates of the image) into
    // rect; used by bitmaps and offscreens. The image has the context's
    // scale.
    void drawImage(const CPixelImage& image, const CRect& rect, const CPoint& source, float alpha, bool opaque);

    CDrawDevice* getDevice() const { return device; }
    CPixelImage* getImage() const { return target; }
    // Primitive operations sent to the device since construction (or the
    // last reset): lets tests and benchmarks see that nothing was drawn.
    long getDrawCount() const { return drawCount; }
    void resetDrawCount() { drawCount = 0; }

protected:
    CRect toDevice(const CRect& r) const
    {
        CRect d = r;
        d.offset(offset.h, offset.v);
        return scale.toDevice(d);
    }
    CPoint toDevice(const CPoint& p) const { return scale.toDevice(CPoint(p.h + offset.h, p.v + offset.v)); }
    // The device pixel under the centre of pixel p.
    CPoint centreToDevice(const CPoint& p) const;
    CColor faded(CColor c) const;
    // The font at its device size, in scaledFont.
    CFontRef deviceFont(CFontDesc& scaledFont) const;
    // The frame coordinates of the whole target.
    CRect targetBounds() const;
    // A stroke of lineWidth inside rect as four bands, each the device image
    // of its pixels.
    void strokeBands(const CRect& rect, const CColor& color);

    CDrawDevice* device;
    CPixelImage* target;
    CScaleTransform scale;
    CPoint offset;
    CPoint penPosition;
    CRect clipRect; // frame coordinates (offset applied, not scaled)
    CColor fillColor = kWhiteCColor;
    CColor frameColor = kBlackCColor;
    CColor fontColor = kWhiteCColor;
    CCoord lineWidth = 1;
    CFontRef font;
    float globalAlpha = 1.0f;
    long drawCount = 0;
};

// A drawing context with an image of its own, composed off screen and then
// copied onto another context in one operation.
class COffscreenContext : public CDrawContext
{
public:
    // The image has the frame's scale (1 without a frame) and room for width
    // × height at it. It starts filled with backgroundColor.
    COffscreenContext(CFrame* frame, long width, long height, const CColor& backgroundColor = kBlackCColor);
    ~COffscreenContext() override;

    CCoord getWidth() const { return width; }
    CCoord getHeight() const { return height; }
    bool isValid() const { return image != nullptr; }

    // Draws the offscreen image from srcOffset into destRect of dest,
    // blended by its alpha.
    void copyFrom(CDrawContext* dest, CRect destRect, CPoint srcOffset = CPoint(0, 0));
    // Copies without blending (the offscreen's alpha replaces what is there).
    void copyTo(CDrawContext* dest, CRect destRect, CPoint srcOffset = CPoint(0, 0));

private:
    CCoord width;
    CCoord height;
    std::unique_ptr<CPixelImage> image;
    std::unique_ptr<CDrawDevice> ownDevice;
};
