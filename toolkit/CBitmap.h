// A bitmap of the toolkit: decoded once (PNG through the back end), shared
// by reference count (remember/forget) between the editor's bitmap table and
// the views that draw it.
#pragma once

#include "toolkit/CDrawDevice.h"
#include "toolkit/CGeometry.h"

#include <cstddef>
#include <memory>

class CDrawContext;

// Finds the PNG resource with the given identifier in the module. On success
// data and size describe bytes that live as long as the module.
using CBitmapResourceLoader = bool (*)(long resourceId, const void** data, std::size_t* size);

class CBitmap : public CReferenceCounter
{
public:
    // From a "PNG" resource of the module, through the installed loader. A
    // missing loader or resource gives a bitmap that is not loaded (0 × 0).
    explicit CBitmap(long resourceId);
    // From PNG bytes in memory.
    CBitmap(const void* pngData, std::size_t size);
    // A blank, fully transparent bitmap.
    CBitmap(long width, long height);
    ~CBitmap() override;

    CBitmap(const CBitmap&) = delete;
    CBitmap& operator=(const CBitmap&) = delete;

    static void setResourceLoader(CBitmapResourceLoader loader);
    static CBitmapResourceLoader getResourceLoader();

    bool isLoaded() const { return image != nullptr; }
    CCoord getWidth() const { return image ? image->getWidth() : 0; }
    CCoord getHeight() const { return image ? image->getHeight() : 0; }
    long getResourceId() const { return resourceId; }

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

    const CPixelImage* getImage() const { return image.get(); }
    CPixelImage* getImage() { return image.get(); }

private:
    const CPixelImage* drawnImage() const { return noAlpha && opaqueImage ? opaqueImage.get() : image.get(); }

    long resourceId = -1;
    bool noAlpha = false;
    std::unique_ptr<CPixelImage> image;
    std::unique_ptr<CPixelImage> opaqueImage; // made when noAlpha is first set
};
