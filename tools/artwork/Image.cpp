/*
 * Owns one cairo surface and carries its pixels out to PNG through libpng's simplified API. Cairo
 * stores premultiplied colour in native-endian 32-bit words, so rgba() converts each word to four
 * straight bytes and writePng() saves that buffer. readPng() needs no surface and fills the
 * caller's buffer instead. A moved-from Image holds a null surface and size 0 x 0.
 */
#include "tools/artwork/Image.h"

#include "toolkit/PixelBlend.h"

#include <png.h>

#include <cstring>
#include <utility>

namespace artwork {

Image::Image(int width, int height)
    : image(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)), w(width), h(height)
{
}

Image::~Image()
{
    if (image)
        cairo_surface_destroy(image);
}

Image::Image(Image&& other) noexcept
    : image(std::exchange(other.image, nullptr)), w(std::exchange(other.w, 0)), h(std::exchange(other.h, 0))
{
}

Image& Image::operator=(Image&& other) noexcept
{
    // Without this test a self-move would destroy the surface and keep the dangling pointer.
    if (this != &other) {
        if (image)
            cairo_surface_destroy(image);
        image = std::exchange(other.image, nullptr);
        w = std::exchange(other.w, 0);
        h = std::exchange(other.h, 0);
    }
    return *this;
}

std::vector<std::uint8_t> Image::rgba() const
{
    std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h * 4);
    if (!image)
        return out;
    // Cairo requires a flush before its pixel memory is read directly, or pending drawing may be
    // absent.
    cairo_surface_flush(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            std::uint32_t p;
            // Rows are stepped by stride, since cairo may pad them beyond w * 4 bytes.
            std::memcpy(&p, data + y * stride + x * 4, 4);
            p = pixelBlend::toStraight(p);
            std::uint8_t* o = out.data() + (static_cast<std::size_t>(y) * w + x) * 4;
            // Alpha sits in the top byte: 0x80FF4020 becomes FF, 40, 20, 80.
            o[0] = static_cast<std::uint8_t>(p >> 16);
            o[1] = static_cast<std::uint8_t>(p >> 8);
            o[2] = static_cast<std::uint8_t>(p);
            o[3] = static_cast<std::uint8_t>(p >> 24);
        }
    }
    return out;
}

bool Image::writePng(const std::string& path) const
{
    const std::vector<std::uint8_t> pixels = rgba();
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(w);
    png.height = static_cast<png_uint_32>(h);
    png.format = PNG_FORMAT_RGBA;
    return png_image_write_to_file(&png, path.c_str(), 0, pixels.data(), 0, nullptr) != 0;
}

bool Image::readPng(const std::string& path, int& width, int& height, std::vector<std::uint8_t>& rgba)
{
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str()))
        return false;
    // Must follow the begin call, which fills in the header, and precede PNG_IMAGE_SIZE, which
    // depends on the format.
    png.format = PNG_FORMAT_RGBA;
    rgba.assign(PNG_IMAGE_SIZE(png), 0);
    if (!png_image_finish_read(&png, nullptr, rgba.data(), 0, nullptr)) {
        png_image_free(&png);
        return false;
    }
    width = static_cast<int>(png.width);
    height = static_cast<int>(png.height);
    return true;
}

} // namespace artwork
