// The cairo back end of the drawing interface: image surfaces in
// premultiplied ARGB32, text through cairo's font selection (fontconfig),
// PNG written by cairo. PNG bytes are decoded for every back end alike
// (PngDecode.cpp).
#include "toolkit/CDrawDevice.h"

#include "platform/Text.h"
#include "toolkit/PixelBlend.h"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Owns one reference to an image surface, taken over in the constructor and dropped in the
// destructor. Code that writes through pixels() must call markChanged() afterwards, so that cairo
// takes up the new contents.
class CairoImage final : public CPixelImage
{
public:
    explicit CairoImage(cairo_surface_t* s) : surface(s) {}
    ~CairoImage() override { cairo_surface_destroy(surface); }

    int getWidth() const override { return cairo_image_surface_get_width(surface); }
    int getHeight() const override { return cairo_image_surface_get_height(surface); }
    std::uint32_t* pixels() override
    {
        // The caller may write any alpha through this pointer, so the promise of opacity ends
        // here. setOpaque(true) therefore has to come after the last call of this overload, as in
        // decodePng.
        opaque = false;
        // Finishes drawing that cairo still holds back before the memory is touched directly.
        cairo_surface_flush(surface);
        return reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(surface));
    }
    const std::uint32_t* pixels() const override
    {
        cairo_surface_flush(surface);
        return reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(surface));
    }
    // In bytes, as cairo gives it; the pixel loops below divide it by 4.
    int getStride() const override { return cairo_image_surface_get_stride(surface); }
    void markChanged() override { cairo_surface_mark_dirty(surface); }
    bool isOpaque() const override { return opaque; }
    void setOpaque(bool state) override { opaque = state; }

    cairo_surface_t* surface;
    bool opaque = false;
};

// The surface is lent: no reference is added, so it must not be destroyed by the caller.
cairo_surface_t* surfaceOf(const CPixelImage& image)
{
    // Only this back end makes images, so every image is a CairoImage.
    return static_cast<const CairoImage&>(image).surface;
}

void setColor(cairo_t* cr, const CColor& c)
{
    // cairo expects straight colour from 0 to 1 and premultiplies it itself, so the channels are
    // not scaled by alpha here.
    cairo_set_source_rgba(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0);
}

// Drawing stays free of heap allocations once a picture has been drawn
// once: cairo allocates for slanted strokes and for every text it shows, so
// one-pixel lines are drawn here directly and texts are kept as small
// pictures (keyed by font, colour and text) that are pasted again.
class CairoDevice final : public CDrawDevice
{
public:
    // cairo_create takes its own reference to the surface, which keeps the plain surface pointer
    // valid until the destructor destroys cr. The initialisers rely on the member order: clip is
    // built from width and height.
    explicit CairoDevice(CPixelImage& target)
        : surface(surfaceOf(target)), cr(cairo_create(surface)), width(target.getWidth()), height(target.getHeight()),
          clip(0, 0, width, height)
    {
    }
    ~CairoDevice() override
    {
        for (auto& entry : texts)
            if (entry.picture)
                cairo_surface_destroy(entry.picture);
        if (scratch.picture)
            cairo_surface_destroy(scratch.picture);
        // A slot whose scaled font failed still holds a face, so the two are tested separately.
        for (auto& entry : fonts) {
            if (entry.scaled)
                cairo_scaled_font_destroy(entry.scaled);
            if (entry.face)
                cairo_font_face_destroy(entry.face);
        }
        cairo_destroy(cr);
    }

    void setClip(const CRect& rect) override
    {
        // The clip is kept twice: in cairo for what cairo draws, and in this member for the
        // functions that write pixels directly. Both must change together.
        clip = rect;
        // Bounding by the target lets the direct writers use clip as their limit for valid pixel
        // indexes.
        clip.bound(CRect(0, 0, width, height));
        // cairo_clip intersects with the clip already set; without the reset, successive clips
        // could only shrink.
        cairo_reset_clip(cr);
        cairo_rectangle(cr, clip.left, clip.top, clip.width(), clip.height());
        cairo_clip(cr);
    }
    void resetClip() override
    {
        clip = CRect(0, 0, width, height);
        cairo_reset_clip(cr);
    }

    void fillRect(const CRect& rect, const CColor& color) override
    {
        if (rect.isEmpty())
            return;
        // An opaque colour covers the pixels whole: they are set here, which
        // is what cairo gives too but without its costs per call (the meters
        // fill their faces at every idle while they move).
        if (color.alpha == 255) {
            // At full alpha the premultiplied word equals the straight one, so the channels are
            // just packed: red 255, green 128, blue 0 gives 0xffff8000.
            setPixels(rect, 0xff000000u | static_cast<std::uint32_t>(color.red) << 16 |
                                static_cast<std::uint32_t>(color.green) << 8 | static_cast<std::uint32_t>(color.blue));
            return;
        }
        setColor(cr, color);
        cairo_rectangle(cr, rect.left, rect.top, rect.width(), rect.height());
        cairo_fill(cr);
    }

    // Replaces the pixels with transparent ones; filling with a transparent colour would blend and
    // leave them as they were.
    void clearRect(const CRect& rect) override { setPixels(rect, 0); }

    void strokeRect(const CRect& rect, const CColor& color, int lineWidth) override
    {
        if (rect.isEmpty() || lineWidth <= 0)
            return;
        // cairo centres a stroke on its path, so the path is moved in by half the width to keep
        // the ink inside rect. A 10 × 10 rect with width 2 gets an 8 × 8 path starting at 1, and
        // the ink covers 0 to 2 and 8 to 10.
        const double half = lineWidth / 2.0;
        setColor(cr, color);
        cairo_set_line_width(cr, lineWidth);
        cairo_rectangle(cr, rect.left + half, rect.top + half, rect.width() - lineWidth, rect.height() - lineWidth);
        cairo_stroke(cr);
    }

    void drawLine(const CPoint& from, const CPoint& to, const CColor& color, int lineWidth) override
    {
        // Widths of 0 and below are drawn as one pixel too.
        if (lineWidth <= 1) {
            // Both end points belong to the line, hence the + 1 on the far edges: (2, 5) to (6, 5)
            // fills x from 2 up to 7, five pixels. Equal points give a single pixel.
            if (from.h == to.h || from.v == to.v) {
                // Straight lines are pixel rows or columns.
                fillRect(CRect(std::min(from.h, to.h), std::min(from.v, to.v), std::max(from.h, to.h) + 1,
                               std::max(from.v, to.v) + 1),
                         color);
            } else {
                // Both coordinates differ here, which thinLine needs for its division.
                thinLine(from, to, color);
            }
            return;
        }
        setColor(cr, color);
        cairo_set_line_width(cr, lineWidth);
        // The round caps reach half the line width beyond both end points.
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        // Pixel centres, like the thin lines.
        cairo_move_to(cr, from.h + 0.5, from.v + 0.5);
        cairo_line_to(cr, to.h + 0.5, to.v + 0.5);
        cairo_stroke(cr);
    }

    // Adds an ellipse to the current path, insetBy pixels inside r; the caller fills or strokes
    // it. If nothing remains after the inset, no path is added and the caller draws nothing.
    void ellipsePath(const CRect& r, double insetBy)
    {
        const double w = r.width() - 2 * insetBy, h = r.height() - 2 * insetBy;
        // A scale of zero would also put the cairo context into an error state, which would stop
        // its later drawing.
        if (w <= 0 || h <= 0)
            return;
        // The path is a unit circle stretched to the ellipse. Its points are transformed as they
        // are added, so restoring the matrix here keeps the shape but lets a later stroke have the
        // same width all round.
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
        // Inset by half the width, as in strokeRect: a 10 × 6 rect with width 2 gives radii 4 and
        // 2, and the ink ends at 5 and 3, on the edge of rect.
        ellipsePath(rect, lineWidth / 2.0);
        cairo_set_line_width(cr, lineWidth);
        cairo_stroke(cr);
    }

    void drawImage(const CPixelImage& image, const CRect& dest, const CPoint& source, float globalAlpha,
                   bool opaque) override
    {
        // paintSurface wants the place of the image's top-left corner, not an offset into it. With
        // dest.left 50 and source.h 20 the image lies at 30, so its column 20 lands on 50.
        paintSurface(surfaceOf(image), dest, CPoint(dest.left - source.h, dest.top - source.v), globalAlpha,
                     opaque || image.isOpaque());
    }

    void drawText(const char* text, const CRect& rect, CFontRef font, const CColor& color, CHoriTxtAlign align) override
    {
        if (!text || !*text || rect.isEmpty())
            return;
        FontEntry* f = fontFor(font);
        if (!f)
            return;
        TextEntry* entry = textFor(*f, text, color);
        if (!entry)
            return;
        // Alignment goes by the advance, not by the picture's width, which includes a margin
        // around the ink.
        double x = rect.left;
        if (align == kCenterText)
            x = rect.left + (rect.width() - entry->advance) / 2.0;
        else if (align == kRightText)
            x = rect.right - entry->advance;
        // Centres the font's ascent plus descent, not the ink of this text, so that texts in one
        // font share a baseline. Height 20, ascent 10 and descent 3 put it 3.5 + 10 = 13.5 below
        // the top.
        const double baseline = rect.top + (rect.height() - (f->ascent + f->descent)) / 2.0 + f->ascent;
        // The pen is rounded to a whole pixel because the kept picture is pasted pixel for pixel;
        // originX then leads back to the picture's left edge.
        const CCoord left = static_cast<CCoord>(std::round(x)) - entry->originX;
        const CCoord top = static_cast<CCoord>(std::round(baseline)) - entry->originY;
        CRect dest(left, top, left + cairo_image_surface_get_width(entry->picture),
                   top + cairo_image_surface_get_height(entry->picture));
        // Only dest is cut to rect; the origin passed below stays, so text that is too wide is
        // cropped and not shifted.
        dest.bound(rect);
        // The colour's alpha is already in the picture, hence 1.0. It must be blended, since the
        // space around the glyphs is transparent.
        paintSurface(entry->picture, dest, CPoint(left, top), 1.0f, false);
    }

    int textWidth(const char* text, CFontRef font) override
    {
        if (!text || !*text)
            return 0;
        FontEntry* f = fontFor(font);
        if (!f)
            return 0;
        cairo_text_extents_t te;
        if (!glyphExtents(*f, text, te))
            return 0;
        // The pen advance rounded to a pixel, the same measure that drawText aligns by. Null or
        // empty text and a font that could not be made count as 0.
        return static_cast<int>(std::lround(te.x_advance));
    }

private:
    // Fonts are known by what they describe, not by the address of their
    // description: a view may own its font (and go before the device), and
    // a later one may be made at the same address.
    struct FontEntry
    {
        // Compared whole, all 64 bytes, when a font is looked up.
        std::array<char, 64> name{};
        int size = 0;
        int style = 0;
        cairo_font_face_t* face = nullptr;
        cairo_scaled_font_t* scaled = nullptr;
        bool used = false; // a font was made in this slot (scaled is null if that failed)
        double ascent = 0;
        double descent = 0;
    };
    struct TextEntry
    {
        const FontEntry* font = nullptr; // the slot it was made with
        CColor color;
        std::array<char, 64> text{};
        // Owned by the entry; null marks a free one.
        cairo_surface_t* picture = nullptr;
        CCoord originX = 0; // the pen position within the picture
        CCoord originY = 0;
        double advance = 0;
        // The value of useClock when last drawn. A free entry has 0 and so is taken before one in
        // use.
        unsigned long lastUse = 0;
    };
    // Size of the glyph buffer, and also the limit on text: at most 255 bytes are measured and
    // drawn, with one left for the terminator.
    static constexpr std::size_t kMaxGlyphs = 256;

    // Copies source (placed with its top-left at origin) into dest within
    // the clip: blended (premultiplied "over", scaled by globalAlpha) or
    // copied. Done here because cairo allocates for every composite.
    void paintSurface(cairo_surface_t* source, const CRect& dest, const CPoint& origin, float globalAlpha, bool opaque)
    {
        // blendRows caps the alpha at 1 but not at 0, so values of zero and below must be turned
        // away here.
        if (dest.isEmpty() || globalAlpha <= 0.0f)
            return;
        CRect r = dest;
        r.bound(clip);
        const int sw = cairo_image_surface_get_width(source), sh = cairo_image_surface_get_height(source);
        // After the bounds by clip and by the source's own extent, the offsets computed below stay
        // inside both surfaces.
        r.bound(CRect(origin.h, origin.v, origin.h + sw, origin.v + sh));
        if (r.isEmpty())
            return;
        cairo_surface_flush(source);
        cairo_surface_flush(surface);
        const auto* src = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(source));
        auto* dst = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(surface));
        if (!src || !dst)
            return;
        // From bytes to 32-bit pixels, the unit blendRows expects.
        const std::ptrdiff_t srcStride = cairo_image_surface_get_stride(source) / 4;
        const std::ptrdiff_t dstStride = cairo_image_surface_get_stride(surface) / 4;
        // r may start inside the image: with origin.v 30 and r.top 35, copying begins at source
        // row 5.
        pixelBlend::blendRows(src + (r.top - origin.v) * srcStride + (r.left - origin.h), srcStride,
                              dst + r.top * dstStride + r.left, dstStride, static_cast<std::size_t>(r.width()),
                              r.height(), globalAlpha, opaque);
        // cairo must be told what was written behind its back, or it may go on using older
        // contents.
        cairo_surface_mark_dirty_rectangle(surface, static_cast<int>(r.left), static_cast<int>(r.top),
                                           static_cast<int>(r.width()), static_cast<int>(r.height()));
    }

    // The pixels of rect within the clip ← pixel (premultiplied ARGB32).
    void setPixels(const CRect& rect, std::uint32_t pixel)
    {
        CRect r = rect;
        // This bound is the range check for the writes below.
        r.bound(clip);
        if (r.isEmpty())
            return;
        cairo_surface_flush(surface);
        auto* dst = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(surface));
        if (!dst)
            return;
        const std::ptrdiff_t stride = cairo_image_surface_get_stride(surface) / 4;
        // Row by row, since the stride may be longer than the filled width. The pixels are
        // replaced, not blended.
        for (CCoord y = r.top; y < r.bottom; ++y)
            std::fill_n(dst + y * stride + r.left, r.width(), pixel);
        cairo_surface_mark_dirty_rectangle(surface, static_cast<int>(r.left), static_cast<int>(r.top),
                                           static_cast<int>(r.width()), static_cast<int>(r.height()));
    }

    // One-pixel antialiased line through the pixel centres (Wu's method),
    // blended into the target within the clip.
    void thinLine(CPoint a, CPoint b, const CColor& color)
    {
        cairo_surface_flush(surface);
        auto* px = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(surface));
        const int stride = cairo_image_surface_get_stride(surface) / 4;
        if (!px)
            return;
        // The loop below takes one step per pixel along x, which leaves gaps if the line rises
        // faster than it runs. Such lines are handled with x and y exchanged, and plot exchanges
        // them back.
        const bool steep = std::abs(b.v - a.v) > std::abs(b.h - a.h);
        if (steep) {
            std::swap(a.h, a.v);
            std::swap(b.h, b.v);
        }
        // The loop runs upwards from a to b.
        if (a.h > b.h)
            std::swap(a, b);
        // Lies between -1 and 1 after the exchange. The divisor is not zero because drawLine sends
        // straight lines to fillRect.
        const double gradient = static_cast<double>(b.v - a.v) / static_cast<double>(b.h - a.h);
        auto plot = [&](CCoord x, CCoord y, double coverage) {
            if (steep)
                std::swap(x, y);
            // Tested per pixel, as the line itself is not clipped beforehand; the test also keeps
            // the index below inside the surface.
            if (coverage <= 0 || !clip.pointInside(CPoint(x, y)))
                return;
            std::uint32_t& p = px[y * stride + x];
            // Coverage acts as a further alpha. Opaque white at coverage 0.5 over opaque black
            // gives sa 128 and inv 127: the colours become 128 and the alpha 128 + 127 = 255.
            const double alpha = color.alpha / 255.0 * coverage;
            // Coverage and colour are non-negative: adding a half rounds them.
            // NOLINTNEXTLINE(bugprone-incorrect-roundings)
            const auto sa = static_cast<std::uint32_t>(alpha * 255 + 0.5);
            const std::uint32_t inv = 255 - sa;
            auto channel = [&](std::uint32_t c, int shift) {
                // NOLINTNEXTLINE(bugprone-incorrect-roundings)
                const auto s = static_cast<std::uint32_t>(c * alpha + 0.5);
                const std::uint32_t d = (p >> shift) & 0xff;
                // The cap keeps a sum from spilling into the neighbouring channel.
                return std::min<std::uint32_t>(255, s + (d * inv + 127) / 255) << shift;
            };
            // Alpha is blended like a colour channel of 255, which keeps the result premultiplied.
            p = channel(255, 24) | channel(color.red, 16) | channel(color.green, 8) | channel(color.blue, 0);
        };
        double y = static_cast<double>(a.v);
        for (CCoord x = a.h; x <= b.h; ++x) {
            // The ideal height falls between two pixels, which share the coverage. From (0, 0) to
            // (4, 2), x = 1 has y = 0.5, so rows 0 and 1 get half each. On a whole y the second
            // pixel gets 0 and is skipped.
            const double base = std::floor(y);
            const double f = y - base;
            plot(x, static_cast<CCoord>(base), 1.0 - f);
            plot(x, static_cast<CCoord>(base) + 1, f);
            y += gradient;
        }
        const CCoord left = std::min(a.h, b.h), right = std::max(a.h, b.h) + 1;
        // One more for the exclusive edge and one for the second pixel plotted below the line,
        // hence + 2.
        const CCoord top = std::min(a.v, b.v), bottom = std::max(a.v, b.v) + 2;
        // For a steep line the two axes are still exchanged, so the rectangle is built the other
        // way round.
        CRect touched = steep ? CRect(top, left, bottom, right) : CRect(left, top, right, bottom);
        touched.bound(clip);
        if (!touched.isEmpty())
            cairo_surface_mark_dirty_rectangle(surface, static_cast<int>(touched.left), static_cast<int>(touched.top),
                                               static_cast<int>(touched.width()), static_cast<int>(touched.height()));
    }

    // Finds the slot for this name, size and style, or makes the font in the next slot. The result
    // points into fonts and holds until that slot is reused; null means the font could not be
    // made.
    FontEntry* fontFor(CFontRef font)
    {
        if (!font)
            font = kNormalFontVerySmall;
        // Zero-filled because the lookup compares the whole array, including what follows the
        // terminator.
        std::array<char, 64> name{};
        const char* given = font->name ? font->name : "sans-serif";
        platform::copyText(name.data(), given, name.size());
        for (auto& entry : fonts)
            if (entry.used && entry.size == font->size && entry.style == font->style && entry.name == name)
                return entry.scaled ? &entry : nullptr;
        // Slots are replaced in turn, whether recently used or not: with eight slots, the ninth
        // different font takes the place of the first.
        FontEntry& slot = fonts[nextFont];
        nextFont = (nextFont + 1) % fonts.size();
        // Pictures made with the font that goes must go too.
        for (auto& t : texts)
            if (t.font == &slot && t.picture) {
                // Pictures refer to their font by the slot's address, which the new font inherits;
                // one left here would be shown for a text in the new font.
                cairo_surface_destroy(t.picture);
                t = TextEntry{};
            }
        if (slot.scaled)
            cairo_scaled_font_destroy(slot.scaled);
        if (slot.face)
            cairo_font_face_destroy(slot.face);
        slot = FontEntry{};
        slot.used = true;
        slot.name = name;
        // The size as given is kept, even if 12 is used below, so that the next lookup matches.
        slot.size = font->size;
        slot.style = font->style;
        slot.face = cairo_toy_font_face_create(
            name.data(), (font->style & kItalicFace) ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
            (font->style & kBoldFace) ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
        cairo_matrix_t size, identity;
        const double pixels = font->size > 0 ? font->size : 12;
        cairo_matrix_init_scale(&size, pixels, pixels);
        cairo_matrix_init_identity(&identity);
        cairo_font_options_t* options = cairo_font_options_create();
        // Rounds the font's metrics to whole pixels, so advances and line heights do not carry
        // fractions.
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
        slot.scaled = cairo_scaled_font_create(slot.face, &size, &identity, options);
        cairo_font_options_destroy(options);
        // cairo reports failure through the status of the object and not by a null pointer. The
        // slot stays marked as used, with scaled null, to remember the failure.
        if (cairo_scaled_font_status(slot.scaled) != CAIRO_STATUS_SUCCESS) {
            cairo_scaled_font_destroy(slot.scaled);
            slot.scaled = nullptr;
            return nullptr;
        }
        cairo_font_extents_t fe;
        cairo_scaled_font_extents(slot.scaled, &fe);
        // Both are distances from the baseline, ascent upwards and descent downwards.
        slot.ascent = fe.ascent;
        slot.descent = fe.descent;
        return &slot;
    }

    bool glyphExtents(FontEntry& f, const char* text, cairo_text_extents_t& te)
    {
        // A buffer of our own, so that cairo does not allocate one.
        std::array<cairo_glyph_t, kMaxGlyphs> buffer;
        // glyphs and count go in as our buffer and its capacity and come back as the result. cairo
        // puts its own array into glyphs if the buffer is too small, and that one has to be freed
        // below.
        cairo_glyph_t* glyphs = buffer.data();
        int count = static_cast<int>(buffer.size());
        const int length = static_cast<int>(strnlen(text, kMaxGlyphs - 1));
        if (cairo_scaled_font_text_to_glyphs(f.scaled, 0, 0, text, length, &glyphs, &count, nullptr, nullptr,
                                             nullptr) != CAIRO_STATUS_SUCCESS)
            return false;
        cairo_scaled_font_glyph_extents(f.scaled, glyphs, count, &te);
        if (glyphs != buffer.data())
            cairo_glyph_free(glyphs);
        return true;
    }

    // Gives the picture of a text in one font and colour, from the kept ones or newly drawn. The
    // entry stays good until its place is reused, which a later call may do, so drawText pastes it
    // at once.
    TextEntry* textFor(FontEntry& f, const char* text, const CColor& color)
    {
        const std::size_t length = strnlen(text, kMaxGlyphs - 1);
        TextEntry* oldest = &texts[0];
        ++useClock;
        // Up to 63 bytes fit an entry together with the terminator.
        if (length < texts[0].text.size()) {
            for (auto& entry : texts) {
                // The colour is part of the key because it is drawn into the picture.
                if (entry.picture && entry.font == &f && entry.color == color &&
                    std::strncmp(entry.text.data(), text, entry.text.size()) == 0) {
                    entry.lastUse = useClock;
                    return &entry;
                }
                // Remembers the entry unused for longest, in case no match turns up.
                if (entry.lastUse < oldest->lastUse)
                    oldest = &entry;
            }
        } else {
            // Too long to keep: drawn through a scratch entry each time.
            oldest = &scratch;
        }
        // The old picture goes and the entry is reset before anything below can fail, so an early
        // return leaves a free entry and no dangling pointer.
        if (oldest->picture)
            cairo_surface_destroy(oldest->picture);
        *oldest = TextEntry{};

        cairo_text_extents_t te;
        if (!glyphExtents(f, text, te))
            return nullptr;
        // Room for the ink on every side of the pen position.
        const auto left = static_cast<CCoord>(std::floor(std::min(0.0, te.x_bearing))) - 1;
        // Ink may pass the advance, as in slanted type. With advance 30, bearing 1 and ink width
        // 31 the right edge is 32 + 1 = 33; with left at -1 the picture is 34 wide.
        const auto right = static_cast<CCoord>(std::ceil(std::max(te.x_advance, te.x_bearing + te.width))) + 1;
        // y grows downwards from the baseline, so the ascent counts as negative. Taking in the
        // font's own height keeps room even for low texts.
        const auto top = static_cast<CCoord>(std::floor(std::min(-f.ascent, te.y_bearing))) - 1;
        const auto bottom = static_cast<CCoord>(std::ceil(std::max(f.descent, te.y_bearing + te.height))) + 1;
        cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(right - left),
                                                              static_cast<int>(bottom - top));
        if (cairo_surface_status(picture) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(picture);
            return nullptr;
        }
        cairo_t* pc = cairo_create(picture);
        cairo_set_scaled_font(pc, f.scaled);
        setColor(pc, color);
        // Puts the pen where nothing is drawn at negative coordinates; the same offsets become
        // originX and originY.
        cairo_move_to(pc, static_cast<double>(-left), static_cast<double>(-top));
        // cairo_show_text needs a terminated string, and text may run on beyond the bytes
        // measured. At most 255 are copied, so the last zero remains.
        std::array<char, kMaxGlyphs> bounded{};
        std::memcpy(bounded.data(), text, length);
        cairo_show_text(pc, bounded.data());
        cairo_destroy(pc);
        cairo_surface_flush(picture);

        oldest->font = &f;
        oldest->color = color;
        // A scratch text does not fit the array, and it is not looked up again either. For the
        // others, + 1 takes the terminator along.
        if (oldest != &scratch)
            std::memcpy(oldest->text.data(), text, length + 1);
        oldest->picture = picture;
        oldest->originX = -left;
        oldest->originY = -top;
        oldest->advance = te.x_advance;
        oldest->lastUse = useClock;
        return oldest;
    }

    cairo_surface_t* surface;
    cairo_t* cr;
    int width;
    int height;
    // Kept inside the target by setClip.
    CRect clip; // device pixels
    // Text entries point at these slots, so the array must not move or be reordered.
    std::array<FontEntry, 8> fonts{};
    std::size_t nextFont = 0;
    std::array<TextEntry, 64> texts{};
    // Holds the picture of the latest text too long to keep, until the next such text replaces it.
    TextEntry scratch;
    unsigned long useClock = 0;
};

} // namespace

namespace drawBackend {

// Gives a transparent image, as cairo clears new surfaces, or null if a side is not between 1 and
// kMaxImageSide or the surface cannot be made.
std::unique_ptr<CPixelImage> createImage(int width, int height)
{
    if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide)
        return nullptr;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    // On failure cairo returns a surface in an error state, not null, so the status decides.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    // The image takes over the reference created above.
    return std::make_unique<CairoImage>(s);
}

std::unique_ptr<CDrawDevice> createDevice(CPixelImage& target)
{
    return std::make_unique<CairoDevice>(target);
}

bool writePng(const CPixelImage& image, const char* path)
{
    if (!path)
        return false;
    // cairo turns the premultiplied pixels back into straight colour for the file.
    return cairo_surface_write_to_png(surfaceOf(image), path) == CAIRO_STATUS_SUCCESS;
}

bool encodePng(const CPixelImage& image, std::vector<unsigned char>& out)
{
    // Whatever out held is lost, even on failure, and after a failure it may hold part of a
    // picture.
    out.clear();
    // cairo hands over the data in pieces, so they are appended. The vector travels through the
    // closure pointer because a C callback cannot be a capturing lambda.
    auto append = [](void* closure, const unsigned char* data, unsigned int length) {
        auto* bytes = static_cast<std::vector<unsigned char>*>(closure);
        bytes->insert(bytes->end(), data, data + length);
        return CAIRO_STATUS_SUCCESS;
    };
    return cairo_surface_write_to_png_stream(surfaceOf(image), append, &out) == CAIRO_STATUS_SUCCESS;
}

} // namespace drawBackend
