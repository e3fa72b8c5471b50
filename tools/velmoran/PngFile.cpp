/*
 * Both directions use libpng's simplified png_image calls with the format fixed to RGBA, and a
 * libpng error becomes a Failure carrying the path and libpng's message.
 */
#include "tools/velmoran/PngFile.h"

#include "tools/velmoran/FileRender.h"
#include "tools/velmoran/Options.h"

#include <png.h>

namespace tool {

void writeRgbaPng(const std::string& path, const std::vector<std::uint8_t>& rgba, int width, int height)
{
    // Multiplied as size_t, not int: a 2 × 3 picture needs 24 bytes, and bytes beyond that are
    // ignored.
    if (width <= 0 || height <= 0 || rgba.size() < std::size_t(width) * std::size_t(height) * 4u)
        throw Failure("no picture to write to " + path);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA; // straight alpha, as the picture comes
    // Beside OUT and renamed onto it when complete: a failed write leaves an
    // existing picture as it was.
    PendingOutput pending(path);
    if (!png_image_write_to_file(&image, pending.path().c_str(), 0, rgba.data(), width * 4, nullptr))
        throw Failure("cannot write " + path + ": " + image.message);
    pending.commit();
}

std::vector<std::uint8_t> readRgbaPng(const std::string& path, int& width, int& height)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        throw Failure("cannot read " + path + ": " + image.message);
    // Must come between the two read calls: the first stores the file's own format here, and the
    // buffer size and pixel conversion below follow this value.
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        throw Failure("cannot read " + path + ": " + image.message);
    }
    // Set only after a full read, so a throw leaves the caller's values alone.
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return rgba;
}

} // namespace tool
