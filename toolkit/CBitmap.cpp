/*
 * Turns PNG data, a shared picture or a blank area into an image that contexts of any scale can
 * draw. Most constructors obtain the image at once and let takeSize() derive the view size from
 * its pixels; the one with a source works from promised dimensions and leaves the fetching to
 * picture(). Drawing goes through imageFor(), which chooses the image itself, its opaque version
 * or a cached copy at the context's scale. setNoAlpha() builds the opaque version and discards a
 * copy made from the other one. The resource loader is shared by all bitmaps and must be installed
 * before one is built from a resource id.
 */
#include "toolkit/CBitmap.h"

#include "toolkit/CDrawContext.h"
#include "toolkit/PixelBlend.h"

#include <algorithm>
#include <atomic>
#include <utility>
#include <vector>

namespace {
std::atomic<CBitmapResourceLoader> resourceLoader{nullptr};
}

CBitmap::CBitmap(long id) : resourceId(id)
{
    const void* data = nullptr;
    std::size_t size = 0;
    // The loader is read once into a local, so the pointer tested is the one called even if
    // another thread replaces it meanwhile. A failed lookup, null data or zero size leaves image
    // null, and takeSize() then gives 0 × 0.
    if (CBitmapResourceLoader loader = resourceLoader.load(); loader && loader(id, &data, &size) && data && size)
        image = drawBackend::decodePng(data, size);
    takeSize();
}

CBitmap::CBitmap(const void* pngData, std::size_t size) : image(drawBackend::decodePng(pngData, size))
{
    takeSize();
}

CBitmap::CBitmap(const void* pngData, std::size_t size, const CScaleTransform& pictureScale)
    : scale(pictureScale), image(drawBackend::decodePng(pngData, size))
{
    takeSize();
}

CBitmap::CBitmap(std::shared_ptr<const CPixelImage> picture, const CScaleTransform& pictureScale)
    : scale(pictureScale), image(std::move(picture)), shared(true)
{
    takeSize();
}

CBitmap::CBitmap(int pixelWidth, int pixelHeight, const CScaleTransform& pictureScale, CPictureSource from)
    : scale(pictureScale), source(std::move(from)), shared(true)
{
    const CRect size = scale.coverOf(CRect(0, 0, pixelWidth, pixelHeight));
    width = source && pixelWidth > 0 && pixelHeight > 0 ? size.right : 0;
    height = source && pixelWidth > 0 && pixelHeight > 0 ? size.bottom : 0;
    // isLoaded() is true while a source is set, so a source without a usable size is dropped here.
    if (width == 0)
        source = nullptr;
}

// Asks the source at most once: it is cleared after the call whether or not a picture came. Width
// and height keep the promised values even when the result is null, so callers must test the
// pointer, not the size.
const CPixelImage* CBitmap::picture() const
{
    if (source) {
        image = source();
        source = nullptr;
        // A picture of another size than promised is none.
        if (image && scale.coverOf(CRect(0, 0, image->getWidth(), image->getHeight())) != CRect(0, 0, width, height))
            image.reset();
    }
    return image.get();
}

CBitmap::CBitmap(long w, long h) : image(drawBackend::createImage(static_cast<int>(w), static_cast<int>(h)))
{
    takeSize();
}

void CBitmap::takeSize()
{
    if (!image) {
        width = height = 0;
        return;
    }
    const CRect size = scale.coverOf(CRect(0, 0, image->getWidth(), image->getHeight()));
    width = size.right;
    height = size.bottom;
}

CBitmap::~CBitmap() = default;

void CBitmap::setResourceLoader(CBitmapResourceLoader loader)
{
    resourceLoader.store(loader);
}

CBitmapResourceLoader CBitmap::getResourceLoader()
{
    return resourceLoader.load();
}

// The bitmap owns the result. A later call for another scale, or a change of noAlpha, can free it,
// so callers should not keep the pointer.
const CPixelImage* CBitmap::imageFor(const CScaleTransform& contextScale)
{
    if (!picture())
        return nullptr;
    if (contextScale == scale)
        return drawnImage();
    // One copy is kept, so contexts that alternate between two foreign scales have it rebuilt at
    // each change.
    if (copy && copyScale == contextScale)
        return copy.get();
    // Each device pixel of the context takes the image's pixel at the same
    // place in view coordinates.
    const CPixelImage& from = *drawnImage();
    copy = drawBackend::createImage(static_cast<int>(contextScale.toDevice(width)),
                                    static_cast<int>(contextScale.toDevice(height)));
    if (!copy)
        return nullptr;
    // Recorded only after the copy exists. If creation fails, copy is null and the next call tries
    // again.
    copyScale = contextScale;
    const int w = copy->getWidth(), h = copy->getHeight();
    const int inStride = from.getStride() / 4, outStride = copy->getStride() / 4;
    const std::uint32_t* in = from.pixels();
    std::uint32_t* out = copy->pixels();
    // The source column for each x is the same in every row, so it is worked out once. With an
    // image at scale 2 and a context at scale 1, x = 10 takes column 20. The minimum keeps
    // rounding at the right edge inside the image.
    std::vector<int> columns(static_cast<std::size_t>(w));
    for (int x = 0; x < w; ++x)
        columns[static_cast<std::size_t>(x)] =
            static_cast<int>(std::min<CCoord>(scale.toDevice(contextScale.toLocal(x)), from.getWidth() - 1));
    for (int y = 0; y < h; ++y) {
        const auto row = std::min<CCoord>(scale.toDevice(contextScale.toLocal(y)), from.getHeight() - 1);
        const std::uint32_t* sourceRow = in + row * inStride;
        for (int x = 0; x < w; ++x)
            out[y * outStride + x] = sourceRow[columns[static_cast<std::size_t>(x)]];
    }
    copy->markChanged();
    copy->setOpaque(from.isOpaque());
    return copy.get();
}

void CBitmap::draw(CDrawContext* context, const CRect& rect, const CPoint& offset)
{
    if (!context)
        return;
    if (const CPixelImage* drawn = imageFor(context->getScale()))
        context->drawImage(*drawn, rect, offset, 1.0f, noAlpha);
}

void CBitmap::drawTransparent(CDrawContext* context, const CRect& rect, const CPoint& offset)
{
    draw(context, rect, offset);
}

void CBitmap::drawAlphaBlend(CDrawContext* context, const CRect& rect, const CPoint& offset, unsigned char alpha)
{
    if (!context)
        return;
    // The last argument is false even with noAlpha set, because the fade itself needs blending;
    // imageFor() has already supplied the opaque pixels. An alpha of 128 becomes about 0.5, and
    // 255 exactly 1.
    if (const CPixelImage* drawn = imageFor(context->getScale()))
        context->drawImage(*drawn, rect, offset, alpha / 255.0f, false);
}

void CBitmap::setNoAlpha(bool state)
{
    if (state != noAlpha)
        copy.reset(); // made from the other image
    noAlpha = state;
    // picture() also fetches a picture still waiting in its source, so image can be used directly
    // below. An opaque image made earlier is kept when noAlpha is turned off and serves again when
    // it returns.
    if (!noAlpha || opaqueImage || !picture())
        return;
    // Undo the premultiplication and force full alpha once, so that drawing
    // stays a plain copy.
    opaqueImage = drawBackend::createImage(image->getWidth(), image->getHeight());
    // Without an opaque image, drawnImage() falls back to the ordinary picture.
    if (!opaqueImage)
        return;
    const int w = image->getWidth(), h = image->getHeight();
    const int inStride = image->getStride() / 4, outStride = opaqueImage->getStride() / 4;
    const std::uint32_t* in = image->pixels();
    std::uint32_t* out = opaqueImage->pixels();
    // A premultiplied red of 64 at alpha 128 becomes about 128 again, and the OR then sets the top
    // byte, the alpha, to 255.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out[y * outStride + x] = 0xff000000u | pixelBlend::toStraight(in[y * inStride + x]);
    opaqueImage->markChanged();
    opaqueImage->setOpaque(true);
}
