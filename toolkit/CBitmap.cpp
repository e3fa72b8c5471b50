#include "toolkit/CBitmap.h"

#include "toolkit/CDrawContext.h"

#include <atomic>

namespace {
std::atomic<CBitmapResourceLoader> resourceLoader{nullptr};
}

CBitmap::CBitmap(long id) : resourceId(id)
{
    const void* data = nullptr;
    std::size_t size = 0;
    if (CBitmapResourceLoader loader = resourceLoader.load(); loader && loader(id, &data, &size) && data && size)
        image = drawBackend::decodePng(data, size);
}

CBitmap::CBitmap(const void* pngData, std::size_t size) : image(drawBackend::decodePng(pngData, size)) {}

CBitmap::CBitmap(long width, long height)
    : image(drawBackend::createImage(static_cast<int>(width), static_cast<int>(height)))
{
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

void CBitmap::draw(CDrawContext* context, const CRect& rect, const CPoint& offset)
{
    if (context && image)
        context->drawImage(*drawnImage(), rect, offset, 1.0f, noAlpha);
}

void CBitmap::drawTransparent(CDrawContext* context, const CRect& rect, const CPoint& offset)
{
    draw(context, rect, offset);
}

void CBitmap::drawAlphaBlend(CDrawContext* context, const CRect& rect, const CPoint& offset, unsigned char alpha)
{
    if (context && image)
        context->drawImage(*drawnImage(), rect, offset, alpha / 255.0f, false);
}

void CBitmap::setNoAlpha(bool state)
{
    noAlpha = state;
    if (!noAlpha || opaqueImage || !image)
        return;
    // Undo the premultiplication and force full alpha once, so that drawing
    // stays a plain copy.
    opaqueImage = drawBackend::createImage(image->getWidth(), image->getHeight());
    if (!opaqueImage)
        return;
    const int w = image->getWidth(), h = image->getHeight();
    const int inStride = image->getStride() / 4, outStride = opaqueImage->getStride() / 4;
    const std::uint32_t* in = image->pixels();
    std::uint32_t* out = opaqueImage->pixels();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint32_t p = in[y * inStride + x];
            const std::uint32_t a = p >> 24;
            auto un = [a](std::uint32_t c) { return a ? std::min<std::uint32_t>(255, (c * 255 + a / 2) / a) : 0; };
            out[y * outStride + x] =
                0xff000000u | (un((p >> 16) & 0xff) << 16) | (un((p >> 8) & 0xff) << 8) | un(p & 0xff);
        }
    opaqueImage->markChanged();
    opaqueImage->setOpaque(true);
}
