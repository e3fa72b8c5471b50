/*
 * Composes a still picture of the editor by walking the document's controls in order and pasting
 * each one's bitmap, or drawing a substitute, over the background. A control's type, or for some
 * meters its name, selects the branch, and its parameter's default value selects the knob frame,
 * number text or check mark. Bitmaps are looked up once by id before the loop, and a branch whose
 * bitmap is absent is passed over. Later controls cover earlier ones where they overlap.
 */
#include "tools/artwork/Preview.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "tools/artwork/Painter.h"

namespace artwork {

namespace {

bool endsWith(const char* s, const char* tail)
{
    // The length test comes first so that s + n - m never points before the start of s.
    const std::size_t n = std::strlen(s), m = std::strlen(tail);
    return n >= m && std::strcmp(s + n - m, tail) == 0;
}

bool isType(const ControlRecord& r, const char* type)
{
    return strcasecmp(r.type, type) == 0;
}

// Part of a bitmap, at full size or cut to w x h, onto the picture.
void paste(cairo_t* cr, const Image& image, double x, double y, double w, double h, double sx = 0, double sy = 0)
{
    // The save and restore pair confines the clip to this paste; otherwise clips would intersect
    // and later controls would vanish.
    cairo_save(cr);
    cairo_rectangle(cr, x, y, w, h);
    cairo_clip(cr);
    // The surface's origin is shifted so that its pixel (sx, sy) lands on (x, y). With x = 100 and
    // sx = 30 the origin lies at 70, and the clip hides the 30 columns before x.
    cairo_set_source_surface(cr, image.surface(), x - sx, y - sy);
    cairo_paint(cr);
    cairo_restore(cr);
}

Rgb colourText(const char* text, Rgb fallback)
{
    // All four numbers must parse or the fallback is used. The fourth is required but does not
    // affect the returned colour.
    int r = 0, g = 0, b = 0, a = 0;
    if (std::sscanf(text, "%d,%d,%d,%d", &r, &g, &b, &a) != 4)
        return fallback;
    return {static_cast<std::uint8_t>(r & 0xff), static_cast<std::uint8_t>(g & 0xff),
            static_cast<std::uint8_t>(b & 0xff)};
}

// The knob's frame for a normalized value, as the two knob kinds pick it.
int knobFrame(const ControlRecord& r, float normalized)
{
    // The logarithmic kind maps 0 to 0 and 1 to 1 but rises faster at the low end: with base 10, a
    // normalized 0.5 gives log10(5.5), about 0.74. A base of 1 or less would make the divisor zero
    // or undefined, so 2 stands in.
    if (isType(r, "AnimKnob_Log")) {
        const float f = r.base > 1.0f ? r.base : 2.0f;
        const float position = std::log10(normalized * (f - 1.0f) + 1.0f) / std::log10(f);
        const int c = kKnobSize * (kKnobImages - 1);
        const int d = static_cast<int>(position * static_cast<float>(c));
        // Division truncates, so the last frame appears only when the position reaches the full
        // travel c. The linear kind below rounds to the nearest frame instead.
        return d >= c ? kKnobImages - 1 : d / kKnobSize;
    }
    return static_cast<int>(std::lround(normalized * (kKnobImages - 1)));
}

// A plain desktop check box or push button: face, box or frame, dark text.
void desktopControl(Painter& p, const ControlRecord& r, bool checked)
{
    cairo_t* cr = p.context();
    const Box b = Document::boxOf(r);
    p.setColour({240, 240, 240});
    cairo_rectangle(cr, b.x, b.y, b.w, b.h);
    cairo_fill(cr);
    cairo_set_line_width(cr, 1);
    cairo_select_font_face(cr, Painter::kFace, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 12);
    cairo_text_extents_t e;
    // Measured after the face and size are set, because the extents depend on both; the push
    // button uses the advance to centre its text.
    cairo_text_extents(cr, r.ButtonText, &e);
    if (isType(r, "WinCheckBox")) {
        // The 13-pixel box is centred in height and floored to a whole pixel: y 10 and height 20
        // give 13.5, so 13. The outline below is offset by half a pixel so that its one-pixel
        // stroke fills whole pixels.
        const double top = std::floor(b.y + (b.h - 13) / 2);
        p.setColour({255, 255, 255});
        cairo_rectangle(cr, b.x + 1, top, 13, 13);
        cairo_fill(cr);
        p.setColour({112, 112, 112});
        cairo_rectangle(cr, b.x + 1.5, top + 0.5, 12, 12);
        cairo_stroke(cr);
        if (checked) {
            p.setColour({24, 24, 24});
            cairo_set_line_width(cr, 1.6);
            cairo_move_to(cr, b.x + 4, top + 6.5);
            cairo_line_to(cr, b.x + 6.5, top + 9.5);
            cairo_line_to(cr, b.x + 11, top + 3.5);
            cairo_stroke(cr);
        }
        p.setColour({0, 0, 0});
        cairo_move_to(cr, b.x + 19, std::round(b.y + (b.h + 8.3) / 2));
    } else {
        p.setColour({173, 173, 173});
        cairo_rectangle(cr, b.x + 0.5, b.y + 0.5, b.w - 1, b.h - 1);
        cairo_stroke(cr);
        p.setColour({0, 0, 0});
        cairo_move_to(cr, std::round(b.x + (b.w - e.x_advance) / 2), std::round(b.y + (b.h + 8.3) / 2));
    }
    cairo_show_text(cr, r.ButtonText);
}

// The reading shown on a gain-reduction bar, in dB; 1 for other records.
float sampleReduction(const char* name)
{
    if (std::strcmp(name, "MeterReduction1") == 0)
        return -6.0f;
    if (std::strcmp(name, "MeterReduction2") == 0)
        return -14.0f;
    // A positive value marks a record that is no reduction bar; preview() accepts only levels of 0
    // or below.
    return 1.0f;
}

float normalizedDefault(const ParameterRecord& q)
{
    // An empty or reversed range yields 0 rather than a division by zero. A range of -60 to 0 with
    // default -15 yields 0.75.
    return q.max > q.min ? (q.defaultValue - q.min) / (q.max - q.min) : 0.0f;
}

} // namespace

// The unit and precision follow from the end of the field's name, and a name matching no suffix
// gets one decimal without a unit.
std::string fieldText(const char* name, float value)
{
    char text[32];
    const double v = value;
    if (endsWith(name, "Thresh") || endsWith(name, "MakeUp"))
        std::snprintf(text, sizeof text, "%.2f dB", v);
    else if (endsWith(name, "Attack"))
        std::snprintf(text, sizeof text, "%.2f ms", v);
    else if (endsWith(name, "Ratio"))
        std::snprintf(text, sizeof text, "%.2f", v);
    else if (endsWith(name, "Release") || endsWith(name, "Hold")) {
        // Decimals drop as times grow: 50 gives "50.00 ms", 250 gives "250.0 ms" and 1234.6 gives
        // "1235 ms".
        if (value < 100.0f)
            std::snprintf(text, sizeof text, "%.2f ms", v);
        else if (value < 1000.0f)
            std::snprintf(text, sizeof text, "%.1f ms", v);
        else
            // NOLINTNEXTLINE(bugprone-incorrect-roundings): the editor's format truncates value + 0.5
            std::snprintf(text, sizeof text, "%d ms", static_cast<int>(value + 0.5f));
    } else
        std::snprintf(text, sizeof text, "%.1f", v);
    return text;
}

Image preview(const Document& document, const Artwork& artwork)
{
    Image image(kWindowWidth, kWindowHeight);
    Painter p(image);
    cairo_t* cr = p.context();
    // Painted first, since every control is pasted on top of it.
    if (const Image* back = artwork.find(1001))
        paste(cr, *back, 0, 0, kWindowWidth, kWindowHeight);
    const Image* strip = artwork.find(1002);
    const Image* field = artwork.find(1003);
    const Image* lit = artwork.find(1004);
    const Image* dark = artwork.find(1005);
    const Image* lamps = artwork.find(1006);
    const Image* noLamp = artwork.find(1007);
    const Image* limitLit = artwork.find(1008);
    const Image* chooser = artwork.find(1012);
    for (const ControlRecord& r : document.controls()) {
        const Box b = Document::boxOf(r);
        const ParameterRecord* q = document.parameterOf(r);
        if ((isType(r, "AnimKnob") || isType(r, "AnimKnob_Log")) && strip) {
            // A knob without a parameter shows the frame for 0. Frames are stacked vertically in
            // the strip, so the frame number times kKnobSize is the source row.
            const int frame = knobFrame(r, q ? normalizedDefault(*q) : 0.0f);
            paste(cr, *strip, b.x, b.y, b.w, b.h, 0, frame * kKnobSize);
        } else if (isType(r, "edit") && field) {
            // The field's inclusive rectangle.
            paste(cr, *field, b.x, b.y, b.w - 1, b.h - 1);
            cairo_select_font_face(cr, "Arial", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
            cairo_set_font_size(cr, 9);
            const std::string text = fieldText(r.name, q ? q->defaultValue : 0.0f);
            cairo_text_extents_t e;
            cairo_text_extents(cr, text.c_str(), &e);
            p.setColour(colourText(r.fgColor, {255, 255, 255}));
            // Centred in the same inclusive width, b.w - 1, that the field bitmap was cut to, then
            // rounded so the text starts on a whole pixel.
            cairo_move_to(cr, std::round(b.x + (b.w - 1 - e.x_advance) / 2), std::round(b.y + (b.h - 1 + 6.5) / 2));
            cairo_show_text(cr, text.c_str());
        } else if (isType(r, "ProgramMenu") && chooser) {
            paste(cr, *chooser, b.x, b.y, b.w, b.h);
            cairo_select_font_face(cr, "Arial", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
            cairo_set_font_size(cr, 8);
            p.setColour(colourText(r.fgColor, {255, 255, 255}));
            cairo_move_to(cr, b.x + 2, std::round(b.y + (b.h + 5.5) / 2));
            cairo_show_text(cr, "medium compression"); // the longest factory name
        } else if (isType(r, "WinCheckBox")) {
            // Checked from the middle of the range upwards: for 0 to 1, a default of 0.5 counts as
            // checked. A box without a parameter stays unchecked.
            desktopControl(p, r, q && q->defaultValue >= 0.5f * (q->min + q->max));
        } else if (isType(r, "WinKickButton") || isType(r, "WinButton")) {
            desktopControl(p, r, false);
        } else if (isType(r, "MeterLED") && limitLit) {
            paste(cr, *limitLit, b.x, b.y, b.w, b.h);
        } else if (const float level = sampleReduction(r.name); level <= 0.0f && lit && dark) {
            // The bar is split at this column, dark to the left and lit to the right.
            const int column = reductionColumn(reductionPosition(level), static_cast<int>(b.w));
            paste(cr, *dark, b.x, b.y, column, b.h);
            // The column is also the source offset, so the lit scale stays aligned with the dark
            // one. For a 120-pixel bar split at 90, columns 90 to 119 of the lit bitmap are shown.
            paste(cr, *lit, b.x + column, b.y, b.w - column, b.h, column, 0);
        } else if (std::strcmp(r.name, "MeterAutoGate") == 0 && lamps && noLamp) {
            constexpr int state = 2;
            // The unlit row goes down first, then one lit lamp covers its own cell. State 2
            // selects the third cell, with the same offset in the bitmap and on the picture.
            paste(cr, *noLamp, b.x, b.y, noLamp->width(), noLamp->height());
            paste(cr, *lamps, b.x + state * kLampWidth, b.y, kLampWidth, lamps->height(), state * kLampWidth, 0);
        }
    }
    return image;
}

} // namespace artwork
