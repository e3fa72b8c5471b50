// A drawn picture: a cairo ARGB32 surface of a fixed size, saved as an 8-bit
// RGBA PNG (also when every pixel is opaque, which cairo's own writer would
// store without alpha).
#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>
#include <vector>

namespace artwork {

class Image
{
public:
    Image(int width, int height); // fully transparent
    ~Image();
    Image(Image&& other) noexcept;
    Image& operator=(Image&& other) noexcept;
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    int width() const { return w; }
    int height() const { return h; }
    cairo_surface_t* surface() const { return image; }

    // Straight (not premultiplied) RGBA bytes, row after row.
    std::vector<std::uint8_t> rgba() const;
    // False when the file cannot be written.
    bool writePng(const std::string& path) const;

    // A PNG file as straight RGBA; false when it cannot be read.
    static bool readPng(const std::string& path, int& width, int& height, std::vector<std::uint8_t>& rgba);

private:
    cairo_surface_t* image = nullptr;
    int w = 0;
    int h = 0;
};

} // namespace artwork
