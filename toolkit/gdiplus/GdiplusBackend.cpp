// The GDI+ back end of the drawing interface (its flat API): images are
// GDI+ bitmaps in premultiplied ARGB over pixel memory of our own, shapes
// and text are drawn by GDI+, bitmaps are composited by the shared pixel
// code so that they come out as on every other back end, and PNG is written
// with libpng (decoded, as on every back end, by PngDecode.cpp). The
// typefaces the editor names are carried by the module ("FONTFILE"
// resources) and registered in a private collection, so that text looks
// the same on every Windows whatever fonts it has.
//
// GDI+ is started on first use and left running: it may not be shut down
// while the loader lock is held, which is when a DLL's globals go.
#include "toolkit/CDrawDevice.h"

#include "platform/Text.h"
#include "resources/ModuleResources.h"
#include "toolkit/PixelBlend.h"

#include <windows.h>

#include <objidl.h>

#include <gdiplus.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

using namespace Gdiplus::DllExports;
using Gdiplus::GpBitmap;
using Gdiplus::GpBrush;
using Gdiplus::GpFont;
using Gdiplus::GpFontCollection;
using Gdiplus::GpFontFamily;
using Gdiplus::GpGraphics;
using Gdiplus::GpPen;
using Gdiplus::GpSolidFill;
using Gdiplus::GpStringFormat;

namespace {

// The module's typefaces: regular and bold of the face that stands in for
// the names below.
constexpr std::int32_t kFontResources[] = {3001, 3002};
constexpr const char* kFontResourceType = "FONTFILE";
constexpr const wchar_t* kBundledFamily = L"Liberation Sans";

// One instance serves the whole module. The fields fill in order, so a failure part way leaves the
// later ones at their defaults: started can be true with no private collection, and text then
// comes from the system's fonts.
struct GdiplusState
{
    bool started = false;
    GpFontCollection* privateFonts = nullptr;
    // True once at least one of the two typefaces was added. familyFor() tries the private
    // collection only then.
    bool bundledFamily = false;
};

// [main thread] Starts GDI+ once and loads the bundled fonts.
GdiplusState& gdiplus()
{
    static GdiplusState state;
    static std::once_flag once;
    // call_once counts a run that returns early as done, so a failed start is not tried again and
    // later callers see started == false. The token stays local because GDI+ is never shut down.
    // The lambda needs no capture, as state has static storage.
    std::call_once(once, [] {
        Gdiplus::GdiplusStartupInput input;
        ULONG_PTR token = 0;
        state.started = Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok;
        if (!state.started)
            return;
        if (GdipNewPrivateFontCollection(&state.privateFonts) != Gdiplus::Ok) {
            state.privateFonts = nullptr;
            return;
        }
        for (std::int32_t id : kFontResources) {
            const resources::Resource* r = resources::findResource(id, kFontResourceType);
            // A missing resource is skipped, so the other typeface still loads.
            if (!r)
                continue;
            // GDI+ reads the bytes in place; they are the module's.
            if (GdipPrivateAddMemoryFont(state.privateFonts, resources::loadResource(r),
                                         static_cast<INT>(resources::sizeofResource(r))) == Gdiplus::Ok)
                state.bundledFamily = true;
        }
    });
    return state;
}

// Packs a colour as 0xAARRGGBB with straight alpha, the form GDI+ brushes and pens take; GDI+
// premultiplies it when drawing into the bitmap. Alpha 128, red 255, green 128, blue 0 gives
// 0x80FF8000. The casts come before the shifts so that an alpha of 128 or more does not reach the
// sign bit of an int.
Gdiplus::ARGB argb(const CColor& c)
{
    return (static_cast<Gdiplus::ARGB>(c.alpha) << 24) | (static_cast<Gdiplus::ARGB>(c.red) << 16) |
           (static_cast<Gdiplus::ARGB>(c.green) << 8) | c.blue;
}

// One block of pixels seen in two ways: by GDI+ through bitmap, and by the shared pixel code
// through memory. GDI+ keeps the address given to it and does not own the block, so memory must
// never be resized or reassigned while bitmap exists. A null bitmap marks an image that could not
// be made.
class GdiplusImage final : public CPixelImage
{
public:
    // The vector starts zeroed, so a new image is fully transparent. The sizes are widened before
    // they are multiplied, so the product is not formed in int. Rows follow each other without
    // padding, w * 4 bytes apart.
    GdiplusImage(int w, int h) : width(w), height(h), memory(static_cast<std::size_t>(w) * static_cast<std::size_t>(h))
    {
        if (GdipCreateBitmapFromScan0(w, h, w * 4, PixelFormat32bppPARGB, reinterpret_cast<BYTE*>(memory.data()),
                                      &bitmap) != Gdiplus::Ok)
            bitmap = nullptr;
    }
    // The body runs before the members are destroyed, so the bitmap is gone before the memory it
    // points into.
    ~GdiplusImage() override
    {
        if (bitmap)
            GdipDisposeImage(bitmap);
    }
    // A copy would dispose of the same bitmap twice and leave it pointing at the other object's
    // pixels.
    GdiplusImage(const GdiplusImage&) = delete;
    GdiplusImage& operator=(const GdiplusImage&) = delete;

    int getWidth() const override { return width; }
    int getHeight() const override { return height; }
    std::uint32_t* pixels() override
    {
        // A caller with write access may store translucent pixels, so the opaque promise lapses
        // here. Call setOpaque(true) after asking for the writable pointer, not before. The const
        // overload leaves the flag alone.
        opaque = false;
        return memory.data();
    }
    const std::uint32_t* pixels() const override { return memory.data(); }
    int getStride() const override { return width * 4; }
    // GDI+ draws on the very same words, so there is no second copy to bring up to date.
    void markChanged() override {}
    bool isOpaque() const override { return opaque; }
    void setOpaque(bool state) override { opaque = state; }

    int width;
    int height;
    std::vector<std::uint32_t> memory;
    GpBitmap* bitmap = nullptr;
    bool opaque = false;
};

const GdiplusImage& imageOf(const CPixelImage& image)
{
    // Only this back end makes images.
    return static_cast<const GdiplusImage&>(image);
}

// Draws into an image by two routes: shapes and text go through the GDI+ context, images are
// blended straight into memory. Both must respect the same clip, so it is held in the clip field
// and also set on the context, and flush() keeps the two routes in order. The device refers to the
// image without owning it, so the image must outlive the device.
class GdiplusDevice final : public CDrawDevice
{
public:
    explicit GdiplusDevice(CPixelImage& target)
        : image(static_cast<GdiplusImage&>(target)), width(target.getWidth()), height(target.getHeight()),
          clip(0, 0, width, height)
    {
        // Without a context the shape and text methods return at once, while drawImage() still
        // works because it needs only the memory.
        if (!image.bitmap || GdipGetImageGraphicsContext(image.bitmap, &graphics) != Gdiplus::Ok) {
            graphics = nullptr;
            return;
        }
        // Integer coordinates are pixel edges, as on the other back ends.
        GdipSetPixelOffsetMode(graphics, Gdiplus::PixelOffsetModeHalf);
        GdipSetSmoothingMode(graphics, Gdiplus::SmoothingModeAntiAlias);
        GdipSetCompositingMode(graphics, Gdiplus::CompositingModeSourceOver);
        GdipSetTextRenderingHint(graphics, Gdiplus::TextRenderingHintAntiAliasGridFit);
        // Typographic layout: no padding around the text, so that the
        // measured advance is the pen's.
        GpStringFormat* typographic = nullptr;
        // The generic format belongs to GDI+ and is shared, so the flags are changed on a clone,
        // which this device owns. If the clone fails, format stays null and text is neither drawn
        // nor measured.
        if (GdipStringFormatGetGenericTypographic(&typographic) == Gdiplus::Ok &&
            GdipCloneStringFormat(typographic, &format) != Gdiplus::Ok)
            format = nullptr;
        // Text stays on one line, and glyph parts may reach outside the layout box, which is why
        // drawText() sets a clip of its own. Trailing spaces count, so "a " measures wider than
        // "a".
        if (format)
            GdipSetStringFormatFlags(format, Gdiplus::StringFormatFlagsNoWrap | Gdiplus::StringFormatFlagsNoClip |
                                                 Gdiplus::StringFormatFlagsMeasureTrailingSpaces);
    }
    ~GdiplusDevice() override
    {
        // Slots that were never filled hold null pointers, which releaseFont() passes over.
        for (auto& f : fonts)
            releaseFont(f);
        if (format)
            GdipDeleteStringFormat(format);
        if (graphics)
            GdipDeleteGraphics(graphics);
    }
    GdiplusDevice(const GdiplusDevice&) = delete;
    GdiplusDevice& operator=(const GdiplusDevice&) = delete;

    void setClip(const CRect& rect) override
    {
        clip = rect;
        // drawImage() computes memory addresses from the clip, so the clip must never reach
        // outside the image.
        clip.bound(CRect(0, 0, width, height));
        applyClip();
    }
    void resetClip() override
    {
        // The context's clip becomes unlimited while the field becomes the whole image. The effect
        // is the same, since GDI+ does not draw beyond the bitmap.
        clip = CRect(0, 0, width, height);
        if (graphics)
            GdipResetClip(graphics);
    }

    // Right and bottom are exclusive: a rectangle from 2 to 5 covers columns 2, 3 and 4. With
    // pixel edges on integers, antialiasing leaves no soft border.
    void fillRect(const CRect& rect, const CColor& color) override
    {
        if (!graphics || rect.isEmpty())
            return;
        GpSolidFill* brush = nullptr;
        if (GdipCreateSolidFill(argb(color), &brush) != Gdiplus::Ok)
            return;
        GdipFillRectangleI(graphics, reinterpret_cast<GpBrush*>(brush), static_cast<INT>(rect.left),
                           static_cast<INT>(rect.top), static_cast<INT>(rect.width()), static_cast<INT>(rect.height()));
        GdipDeleteBrush(reinterpret_cast<GpBrush*>(brush));
    }

    void clearRect(const CRect& rect) override
    {
        if (!graphics || rect.isEmpty())
            return;
        // Blending a transparent colour over the pixels would change nothing; copying replaces
        // them with zero. Source-over has to be restored afterwards, because the other methods
        // count on it.
        GdipSetCompositingMode(graphics, Gdiplus::CompositingModeSourceCopy);
        fillRect(rect, CColor{0, 0, 0, 0});
        GdipSetCompositingMode(graphics, Gdiplus::CompositingModeSourceOver);
    }

    void strokeRect(const CRect& rect, const CColor& color, int lineWidth) override
    {
        if (!graphics || rect.isEmpty() || lineWidth <= 0)
            return;
        GpPen* pen = makePen(color, lineWidth);
        if (!pen)
            return;
        // GDI+ centres the pen on its path, so the path moves in by half the line width to keep
        // the ink inside rect. For a rectangle from 0 to 10 and width 2, the path runs from 1 to 9
        // and the ink covers 0 to 2 and 8 to 10.
        const float half = static_cast<float>(lineWidth) / 2.0f;
        GdipDrawRectangle(graphics, pen, static_cast<float>(rect.left) + half, static_cast<float>(rect.top) + half,
                          static_cast<float>(rect.width() - lineWidth), static_cast<float>(rect.height() - lineWidth));
        GdipDeletePen(pen);
    }

    void drawLine(const CPoint& from, const CPoint& to, const CColor& color, int lineWidth) override
    {
        if (!graphics)
            return;
        // Both end points are part of the line, hence the + 1. From (2, 5) to (6, 5) the rectangle
        // is 2, 5, 7, 6, which is five pixels; equal points give one pixel. A width of zero or
        // less counts as 1.
        if (lineWidth <= 1 && (from.h == to.h || from.v == to.v)) {
            // Straight lines are pixel rows or columns.
            fillRect(CRect(std::min(from.h, to.h), std::min(from.v, to.v), std::max(from.h, to.h) + 1,
                           std::max(from.v, to.v) + 1),
                     color);
            return;
        }
        GpPen* pen = makePen(color, std::max(lineWidth, 1));
        if (!pen)
            return;
        // Round caps extend a thick line by half its width past each end. Thin slanted lines keep
        // the default caps.
        if (lineWidth > 1)
            GdipSetPenLineCap197819(pen, Gdiplus::LineCapRound, Gdiplus::LineCapRound, Gdiplus::DashCapRound);
        // Through the pixel centres.
        GdipDrawLine(graphics, pen, static_cast<float>(from.h) + 0.5f, static_cast<float>(from.v) + 0.5f,
                     static_cast<float>(to.h) + 0.5f, static_cast<float>(to.v) + 0.5f);
        GdipDeletePen(pen);
    }

    void fillEllipse(const CRect& rect, const CColor& color) override
    {
        if (!graphics || rect.isEmpty())
            return;
        GpSolidFill* brush = nullptr;
        if (GdipCreateSolidFill(argb(color), &brush) != Gdiplus::Ok)
            return;
        GdipFillEllipse(graphics, reinterpret_cast<GpBrush*>(brush), static_cast<float>(rect.left),
                        static_cast<float>(rect.top), static_cast<float>(rect.width()),
                        static_cast<float>(rect.height()));
        GdipDeleteBrush(reinterpret_cast<GpBrush*>(brush));
    }

    void strokeEllipse(const CRect& rect, const CColor& color, int lineWidth) override
    {
        if (!graphics || rect.isEmpty() || lineWidth <= 0)
            return;
        // Inset as in strokeRect(). A 10 by 10 rectangle with line width 4 gives a 6 by 6 ellipse
        // starting at 2. Once the line is as wide as the rectangle nothing is left for the path,
        // and nothing is drawn.
        const float inset = static_cast<float>(lineWidth) / 2.0f;
        const float w = static_cast<float>(rect.width()) - 2 * inset, h = static_cast<float>(rect.height()) - 2 * inset;
        if (w <= 0 || h <= 0)
            return;
        GpPen* pen = makePen(color, lineWidth);
        if (!pen)
            return;
        GdipDrawEllipse(graphics, pen, static_cast<float>(rect.left) + inset, static_cast<float>(rect.top) + inset, w,
                        h);
        GdipDeletePen(pen);
    }

    void drawImage(const CPixelImage& source, const CRect& dest, const CPoint& from, float globalAlpha,
                   bool opaque) override
    {
        if (dest.isEmpty() || globalAlpha <= 0.0f)
            return;
        // Where the source's top left pixel lands in the target; from is the source point shown at
        // dest's corner. With dest.left 100 and from.h 30 the origin is 70, so a source 50 wide
        // covers 70 to 120 and column 100 reads source column 30.
        const CPoint origin(dest.left - from.h, dest.top - from.v);
        CRect r = dest;
        // After both cuts every pixel of r exists in target and source, which the address
        // arithmetic below depends on.
        r.bound(clip);
        r.bound(CRect(origin.h, origin.v, origin.h + source.getWidth(), origin.v + source.getHeight()));
        if (r.isEmpty())
            return;
        // Shapes drawn earlier must have landed before the blend reads the pixels beneath, or they
        // could come out on top of the image.
        flush();
        const std::uint32_t* src = imageOf(source).memory.data();
        std::uint32_t* dst = image.memory.data();
        // These strides count pixels, not bytes as getStride() does, because the pointers are to
        // 32-bit words.
        const std::ptrdiff_t srcStride = source.getWidth();
        const std::ptrdiff_t dstStride = width;
        pixelBlend::blendRows(src + (r.top - origin.v) * srcStride + (r.left - origin.h), srcStride,
                              dst + r.top * dstStride + r.left, dstStride, static_cast<std::size_t>(r.width()),
                              r.height(), globalAlpha, opaque || source.isOpaque());
    }

    // Draws one line of text, centred vertically in rect and cut off at its edges. The font comes
    // from fontFor(), the UTF-16 form from widen() and the width from measure(), the same steps as
    // in textWidth(), so a caller's layout agrees with what is drawn.
    void drawText(const char* text, const CRect& rect, CFontRef font, const CColor& color, CHoriTxtAlign align) override
    {
        if (!graphics || !format || !text || !*text || rect.isEmpty())
            return;
        FontEntry* f = fontFor(font);
        if (!f)
            return;
        std::array<wchar_t, kMaxText> wide{};
        const int length = widen(text, wide);
        if (length <= 0)
            return;
        const float advance = measure(*f, wide.data(), length);
        float x = static_cast<float>(rect.left);
        if (align == kCenterText)
            x = static_cast<float>(rect.left) + (static_cast<float>(rect.width()) - advance) / 2.0f;
        else if (align == kRightText)
            x = static_cast<float>(rect.right) - advance;
        // The baseline as the other back ends place it, on a whole pixel.
        const float baseline = static_cast<float>(rect.top) +
                               (static_cast<float>(rect.height()) - (f->ascent + f->descent)) / 2.0f + f->ascent;
        // The layout box starts one ascent above the rounded baseline. With rect.top 0, height 20,
        // ascent 10.9 and descent 2.5, the baseline is 3.3 + 10.9 = 14.2, rounded to 14, so top is
        // 3.1.
        const float top = std::round(baseline) - f->ascent;
        GpSolidFill* brush = nullptr;
        if (GdipCreateSolidFill(argb(color), &brush) != Gdiplus::Ok)
            return;
        // For this one string the context's clip narrows to the part of rect inside the device's
        // clip. applyClip() puts the device's clip back; without it, later shapes would be cut to
        // this text's rectangle.
        CRect bounded = rect;
        bounded.bound(clip);
        if (!bounded.isEmpty()) {
            GdipSetClipRectI(graphics, static_cast<INT>(bounded.left), static_cast<INT>(bounded.top),
                             static_cast<INT>(bounded.width()), static_cast<INT>(bounded.height()),
                             Gdiplus::CombineModeReplace);
            // The box has room to spare so that rounding does not cost the last glyph: an advance
            // of 80 at size 12 gives a width of 104. The spare room does not shift the text,
            // because alignment is already in x.
            const Gdiplus::RectF layout(std::round(x), top, advance + 2.0f * f->size, f->ascent + f->descent + 2.0f);
            GdipDrawString(graphics, wide.data(), length, f->font, &layout, format, reinterpret_cast<GpBrush*>(brush));
            applyClip();
        }
        GdipDeleteBrush(reinterpret_cast<GpBrush*>(brush));
    }

    int textWidth(const char* text, CFontRef font) override
    {
        if (!graphics || !format || !text || !*text)
            return 0;
        FontEntry* f = fontFor(font);
        if (!f)
            return 0;
        std::array<wchar_t, kMaxText> wide{};
        const int length = widen(text, wide);
        if (length <= 0)
            return 0;
        // Rounded to the nearest pixel, so 41.4 gives 41 and 41.5 gives 42.
        return static_cast<int>(std::lround(measure(*f, wide.data(), length)));
    }

private:
    // Limit in bytes of UTF-8 and in UTF-16 units alike, with one place kept back: longer text is
    // cut at 255 bytes.
    static constexpr int kMaxText = 256;

    // Fonts are known by what they describe, not by address (a view may own
    // its description and go before the device).
    struct FontEntry
    {
        std::array<char, 64> name{};
        // Size and style are kept as requested, because they are part of the key fontFor()
        // compares.
        int size = 0;
        int style = 0;
        // A slot with used set and font null records a font that could not be made, so the attempt
        // is not repeated on each call.
        bool used = false;
        GpFontFamily* family = nullptr;
        // False for the generic sans-serif family, which GDI+ shares and which must not be deleted
        // here.
        bool ownFamily = false;
        GpFont* font = nullptr;
        // Ascent and descent are in pixels at the font's size.
        float ascent = 0;
        float descent = 0;
    };

    static void releaseFont(FontEntry& f)
    {
        if (f.font)
            GdipDeleteFont(f.font);
        if (f.family && f.ownFamily)
            GdipDeleteFontFamily(f.family);
        // Clearing the pointers makes a second release harmless and the slot ready for reuse.
        f = FontEntry{};
    }

    static int widen(const char* text, std::array<wchar_t, kMaxText>& wide)
    {
        // UTF-8 never turns into more UTF-16 units than it has bytes, so 255 bytes always fit. The
        // length is passed explicitly, so the result counts no terminator; it is 0 when the
        // conversion fails.
        const int length = static_cast<int>(strnlen(text, kMaxText - 1));
        return MultiByteToWideChar(CP_UTF8, 0, text, length, wide.data(), kMaxText - 1);
    }

    float measure(const FontEntry& f, const wchar_t* text, int length)
    {
        // Far larger than a line of text needs, so that the box does not limit the measured width.
        const Gdiplus::RectF layout(0, 0, 32768.0f, 1024.0f);
        Gdiplus::RectF box;
        if (GdipMeasureString(graphics, text, length, f.font, &layout, format, &box, nullptr, nullptr) != Gdiplus::Ok)
            return 0;
        return box.Width;
    }

    // The family for a face name: the bundled face for the names it stands
    // in for, else the system's font of that name, else its sans-serif.
    GpFontFamily* familyFor(const char* name, bool& own)
    {
        GdiplusState& state = gdiplus();
        // Holds for both lookups by name, which create a family object the caller has to delete.
        // Only the generic fallback at the end clears it.
        own = true;
        GpFontFamily* family = nullptr;
        const bool standIn = _stricmp(name, "Arial") == 0 || _stricmp(name, "Helvetica") == 0 ||
                             _stricmp(name, "sans-serif") == 0 || _stricmp(name, "Liberation Sans") == 0;
        if (standIn && state.bundledFamily &&
            GdipCreateFontFamilyFromName(kBundledFamily, state.privateFonts, &family) == Gdiplus::Ok)
            return family;
        // One element is kept back, so the array ends in zero. A name that does not fit makes the
        // conversion return 0, and the sans-serif family is used instead.
        std::array<wchar_t, 64> wide{};
        if (MultiByteToWideChar(CP_UTF8, 0, name, -1, wide.data(), static_cast<int>(wide.size()) - 1) > 0 &&
            GdipCreateFontFamilyFromName(wide.data(), nullptr, &family) == Gdiplus::Ok)
            return family;
        own = false;
        if (GdipGetGenericFontFamilySansSerif(&family) == Gdiplus::Ok)
            return family;
        return nullptr;
    }

    // Finds or makes the GDI+ font for a description. The pointer returned is into the slot array,
    // and a later call may refill that slot, so use it before asking for another font. Null means
    // the font could not be made.
    FontEntry* fontFor(CFontRef font)
    {
        if (!font)
            font = kNormalFontVerySmall;
        // The array comparison below covers all 64 characters, not just the text, so the tail must
        // be zero for equal names to match.
        std::array<char, 64> name{};
        platform::copyText(name.data(), font->name ? font->name : "sans-serif", name.size());
        for (auto& entry : fonts)
            if (entry.used && entry.size == font->size && entry.style == font->style && entry.name == name)
                return entry.font ? &entry : nullptr;
        // Slots are refilled in turn, whatever their last use: with eight fonts held, the ninth
        // takes the slot of the first.
        FontEntry& slot = fonts[nextFont];
        nextFont = (nextFont + 1) % fonts.size();
        releaseFont(slot);
        // The key is stored before the font is made, so that a failure is remembered too. A family
        // left behind by a failed font is freed when the slot is refilled or the device goes.
        slot.used = true;
        slot.name = name;
        slot.size = font->size;
        slot.style = font->style;
        slot.family = familyFor(name.data(), slot.ownFamily);
        if (!slot.family)
            return nullptr;
        INT style = Gdiplus::FontStyleRegular;
        if (font->style & kBoldFace)
            style |= Gdiplus::FontStyleBold;
        if (font->style & kItalicFace)
            style |= Gdiplus::FontStyleItalic;
        // A size of zero or less is drawn at 12 pixels, though the slot keeps the size that was
        // asked for.
        const float pixels = font->size > 0 ? static_cast<float>(font->size) : 12.0f;
        if (GdipCreateFont(slot.family, pixels, style, Gdiplus::UnitPixel, &slot.font) != Gdiplus::Ok) {
            slot.font = nullptr;
            return nullptr;
        }
        // The family gives its metrics in design units, scaled here by pixels / em: with em 2000,
        // ascent 1800 and 12 pixels, the ascent is 10.8. The zeros stand if a call fails, and an
        // em of 0 selects the fixed 0.8 and 0.2 split, which also avoids dividing by zero.
        UINT16 em = 0, ascent = 0, descent = 0;
        GdipGetEmHeight(slot.family, style, &em);
        GdipGetCellAscent(slot.family, style, &ascent);
        GdipGetCellDescent(slot.family, style, &descent);
        if (em > 0) {
            slot.ascent = pixels * static_cast<float>(ascent) / static_cast<float>(em);
            slot.descent = pixels * static_cast<float>(descent) / static_cast<float>(em);
        } else {
            slot.ascent = pixels * 0.8f;
            slot.descent = pixels * 0.2f;
        }
        return &slot;
    }

    // The caller owns the pen and must delete it; null means there is nothing to draw with.
    GpPen* makePen(const CColor& color, int lineWidth)
    {
        GpPen* pen = nullptr;
        if (GdipCreatePen1(argb(color), static_cast<float>(lineWidth), Gdiplus::UnitPixel, &pen) != Gdiplus::Ok)
            return nullptr;
        return pen;
    }

    void applyClip()
    {
        // Replaces the context's clip instead of intersecting with it, so a wide clip takes full
        // effect after a narrow one.
        if (graphics)
            GdipSetClipRectI(graphics, static_cast<INT>(clip.left), static_cast<INT>(clip.top),
                             static_cast<INT>(clip.width()), static_cast<INT>(clip.height()),
                             Gdiplus::CombineModeReplace);
    }

    // What GDI+ queued is in the pixels before they are read or written
    // directly.
    void flush()
    {
        // The sync intention waits until the drawing is done; a plain flush could return earlier.
        if (graphics)
            GdipFlush(graphics, Gdiplus::FlushIntentionSync);
    }

    GdiplusImage& image;
    // Width and height must stay declared before clip, whose initializer reads them.
    int width;
    int height;
    CRect clip;
    GpGraphics* graphics = nullptr;
    GpStringFormat* format = nullptr;
    std::array<FontEntry, 8> fonts{};
    std::size_t nextFont = 0;
};

// PNG bytes of image, with the colour taken back out of premultiplied form.
bool encode(const CPixelImage& image, std::vector<unsigned char>& out)
{
    const int w = image.getWidth(), h = image.getHeight();
    // PNG stores straight alpha, so the conversion goes into a copy and the image keeps its
    // premultiplied pixels.
    std::vector<std::uint32_t> straight(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            straight[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)] =
                pixelBlend::toStraight(image.pixelAt(x, y));
        }
    png_image png;
    // libpng requires the structure to be zeroed, with the version set, before the first call.
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(w);
    png.height = static_cast<png_uint_32>(h);
    // A word 0xAARRGGBB lies in little-endian memory as blue, green, red, alpha: 0x80FF0000 is the
    // bytes 00 00 FF 80.
    png.format = PNG_FORMAT_BGRA;
    png_alloc_size_t size = 0;
    // With no buffer this call only works out the size; the second call writes the data. The row
    // stride is counted in components, four to a pixel.
    if (!png_image_write_to_memory(&png, nullptr, &size, 0, straight.data(), w * 4, nullptr))
        return false;
    out.resize(size);
    if (!png_image_write_to_memory(&png, out.data(), &size, 0, straight.data(), w * 4, nullptr))
        return false;
    // The second call sets size to the number of bytes written, and any surplus is trimmed off.
    out.resize(size);
    return true;
}

} // namespace

namespace drawBackend {

std::unique_ptr<CPixelImage> createImage(int width, int height)
{
    // The limit on each side also bounds the row length and the pixel count computed in the
    // constructor.
    if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide)
        return nullptr;
    // The first image starts GDI+, so a device, which needs an image as its target, always finds
    // it running.
    if (!gdiplus().started)
        return nullptr;
    auto image = std::make_unique<GdiplusImage>(width, height);
    if (!image->bitmap)
        return nullptr;
    return image;
}

std::unique_ptr<CDrawDevice> createDevice(CPixelImage& target)
{
    // Never returns null: if the context cannot be made, the device exists but draws no shapes or
    // text. The target must come from createImage(), as the constructor casts it unchecked.
    return std::make_unique<GdiplusDevice>(target);
}

bool writePng(const CPixelImage& image, const char* path)
{
    if (!path)
        return false;
    std::vector<unsigned char> bytes;
    // Encoding comes before opening, so an image that cannot be encoded leaves an existing file
    // untouched.
    if (!encode(image, bytes))
        return false;
    std::FILE* file = std::fopen(path, "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first in the condition so that the file is closed even after a short write. Its
    // result counts as well, because buffered bytes may fail only when they are flushed at
    // closing.
    return std::fclose(file) == 0 && written;
}

bool encodePng(const CPixelImage& image, std::vector<unsigned char>& out)
{
    out.clear();
    return encode(image, out);
}

} // namespace drawBackend
