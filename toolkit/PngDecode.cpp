// PNG bytes into an image of the back end in use, with premultiplied alpha,
// for every back end alike.
#include "toolkit/CDrawDevice.h"
#include "toolkit/PixelBlend.h"

#include <png.h>

#include <cstring>

namespace drawBackend {

std::unique_ptr<CPixelImage> decodePng(const void* data, std::size_t size)
{
    if (!data || size == 0)
        return nullptr;
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, data, size))
        return nullptr;
    if (png.width == 0 || png.height == 0 || png.width > kMaxImageSide || png.height > kMaxImageSide) {
        png_image_free(&png);
        return nullptr;
    }
    // BGRA in memory is ARGB in a little-endian word, which both back ends
    // take once the colour is premultiplied.
    png.format = PNG_FORMAT_BGRA;
    auto image = createImage(static_cast<int>(png.width), static_cast<int>(png.height));
    if (!image) {
        png_image_free(&png);
        return nullptr;
    }
    auto* out = reinterpret_cast<png_bytep>(image->pixels());
    const int stride = image->getStride();
    if (!png_image_finish_read(&png, nullptr, out, stride, nullptr)) {
        png_image_free(&png);
        return nullptr;
    }
    const bool allOpaque = pixelBlend::premultiplyRows(out, stride, image->getWidth(), image->getHeight());
    image->markChanged();
    image->setOpaque(allOpaque);
    return image;
}

} // namespace drawBackend
