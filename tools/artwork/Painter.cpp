/*
 * Holds one cairo context over an image's surface and draws through it. The constructor sets scale
 * and font options first, so later calls work in unscaled units. textInBox turns a box into a
 * baseline and hands over to text, which measures, snaps to pixels, draws and records the ink box.
 */
#include "tools/artwork/Painter.h"

#include <cmath>

namespace artwork {

namespace {
// Liberation Sans: capital height 1409 of 2048 units.
constexpr double kCapHeight = 1409.0 / 2048.0;
} // namespace

// cairo_create takes its own reference to the surface, which the destructor gives back with the
// context.
Painter::Painter(const Image& image, double factor) : cr(cairo_create(image.surface()))
{
    cairo_scale(cr, factor, factor);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    cairo_set_font_options(cr, options);
    // cairo_set_font_options copies the options, so they can be freed here.
    cairo_font_options_destroy(options);
}

Painter::~Painter()
{
    cairo_destroy(cr);
}

void Painter::setColour(Rgb c, double alpha)
{
    cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, alpha);
}

void Painter::addStop(cairo_pattern_t* pattern, double offset, Rgb c)
{
    cairo_pattern_add_color_stop_rgb(pattern, offset, c.r / 255.0, c.g / 255.0, c.b / 255.0);
}

Rgb Painter::mix(Rgb a, Rgb b, double t)
{
    // Goes through double and rounds halves away from zero: 10 to 20 at t = 0.25 is 12.5, stored
    // as 13. Keep t within 0 to 1 so that the result fits eight bits.
    auto one = [t](std::uint8_t x, std::uint8_t y) {
        return static_cast<std::uint8_t>(std::lround(x + (static_cast<double>(y) - x) * t));
    };
    return {one(a.r, b.r), one(a.g, b.g), one(a.b, b.b)};
}

void Painter::roundRect(const Box& b, double radius)
{
    constexpr double quarter = M_PI / 2;
    // An old current point would be joined to the first arc by a line. The straight sides come
    // from the same rule: cairo_arc draws a line from the end of one corner to the start of the
    // next.
    cairo_new_path(cr);
    cairo_arc(cr, b.right() - radius, b.y + radius, radius, -quarter, 0);
    cairo_arc(cr, b.right() - radius, b.bottom() - radius, radius, 0, quarter);
    cairo_arc(cr, b.x + radius, b.bottom() - radius, radius, quarter, 2 * quarter);
    cairo_arc(cr, b.x + radius, b.y + radius, radius, 2 * quarter, 3 * quarter);
    cairo_close_path(cr);
}

void Painter::selectFont(Font font)
{
    cairo_select_font_face(cr, kFace, CAIRO_FONT_SLANT_NORMAL,
                           font.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, font.size);
}

void Painter::text(const std::string& s, double x, double y, Font font, Align align, Rgb colour)
{
    selectFont(font);
    cairo_text_extents_t e;
    cairo_text_extents(cr, s.c_str(), &e);
    double left = x;
    if (align == Align::Centre)
        left = x - e.x_advance / 2;
    else if (align == Align::Right)
        left = x - e.x_advance;
    // Whole pixels of the image: the same text looks the same wherever it
    // stands.
    cairo_user_to_device(cr, &left, &y);
    // Rounding happens in device space: at factor 1.5 a baseline of 11 lies at 16.5, moves to 17
    // and returns as 11.33 in user units.
    left = std::round(left);
    y = std::round(y);
    cairo_device_to_user(cr, &left, &y);
    cairo_new_path(cr);
    cairo_move_to(cr, left, y);
    setColour(colour);
    cairo_show_text(cr, s.c_str());
    drawn.push_back({s, {left + e.x_bearing, y + e.y_bearing, e.width, e.height}});
}

void Painter::textInBox(const std::string& s, const Box& box, Font font, Align align, Rgb colour)
{
    // For a box at y = 10, 20 high, and size 12, capitals are 8.26 high and the baseline is 24.13,
    // leaving 5.87 free above and below.
    const double baseline = box.y + (box.h + kCapHeight * font.size) / 2;
    double x = box.x;
    if (align == Align::Centre)
        x = box.x + box.w / 2;
    else if (align == Align::Right)
        x = box.right();
    text(s, x, baseline, font, align, colour);
}

} // namespace artwork
