// A bitmap of the toolkit: decoded once (PNG through the back end), shared
// by reference count (remember/forget) between the editor's bitmap table and
// the views that draw it.
//
// A bitmap has a size in view coordinates and an image drawn at some scale
// (a picture of 49 × 49 at scale 2 has an image of 98 × 98). A context of
// the same scale draws the image as it is; a context of another scale gets
// a copy of the image at its own scale, made once, pixel for pixel through
// the two transforms (sharp, not smooth: the right image is drawn for the
// scale instead).
#pragma once

#include "toolkit/CDrawDevice.h"
#include "toolkit/CGeometry.h"
#include "toolkit/CScaleTransform.h"

#include <cstddef>
#include <functional>
#include <memory>

class CDrawContext;

// Finds the PNG resource with the given identifier in the module. On success
// data and size describe bytes that live as long as the module.
using CBitmapResourceLoader = bool (*)(long resourceId, const void** data, std::size_t* size);

// Gives a decoded picture that others share; null when it cannot.
using CPictureSource = std::function<std::shared_ptr<const CPixelImage>()>;

class CBitmap : public CReferenceCounter
{
public:
    // From a "PNG" resource of the module, through the installed loader. A
    // missing loader or resource gives a bitmap that is not loaded (0 × 0).
    explicit CBitmap(long resourceId);
    // From PNG bytes in memory.
    CBitmap(const void* pngData, std::size_t size);
    // From PNG bytes of a picture drawn at scale: the bitmap's size is the
    // image's taken back through it (a 605-pixel row at 1.5 is 403).
    CBitmap(const void* pngData, std::size_t size, const CScaleTransform& scale);
    // Sharing a decoded picture drawn at scale with others (a cache of
    // pictures that never change): nobody writes its pixels.
    CBitmap(std::shared_ptr<const CPixelImage> picture, const CScaleTransform& scale);
    // The same, for a picture of pixelWidth × pixelHeight that source gives
    // when the bitmap is first drawn or its image asked for: a picture that
    // a window shows only on request is not decoded at its open.
    CBitmap(int pixelWidth, int pixelHeight, const CScaleTransform& scale, CPictureSource source);
    // A blank, fully transparent bitmap.
    CBitmap(long width, long height);
    ~CBitmap() override;

    CBitmap(const CBitmap&) = delete;
    CBitmap& operator=(const CBitmap&) = delete;

    static void setResourceLoader(CBitmapResourceLoader loader);
    static CBitmapResourceLoader getResourceLoader();

    bool isLoaded() const { return image != nullptr || source != nullptr; }
    // The size in view coordinates.
    CCoord getWidth() const { return width; }
    CCoord getHeight() const { return height; }
    long getResourceId() const { return resourceId; }
    // The scale the image is drawn at.
    const CScaleTransform& getScale() const { return scale; }

    // Draws the part of the bitmap at offset into rect (clipped to the
    // bitmap), blended by its alpha unless noAlpha is set.
    virtual void draw(CDrawContext* context, const CRect& rect, const CPoint& offset = CPoint(0, 0));
    // The PNG's own alpha is the transparency, so this is draw().
    virtual void drawTransparent(CDrawContext* context, const CRect& rect, const CPoint& offset = CPoint(0, 0));
    // As draw(), with the whole bitmap faded by alpha (0 to 255).
    virtual void drawAlphaBlend(CDrawContext* context, const CRect& rect, const CPoint& offset = CPoint(0, 0),
                                unsigned char alpha = 128);

    // With noAlpha the bitmap is drawn opaque, ignoring its alpha channel.
    void setNoAlpha(bool state);
    bool getNoAlpha() const { return noAlpha; }

    // The decoded image, at getScale(). The writable one is null for a
    // shared picture.
    const CPixelImage* getImage() const { return picture(); }
    CPixelImage* getImage() { return shared ? nullptr : std::const_pointer_cast<CPixelImage>(image).get(); }
    // [main thread] The image to draw into a context of that scale (with
    // noAlpha applied); null when not loaded.
    const CPixelImage* imageFor(const CScaleTransform& contextScale);

private:
    // The image, taken from the source on first use.
    const CPixelImage* picture() const;
    const CPixelImage* drawnImage() const { return noAlpha && opaqueImage ? opaqueImage.get() : picture(); }
    void takeSize();

    long resourceId = -1;
    bool noAlpha = false;
    CScaleTransform scale;
    CCoord width = 0;
    CCoord height = 0;
    mutable std::shared_ptr<const CPixelImage> image;
    mutable CPictureSource source;            // gives image when first needed
    bool shared = false;                      // image belongs to others as well
    std::unique_ptr<CPixelImage> opaqueImage; // made when noAlpha is first set
    std::unique_ptr<CPixelImage> copy;        // the drawn image at copyScale, made for a context of another scale
    CScaleTransform copyScale;
};
