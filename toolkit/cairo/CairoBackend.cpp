// The cairo back end of the drawing interface: image surfaces in
// premultiplied ARGB32, text through cairo's font selection (fontconfig),
// PNG decoding with libpng's simplified reader.
#include "toolkit/CDrawDevice.h"

#include <cairo.h>
#include <png.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

class CairoImage final : public CPixelImage
{
public:
    explicit CairoImage(cairo_surface_t* s) : surface(s) {}
    ~CairoImage() override { cairo_surface_destroy(surface); }

    int getWidth() const override { return cairo_image_surface_get_width(surface); }
    int getHeight() const override { return cairo_image_surface_get_height(surface); }
    std::uint32_t* pixels() override
    {
        cairo_surface_flush(surface);
        return reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(surface));
    }
    const std::uint32_t* pixels() const override
    {
        cairo_surface_flush(surface);
        return reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(surface));
    }
    int getStride() const override { return cairo_image_surface_get_stride(surface); }
    void markChanged() override { cairo_surface_mark_dirty(surface); }

    cairo_surface_t* surface;
};

cairo_surface_t* surfaceOf(const CPixelImage& image)
{
    // Only this back end makes images, so every image is a CairoImage.
    return static_cast<const CairoImage&>(image).surface;
}

void setColor(cairo_t* cr, const CColor& c)
{
    cairo_set_source_rgba(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0);
}

class CairoDevice final : public CDrawDevice
{
public:
    explicit CairoDevice(CPixelImage& target) : cr(cairo_create(surfaceOf(target))) {}
    ~CairoDevice() override
    {
        for (auto& entry : fonts)
            if (entry.face)
                cairo_font_face_destroy(entry.face);
        cairo_destroy(cr);
    }

    void setClip(const CRect& rect) override
    {
        cairo_reset_clip(cr);
        cairo_rectangle(cr, rect.left, rect.top, rect.width(), rect.height());
        cairo_clip(cr);
    }
    void resetClip() override { cairo_reset_clip(cr); }

    void fillRect(const CRect& rect, const CColor& color) override
    {
        if (rect.isEmpty())
            return;
        setColor(cr, color);
        cairo_rectangle(cr, rect.left, rect.top, rect.width(), rect.height());
        cairo_fill(cr);
    }

    void clearRect(const CRect& rect) override
    {
        if (rect.isEmpty())
            return;
        cairo_save(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_rectangle(cr, rect.left, rect.top, rect.width(), rect.height());
        cairo_fill(cr);
        cairo_restore(cr);
    }

    void strokeRect(const CRect& rect, const CColor& color, int lineWidth) override
    {
        if (rect.isEmpty() || lineWidth <= 0)
            return;
        const double half = lineWidth / 2.0;
        setColor(cr, color);
        cairo_set_line_width(cr, lineWidth);
        cairo_rectangle(cr, rect.left + half, rect.top + half, rect.width() - lineWidth, rect.height() - lineWidth);
        cairo_stroke(cr);
    }

    void drawLine(const CPoint& from, const CPoint& to, const CColor& color, int lineWidth) override
    {
        setColor(cr, color);
        cairo_set_line_width(cr, std::max(1, lineWidth));
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        // Pixel centres, so that one-pixel lines stay crisp.
        cairo_move_to(cr, from.h + 0.5, from.v + 0.5);
        cairo_line_to(cr, to.h + 0.5, to.v + 0.5);
        cairo_stroke(cr);
    }

    void ellipsePath(const CRect& r, double insetBy)
    {
        const double w = r.width() - 2 * insetBy, h = r.height() - 2 * insetBy;
        if (w <= 0 || h <= 0)
            return;
        cairo_save(cr);
        cairo_translate(cr, r.left + r.width() / 2.0, r.top + r.height() / 2.0);
        cairo_scale(cr, w / 2.0, h / 2.0);
        cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
        cairo_restore(cr);
    }

    void fillEllipse(const CRect& rect, const CColor& color) override
    {
        if (rect.isEmpty())
            return;
        setColor(cr, color);
        ellipsePath(rect, 0);
        cairo_fill(cr);
    }

    void strokeEllipse(const CRect& rect, const CColor& color, int lineWidth) override
    {
        if (rect.isEmpty() || lineWidth <= 0)
            return;
        setColor(cr, color);
        ellipsePath(rect, lineWidth / 2.0);
        cairo_set_line_width(cr, lineWidth);
        cairo_stroke(cr);
    }

    void drawImage(const CPixelImage& image, const CRect& dest, const CPoint& source, float globalAlpha,
                   bool opaque) override
    {
        if (dest.isEmpty() || globalAlpha <= 0.0f)
            return;
        cairo_save(cr);
        cairo_rectangle(cr, dest.left, dest.top, dest.width(), dest.height());
        cairo_clip(cr);
        cairo_set_source_surface(cr, surfaceOf(image), dest.left - source.h, dest.top - source.v);
        if (opaque)
            cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        if (globalAlpha >= 1.0f)
            cairo_paint(cr);
        else
            cairo_paint_with_alpha(cr, globalAlpha);
        cairo_restore(cr);
    }

    // Font faces are made once per font and kept: cairo's font lookup is
    // the costly part of drawing text.
    cairo_font_face_t* faceFor(CFontRef font)
    {
        for (auto& entry : fonts)
            if (entry.font == font)
                return entry.face;
        auto& slot = fonts[nextFont];
        nextFont = (nextFont + 1) % fonts.size();
        if (slot.face)
            cairo_font_face_destroy(slot.face);
        slot.font = font;
        slot.face =
            cairo_toy_font_face_create(font->name ? font->name : "sans-serif",
                                       (font->style & kItalicFace) ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                                       (font->style & kBoldFace) ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
        return slot.face;
    }

    bool selectFont(CFontRef font)
    {
        if (!font)
            font = kNormalFontVerySmall;
        cairo_font_face_t* face = faceFor(font);
        if (!face)
            return false;
        cairo_set_font_face(cr, face);
        cairo_set_font_size(cr, font->size > 0 ? font->size : 12);
        return true;
    }

    void drawText(const char* text, const CRect& rect, CFontRef font, const CColor& color, CHoriTxtAlign align) override
    {
        if (!text || !*text || rect.isEmpty() || !selectFont(font))
            return;
        cairo_text_extents_t te;
        cairo_font_extents_t fe;
        cairo_text_extents(cr, text, &te);
        cairo_font_extents(cr, &fe);
        double x = rect.left;
        if (align == kCenterText)
            x = rect.left + (rect.width() - te.x_advance) / 2.0;
        else if (align == kRightText)
            x = rect.right - te.x_advance;
        const double y = rect.top + (rect.height() - (fe.ascent + fe.descent)) / 2.0 + fe.ascent;
        cairo_save(cr);
        cairo_rectangle(cr, rect.left, rect.top, rect.width(), rect.height());
        cairo_clip(cr);
        setColor(cr, color);
        cairo_move_to(cr, std::round(x), std::round(y));
        cairo_show_text(cr, text);
        cairo_restore(cr);
    }

    int textWidth(const char* text, CFontRef font) override
    {
        if (!text || !*text || !selectFont(font))
            return 0;
        cairo_text_extents_t te;
        cairo_text_extents(cr, text, &te);
        return static_cast<int>(std::lround(te.x_advance));
    }

private:
    struct FontEntry
    {
        CFontRef font = nullptr;
        cairo_font_face_t* face = nullptr;
    };
    cairo_t* cr;
    std::array<FontEntry, 8> fonts{};
    std::size_t nextFont = 0;
};

} // namespace

namespace drawBackend {

std::unique_ptr<CPixelImage> createImage(int width, int height)
{
    if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide)
        return nullptr;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    return std::make_unique<CairoImage>(s);
}

std::unique_ptr<CDrawDevice> createDevice(CPixelImage& target)
{
    return std::make_unique<CairoDevice>(target);
}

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
    // BGRA in memory is ARGB32 in a little-endian word, which is what cairo
    // wants once the colour is premultiplied.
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
    for (int y = 0; y < image->getHeight(); ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(out + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < image->getWidth(); ++x) {
            const std::uint32_t p = row[x];
            const std::uint32_t a = p >> 24;
            if (a == 255)
                continue;
            auto mul = [a](std::uint32_t c) { return (c * a + 127) / 255; };
            row[x] = (a << 24) | (mul((p >> 16) & 0xff) << 16) | (mul((p >> 8) & 0xff) << 8) | mul(p & 0xff);
        }
    }
    image->markChanged();
    return image;
}

bool writePng(const CPixelImage& image, const char* path)
{
    if (!path)
        return false;
    return cairo_surface_write_to_png(surfaceOf(image), path) == CAIRO_STATUS_SUCCESS;
}

bool encodePng(const CPixelImage& image, std::vector<unsigned char>& out)
{
    out.clear();
    auto append = [](void* closure, const unsigned char* data, unsigned int length) {
        auto* bytes = static_cast<std::vector<unsigned char>*>(closure);
        bytes->insert(bytes->end(), data, data + length);
        return CAIRO_STATUS_SUCCESS;
    };
    return cairo_surface_write_to_png_stream(surfaceOf(image), append, &out) == CAIRO_STATUS_SUCCESS;
}

} // namespace drawBackend
