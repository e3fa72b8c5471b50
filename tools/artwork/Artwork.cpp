/*
 * Draws the complete set of editor bitmaps for one scale and notes layout issues on the way.
 * drawArtwork calls one function per picture; each makes its own Image and a Painter for it, then
 * draws in unscaled units, with the factor f given to the Painter. The reduction bars and the
 * numbers printed below them share reductionPosition, reductionColumn and kTickLevels, which keeps
 * them aligned. Only the background reads the document: its Background object paints the panels
 * first, then labels and scales over them, and last compares the texts and controls it has placed,
 * appending what it finds to the Artwork's issues.
 */
#include "tools/artwork/Artwork.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "processors/SoftClip.h"
#include "tools/artwork/Painter.h"
#include "tools/artwork/Palette.h"

namespace artwork {

// Clamps to the ends of the table, then interpolates linearly between two neighbours. The table
// must run from the highest level down. For -6 dB the neighbours are -5 (0.74) and -7 (0.65),
// halfway between them, so the result is 0.695.
float reductionPosition(float level)
{
    constexpr std::size_t n = std::size(kReductionScale);
    if (level >= kReductionScale[0].level)
        return kReductionScale[0].position;
    if (level <= kReductionScale[n - 1].level)
        return kReductionScale[n - 1].position;
    for (std::size_t k = 0; k + 1 < n; ++k) {
        const ScalePoint& hi = kReductionScale[k];
        const ScalePoint& lo = kReductionScale[k + 1];
        // The lower end is exclusive and the upper inclusive, so a level that is itself in the
        // table belongs to exactly one interval.
        if (level > lo.level && level <= hi.level)
            return lo.position + (level - lo.level) / (hi.level - lo.level) * (hi.position - lo.position);
    }
    // Only a NaN level gets this far, as it fails every comparison above; it is treated like the
    // lowest level.
    return kReductionScale[n - 1].position;
}

// width must be greater than 0, as it is a divisor. For width 107, position 0.74 gives 79.18, plus
// 0.5 and truncated 79; position 1 gives 107, one past the last column, so callers have to deal
// with that end themselves.
int reductionColumn(float position, int width)
{
    // The bar view's own rounding: stepCount = width, so the step is one pixel.
    // NOLINTNEXTLINE(bugprone-incorrect-roundings): the view truncates; positions are not negative
    const int steps = static_cast<int>(static_cast<float>(width) * position + 0.5f);
    // Dividing and multiplying by width is not idle in float: the result may land beside the whole
    // number before it is truncated. Simplifying it could move a tick away from the edge of the
    // bar.
    return static_cast<int>(static_cast<float>(steps) / static_cast<float>(width) * static_cast<float>(width));
}

// id includes the scale's offset. The pointer leads into the bitmaps vector, so it holds only
// while the Artwork lives and the vector is not changed; an unknown id gives null.
const Image* Artwork::find(int id) const
{
    for (const Bitmap& b : bitmaps) {
        if (b.id == id)
            return &b.image;
    }
    return nullptr;
}

namespace {

using namespace palette;

constexpr double kPi = std::numbers::pi;

// ---- the small bitmaps ----------------------------------------------------

// Knob image k of the strip: a dark body with a pointer inside a ring that
// is lit from the minimum (about 7 o'clock) clockwise to the value (the
// maximum at 5 o'clock).
void drawKnob(Painter& p, double top, double value)
{
    // The centre is 24.5, the middle of a 49-pixel cell. The ring reaches out to 20.8 + 1.6 = 22.4
    // and so stays inside the cell.
    constexpr double c = kKnobSize / 2.0;
    constexpr double start = 120.0 * kPi / 180.0; // 7 o'clock, angles clockwise from 3 o'clock
    constexpr double sweep = 300.0 * kPi / 180.0;
    const double cy = top + c;
    // value runs from 0 to 1. At 0.5 the angle is 120 + 150 = 270 degrees, which is straight up,
    // because cairo's y axis points down.
    const double angle = start + sweep * value;
    cairo_t* cr = p.context();

    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_width(cr, 3.2);
    p.setColour(kKnobTrack);
    cairo_new_path(cr);
    cairo_arc(cr, c, cy, 20.8, start, start + sweep);
    cairo_stroke(cr);
    // At the minimum no part of the ring is lit.
    if (value > 0.0) {
        p.setColour(kKnobArc);
        cairo_new_path(cr);
        cairo_arc(cr, c, cy, 20.8, start, angle);
        cairo_stroke(cr);
    }

    // Shadow, body, rim.
    cairo_new_path(cr);
    cairo_arc(cr, c, cy + 1.2, 15.6, 0, 2 * kPi);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.22);
    cairo_fill(cr);
    cairo_pattern_t* body = cairo_pattern_create_linear(0, cy - 15, 0, cy + 15);
    p.addStop(body, 0, kKnobTop);
    p.addStop(body, 1, kKnobBottom);
    cairo_new_path(cr);
    cairo_arc(cr, c, cy, 15, 0, 2 * kPi);
    cairo_set_source(cr, body);
    // The path is kept, because the rim below strokes this same circle.
    cairo_fill_preserve(cr);
    // The context holds its own reference to the source pattern, so ours can be dropped at once.
    cairo_pattern_destroy(body);
    cairo_set_line_width(cr, 1);
    p.setColour(kKnobRim);
    cairo_stroke(cr);
    // A faint highlight on the upper rim.
    cairo_new_path(cr);
    cairo_arc(cr, c, cy, 13.8, 200.0 * kPi / 180.0, 340.0 * kPi / 180.0);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.16);
    cairo_stroke(cr);

    // Round caps add half the line width, 1.2, at both ends, so the pointer covers radii 3.3 to
    // 13.4 and stays within the body's radius of 15.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, 2.4);
    p.setColour(kKnobPointer);
    cairo_new_path(cr);
    cairo_move_to(cr, c + 4.5 * std::cos(angle), cy + 4.5 * std::sin(angle));
    cairo_line_to(cr, c + 12.2 * std::cos(angle), cy + 12.2 * std::sin(angle));
    cairo_stroke(cr);
}

// Each image is drawn alike from the first row of its cell, the rows the
// editor takes it from, so that the knob does not shift by a part of a
// pixel from one image to the next.
Image knobStrip(double f)
{
    Image image(scaledLength(kKnobSize, f), scaledLength(kKnobSize * kKnobImages, f));
    Painter p(image, f);
    cairo_t* cr = p.context();
    for (int k = 0; k < kKnobImages; ++k) {
        // Both edges are scaled from the unscaled row instead of adding up a scaled height, so
        // rounding does not accumulate. At 1.5 a cell is 73.5 rows: the tops fall on 0, 74 and
        // 147, and cells are 74 or 73 rows high.
        const int top = scaledLength(k * kKnobSize, f);
        const int bottom = scaledLength((k + 1) * kKnobSize, f);
        // Saved and restored for each image, since clips intersect: without it the second cell
        // would be clipped to nothing.
        cairo_save(cr);
        // With the scale gone, the clip and the translation are in whole device pixels. The scale
        // is put back after the translation; in the other order top would be multiplied by f a
        // second time.
        cairo_identity_matrix(cr);
        cairo_rectangle(cr, 0, top, image.width(), bottom - top);
        cairo_clip(cr);
        cairo_translate(cr, 0, top);
        cairo_scale(cr, f, f);
        // Divided by the last index, so that image 0 is the minimum and image 90 the maximum; one
        // step turns the pointer by 300 / 90, about 3.3 degrees.
        drawKnob(p, 0, static_cast<double>(k) / (kKnobImages - 1));
        cairo_restore(cr);
    }
    return image;
}

// The dark window of the number fields and the program chooser, w × h.
void fieldWindow(Painter& p, double w, double h)
{
    cairo_t* cr = p.context();
    p.roundRect({0, 0, w, h}, 2.5);
    p.setColour(kFieldFill);
    cairo_fill(cr);
    // Moved in by half a pixel, so that at scale 1 the one-pixel stroke fills whole pixels and
    // does not blur over two.
    p.roundRect({0.5, 0.5, w - 1, h - 1}, 2);
    p.setColour(kFieldRim);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    // Inner shadow under the top edge.
    cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
    cairo_rectangle(cr, 2, 1, w - 4, 1);
    cairo_fill(cr);
}

// The number field's window. The field draws its background into its
// inclusive rectangle (one pixel narrower and lower than its size), so the
// last column and row stay clear.
Image editBack(double f)
{
    Image image(scaledLength(49, f), scaledLength(15, f));
    Painter p(image, f);
    // One less than the image each way, which leaves the last column and row transparent.
    fieldWindow(p, 48, 14);
    return image;
}

// The program chooser's window, across the product panel, with a downward
// arrow at its right end for the list.
Image programBack(double f)
{
    constexpr int w = 85, h = 15;
    Image image(scaledLength(w, f), scaledLength(h, f));
    Painter p(image, f);
    fieldWindow(p, w, h);
    // The arrow, centred in the last 8 pixels.
    cairo_t* cr = p.context();
    // The arrow's points lie at x 78 and 83 on y 6.5, with the tip at x 80.5, y 9.5.
    const double cx = w - 4.5, cy = h / 2.0 + 0.5;
    p.setColour(kFieldText);
    cairo_move_to(cr, cx - 2.5, cy - 1.5);
    cairo_line_to(cr, cx + 2.5, cy - 1.5);
    cairo_line_to(cr, cx, cy + 1.5);
    cairo_close_path(cr);
    cairo_fill(cr);
    return image;
}

// Tick columns inside the gain-reduction bars, where the printed scale has
// its inner ticks.
constexpr float kTickLevels[] = {0.0f, -5.0f, -10.0f, -20.0f, -30.0f, -40.0f};

// Two nested fills leave a rim one pixel wide. Bars and lamps are drawn on top of it, so it comes
// first.
void housing(Painter& p, double width, double height)
{
    cairo_t* cr = p.context();
    p.roundRect({0, 0, width, height}, 2);
    p.setColour(kHousingRim);
    cairo_fill(cr);
    p.roundRect({1, 1, width - 2, height - 2}, 1.5);
    p.setColour(kHousing);
    cairo_fill(cr);
}

// The lit and the dark picture have the same size, housing and tick columns, so that a part of one
// fits exactly beside the rest of the other.
Image reductionScale(bool lit, double f)
{
    constexpr int w = 107, h = 10;
    Image image(scaledLength(w, f), scaledLength(h, f));
    Painter p(image, f);
    cairo_t* cr = p.context();
    housing(p, w, h);
    if (lit) {
        cairo_pattern_t* g = cairo_pattern_create_linear(1, 0, w - 1, 0);
        p.addStop(g, 0, kReductionDeep);
        p.addStop(g, 1, kReductionNear);
        cairo_rectangle(cr, 1, 2, w - 2, h - 4);
        cairo_set_source(cr, g);
        cairo_fill(cr);
        cairo_pattern_destroy(g);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.35);
        cairo_rectangle(cr, 1, 2, w - 2, 1);
        cairo_fill(cr);
    }
    for (float level : kTickLevels) {
        const int x = reductionColumn(reductionPosition(level), w);
        // Ticks on the housing's rim are left out. With w = 107, 0 dB gives 107 and -40 dB gives
        // 0, both dropped; the four between stand at 79, 55, 29 and 15.
        if (x <= 1 || x >= w - 1)
            continue;
        if (lit)
            cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
        else
            p.setColour(kScaleDarkTick);
        cairo_rectangle(cr, x, 2, 1, h - 4);
        cairo_fill(cr);
    }
    return image;
}

// An unlit lamp is its own colour mixed with the housing's, so the hue can still be made out.
void lamp(Painter& p, const Box& b, Rgb colour, bool lit)
{
    cairo_t* cr = p.context();
    p.roundRect(b, 1.5);
    if (lit) {
        cairo_pattern_t* g = cairo_pattern_create_linear(0, b.y, 0, b.bottom());
        p.addStop(g, 0, Painter::mix(colour, {255, 255, 255}, 0.35));
        p.addStop(g, 0.45, colour);
        p.addStop(g, 1, Painter::mix(colour, {0, 0, 0}, 0.2));
        cairo_set_source(cr, g);
        cairo_fill(cr);
        cairo_pattern_destroy(g);
    } else {
        p.setColour(Painter::mix(colour, kHousing, 0.78));
        cairo_fill(cr);
    }
}

// Three lamps of 21 pixels side by side; the last column is the housing's.
Image gateLamps(bool lit, double f)
{
    Image image(scaledLength(64, f), scaledLength(10, f));
    Painter p(image, f);
    housing(p, 64, 10);
    // The order is that of the names in gateLabels; change both together.
    const Rgb colours[3] = {kLampClosed, kLampMoving, kLampOpen};
    // Lamps cover x 3 to 18, 24 to 39 and 45 to 60, each 3 pixels into its 21-pixel share.
    for (int i = 0; i < 3; ++i)
        lamp(p, {i * kLampWidth + 3.0, 2, 15, 6}, colours[i], lit);
    return image;
}

Image limitLamp(bool lit, double f)
{
    Image image(scaledLength(20, f), scaledLength(10, f));
    Painter p(image, f);
    housing(p, 20, 10);
    lamp(p, {3, 2, 14, 6}, kLampLimit, lit);
    return image;
}

// The badge that opens the about picture: an "i" in a ring and "About".
void drawBadge(Painter& p, double x, double y)
{
    cairo_t* cr = p.context();
    p.roundRect({x, y, 42, 12}, 3);
    p.setColour(kBadge);
    cairo_fill(cr);
    p.setColour(kBadgeText);
    cairo_set_line_width(cr, 1);
    cairo_new_path(cr);
    cairo_arc(cr, x + 7.5, y + 6, 3.9, 0, 2 * kPi);
    cairo_stroke(cr);
    cairo_rectangle(cr, x + 7, y + 5, 1, 3.2);
    cairo_fill(cr);
    cairo_rectangle(cr, x + 7, y + 3.3, 1, 1);
    cairo_fill(cr);
    p.text("About", x + 14, y + 9, {8, true}, Align::Left, kBadgeText);
}

Image badge(double f)
{
    Image image(scaledLength(42, f), scaledLength(12, f));
    Painter p(image, f);
    drawBadge(p, 0, 0);
    return image;
}

// ---- the about picture -------------------------------------------------------

Image aboutPicture(const std::string& version, double f)
{
    Image image(scaledLength(kWindowWidth, f), scaledLength(kWindowHeight, f));
    Painter p(image, f);
    cairo_t* cr = p.context();
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, kWindowHeight);
    p.addStop(g, 0, Painter::mix(kAboutGround, {255, 255, 255}, 0.05));
    p.addStop(g, 1, kAboutGround);
    cairo_rectangle(cr, 0, 0, kWindowWidth, kWindowHeight);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);

    // A compressor's transfer curve, as a quiet emblem on the right.
    const Box plot{262, 40, 110, 110};
    cairo_set_line_width(cr, 1);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.12);
    // All grid lines go into one path and are stroked once; stroked singly, the translucent lines
    // would show brighter where they cross.
    for (int k = 0; k <= 4; ++k) {
        const double t = k * plot.w / 4;
        cairo_move_to(cr, plot.x + t + 0.5, plot.y);
        cairo_line_to(cr, plot.x + t + 0.5, plot.bottom());
        cairo_move_to(cr, plot.x, plot.y + t + 0.5);
        cairo_line_to(cr, plot.right(), plot.y + t + 0.5);
    }
    cairo_stroke(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.25);
    cairo_move_to(cr, plot.x, plot.bottom());
    cairo_line_to(cr, plot.right(), plot.y);
    cairo_stroke(cr);
    cairo_set_line_width(cr, 2.5);
    p.setColour(kAboutAccent);
    // Up to 0.6 of the range the output follows the input, above it the slope is 1/4. The curve
    // therefore ends at 0.6 + 0.4 / 4 = 0.7 of the height, under the plain diagonal.
    const double knee = 0.6;
    cairo_move_to(cr, plot.x, plot.bottom());
    cairo_line_to(cr, plot.x + knee * plot.w, plot.bottom() - knee * plot.h);
    cairo_line_to(cr, plot.right(), plot.bottom() - (knee + (1 - knee) / 4) * plot.h);
    cairo_stroke(cr);

    const double left = 32;
    p.text("Velmoran", left, 96, {40, true}, Align::Left, kAboutText);
    p.text("Version " + version, left, 122, {14, false}, Align::Left, kAboutAccent);
    p.text("A dynamics processor in five stages:", left, 172, {13, false}, Align::Left, kAboutText);
    const char* const stages[] = {"Auto gate", "Compressor", "Expander", "Soft clipper", "Look-ahead limiter"};
    double y = 194;
    for (const char* s : stages) {
        // cairo_arc joins itself with a line to any current point left over, so the path has to
        // start empty.
        cairo_new_path(cr);
        cairo_arc(cr, left + 4, y - 4, 2, 0, 2 * kPi);
        p.setColour(kAboutAccent);
        cairo_fill(cr);
        p.text(s, left + 14, y, {12, false}, Align::Left, kAboutDim);
        // After five stages y is 284, which puts the line below the list at 296, clear of the rule
        // at 330.
        y += 18;
    }
    p.text("VST 2.4 effect for up to six channels.", left, y + 12, {12, false}, Align::Left, kAboutDim);

    cairo_set_source_rgba(cr, 1, 1, 1, 0.14);
    cairo_rectangle(cr, left, 330, kWindowWidth - 2 * left, 1);
    cairo_fill(cr);
    p.text("Click anywhere to close.", kWindowWidth / 2.0, 351, {12, true}, Align::Centre, kAboutText);
    return image;
}

// ---- the background ------------------------------------------------------------

struct Section
{
    // An empty title marks the product panel. "Soft clip" is also compared by its text in
    // Background::section, so renaming it there means renaming it here.
    const char* title;
    Box panel;
    Rgb colour;
    const char* switchName; // the title shares the switch's row
    // Names of the controls that have to lie inside the panel; a name the document lacks is
    // reported as an issue.
    std::vector<const char*> members;
};

// Rows of 107, 107 and 133 pixels between margins of 6; the last row is
// taller because the expander's bar sits under its knobs.
std::vector<Section> sections()
{
    // The panels with their gaps of 6 fill the window exactly: in height 6 + 107 + 6 + 107 + 6 +
    // 133 + 6 = 371, and in the last row's width 6 + 123 + 6 + 133 + 6 + 123 + 6 = 403. Whoever
    // resizes one has to take the pixels from its neighbours.
    return {
        {"Auto gate",
         {6, 6, 292, 107},
         kGateColour,
         "SwitchAGOn",
         {"SwitchAGOn", "KnobAGThresh", "KnobAGAttack", "KnobAGRelease", "KnobAGHold", "EditAGThresh", "EditAGAttack",
          "EditAGRelease", "EditAGHold", "MeterAutoGate"}},
        {"", {304, 6, 93, 107}, kBrandColour, nullptr, {"ButtonGlobalReset", "About", "ProgramChooser"}},
        {"Compressor",
         {6, 119, 391, 107},
         kCompressorColour,
         "SwitchCOn",
         {"SwitchCOn", "KnobCThresh", "KnobCRatio", "KnobCAttack", "KnobCRelease", "SwitchCAutoRelease", "KnobCMakeUp",
          "EditCThresh", "EditCRatio", "EditCAttack", "EditCRelease", "EditCMakeUp", "MeterReduction1"}},
        {"Expander",
         {6, 232, 123, 133},
         kExpanderColour,
         "SwitchEOn",
         {"SwitchEOn", "KnobEThresh", "KnobERatio", "EditEThresh", "EditERatio", "MeterReduction2"}},
        {"Soft clip", {135, 232, 133, 133}, kSoftClipColour, "SwitchSoftClip", {"SwitchSoftClip"}},
        {"Limiter",
         {274, 232, 123, 133},
         kLimiterColour,
         "SwitchLOn",
         {"SwitchLOn", "KnobLThresh", "KnobLRelease", "EditLThresh", "EditLRelease", "MeterLimit"}},
    };
}

struct KnobLabel
{
    const char* knob;
    const char* label;
};

// Each knob here is also a member of a section, which is where a missing one gets reported; draw
// just leaves out its label.
constexpr KnobLabel kKnobLabels[] = {
    {"KnobAGThresh", "Threshold"}, {"KnobAGAttack", "Attack"},   {"KnobAGRelease", "Release"},
    {"KnobAGHold", "Hold"},        {"KnobCThresh", "Threshold"}, {"KnobCRatio", "Ratio"},
    {"KnobCAttack", "Attack"},     {"KnobCRelease", "Release"},  {"KnobCMakeUp", "Make-up"},
    {"KnobEThresh", "Threshold"},  {"KnobERatio", "Ratio"},      {"KnobLThresh", "Ceiling"},
    {"KnobLRelease", "Release"},
};

constexpr Font kTitleFont{11, true};
constexpr Font kLabelFont{10, false};
constexpr Font kScaleFont{9, false};

// Paints the background for one document and collects the layout issues. It keeps references to
// the document, the painter and the list, so these must outlive it. Meant for a single draw call,
// because panels and issues only grow.
class Background
{
public:
    Background(const Document& d, Painter& painter, std::vector<std::string>& found) : doc(d), p(painter), issues(found)
    {
    }

    // The order matters: the ground covers everything, the panels cover the ground, and labels go
    // over the panels. check comes last, as it needs the finished lists of panels and texts.
    void draw()
    {
        p.setColour(kGround);
        cairo_paint(p.context());
        for (const Section& s : sections())
            section(s);
        for (const KnobLabel& k : kKnobLabels) {
            if (const ControlRecord* r = doc.find(k.knob)) {
                const Box b = Document::boxOf(*r);
                // The label's box ends one pixel above the knob, from b.y - 12 to b.y - 1, so that
                // it does not touch the control.
                p.textInBox(k.label, {b.x, b.y - 12, b.w, 11}, kLabelFont, Align::Centre, kLabel);
            }
        }
        if (const ControlRecord* r = doc.find("MeterReduction1"))
            reductionScale(Document::boxOf(*r), true);
        if (const ControlRecord* r = doc.find("MeterReduction2"))
            reductionScale(Document::boxOf(*r), false);
        if (const ControlRecord* r = doc.find("MeterAutoGate"))
            gateLabels(Document::boxOf(*r));
        if (const ControlRecord* r = doc.find("MeterLimit")) {
            const Box b = Document::boxOf(*r);
            p.textInBox("Limiting", {b.right() + 5, b.y - 1, 60, b.h + 2}, kLabelFont, Align::Left, kLabel);
        }
        if (const ControlRecord* r = doc.find("About")) {
            // The about box draws nothing itself: the badge seen there is ours.
            const Box b = Document::boxOf(*r);
            drawBadge(p, b.x, b.y);
        }
        check();
    }

private:
    void section(const Section& s)
    {
        cairo_t* cr = p.context();
        p.roundRect(s.panel, 5);
        p.setColour(kPanel);
        cairo_fill(cr);
        // The stage's stripe along the top.
        cairo_save(cr);
        p.roundRect(s.panel, 5);
        cairo_clip(cr);
        p.setColour(s.colour);
        cairo_rectangle(cr, s.panel.x, s.panel.y, s.panel.w, 3);
        cairo_fill(cr);
        cairo_restore(cr);
        p.roundRect({s.panel.x + 0.5, s.panel.y + 0.5, s.panel.w - 1, s.panel.h - 1}, 4.5);
        p.setColour(kPanelEdge);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);

        if (s.switchName) {
            if (const ControlRecord* r = doc.find(s.switchName)) {
                const Box row = Document::boxOf(*r);
                std::string title = s.title;
                // toupper is undefined for negative values other than EOF, hence the unsigned char
                // parameter.
                std::transform(title.begin(), title.end(), title.begin(),
                               [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
                // The title gets the room from 8 pixels inside the panel up to the switch's left
                // edge, on the switch's row, and so moves along with the switch.
                p.textInBox(title, {s.panel.x + 8, row.y, row.x - s.panel.x - 8, row.h}, kTitleFont, Align::Left,
                            kTitle);
            }
        } else {
            brand(s.panel);
        }
        if (std::strcmp(s.title, "Soft clip") == 0)
            softClipPlot(s.panel);
        for (const char* name : s.members) {
            const ControlRecord* r = doc.find(name);
            if (!r) {
                issues.push_back(std::string("no control ") + name);
                continue;
            }
            // Controls must keep 4 pixels away from the panel's edge: for the first panel, that
            // leaves x 10 to 294 and y 10 to 109.
            Box inner = s.panel;
            inner.x += 4;
            inner.y += 4;
            inner.w -= 8;
            inner.h -= 8;
            if (!inner.contains(Document::boxOf(*r)))
                issues.push_back(std::string(name) + " is not inside the panel of " +
                                 (s.title[0] ? s.title : "the product name"));
        }
        // Remembered for check, which requires each text to lie within one of these.
        panels.push_back(s.panel);
    }

    void brand(const Box& panel)
    {
        const double cx = panel.x + panel.w / 2;
        p.text("Velmoran", cx, panel.y + 24, {16, true}, Align::Centre, kTitle);
        p.text("dynamics", cx, panel.y + 36, kLabelFont, Align::Centre, kLabel);
    }

    // Ticks under the bar where the bar's edge stands at 0, -5, -10, -20,
    // -30 and -40 dB, with their numbers; optionally a caption above.
    void reductionScale(const Box& bar, bool caption)
    {
        cairo_t* cr = p.context();
        const int w = static_cast<int>(bar.w);
        for (float level : kTickLevels) {
            int x = reductionColumn(reductionPosition(level), w);
            // The end ticks, which the bar's picture omits, are wanted here: in a bar 107 wide, 0
            // dB moves from 107 back to 106.
            x = std::clamp(x, 0, w - 1);
            p.setColour(kTick);
            cairo_rectangle(cr, bar.x + x, bar.bottom() + 1, 1, 3);
            cairo_fill(cr);
            char number[8];
            // Levels are whole numbers, so the cast loses nothing, and going through int prints 0
            // dB as "0", not "-0".
            std::snprintf(number, sizeof number, "%d", static_cast<int>(-level));
            p.text(number, bar.x + x + 0.5, bar.bottom() + 12, kScaleFont, Align::Centre, kScaleText);
        }
        if (caption) {
            // The last 20 pixels are kept for the unit, so the two captions cannot share any room.
            p.textInBox("Gain reduction", {bar.x, bar.y - 13, bar.w - 20, 11}, kLabelFont, Align::Left, kLabel);
            p.textInBox("dB", {bar.right() - 20, bar.y - 13, 20, 11}, kLabelFont, Align::Right, kLabel);
        }
    }

    // The lamps' names under them; the middle one a line lower, as the
    // names are wider than a lamp.
    void gateLabels(const Box& lamps)
    {
        const char* const names[3] = {"closed", "moving", "open"};
        for (int i = 0; i < 3; ++i) {
            const double cx = lamps.x + i * kLampWidth + kLampWidth / 2.0;
            // Name boxes are 40 wide but lamps only 21 apart, so neighbours would collide. The
            // outer two are 42 apart and fit on one line.
            const double top = lamps.bottom() + 2 + (i == 1 ? 10 : 0);
            p.textInBox(names[i], {cx - 20, top, 40, 10}, kScaleFont, Align::Centre, kScaleText);
        }
        cairo_t* cr = p.context();
        p.setColour(kTick);
        const double cx = lamps.x + 1.5 * kLampWidth;
        // A thin line leads from the middle lamp down to its lowered name. floor puts it on a
        // whole column, as 1.5 lamps are 31.5 pixels.
        cairo_rectangle(cr, std::floor(cx), lamps.bottom() + 1, 1, 8);
        cairo_fill(cr);
        p.textInBox("Gate", {lamps.x, lamps.y - 13, lamps.w, 11}, kLabelFont, Align::Centre, kLabel);
    }

    // The soft clipper's curve, from the stage's own transfer function,
    // against the straight line.
    void softClipPlot(const Box& panel)
    {
        cairo_t* cr = p.context();
        // Centring gives 135 + 31.5 = 166.5, rounded to 167 to keep the axes on whole pixels.
        const Box plot{std::round(panel.x + (panel.w - 70) / 2), panel.y + 34, 70, 70};
        cairo_set_line_width(cr, 1);
        p.setColour(kTick);
        cairo_move_to(cr, plot.x + 0.5, plot.y);
        cairo_line_to(cr, plot.x + 0.5, plot.bottom() + 0.5);
        cairo_line_to(cr, plot.right(), plot.bottom() + 0.5);
        cairo_stroke(cr);
        const double dash[] = {2, 2};
        cairo_set_dash(cr, dash, 2, 0);
        cairo_move_to(cr, plot.x, plot.bottom());
        cairo_line_to(cr, plot.right(), plot.y);
        cairo_stroke(cr);
        // The dash pattern stays in the context until reset; the curve below would be dashed too.
        cairo_set_dash(cr, nullptr, 0, 0);

        SoftClip clip(1);
        constexpr double top = 1.5; // the input range shown, full scale = 1
        cairo_set_line_width(cr, 2);
        p.setColour(kSoftClipColour);
        // 61 points, 0.025 of input apart, so full scale is met exactly at k = 40. Both axes use
        // the same range, which makes the dashed diagonal the line of output equal to input.
        for (int k = 0; k <= 60; ++k) {
            const double in = top * k / 60;
            const double out = clip.shape(static_cast<float>(in));
            const double x = plot.x + in / top * plot.w;
            const double y = plot.bottom() - out / top * plot.h;
            if (k == 0)
                cairo_move_to(cr, x, y);
            else
                cairo_line_to(cr, x, y);
        }
        cairo_stroke(cr);
        p.text("in", plot.right(), plot.bottom() + 10, kScaleFont, Align::Right, kScaleText);
        p.text("out", plot.x - 4, plot.y + 7, kScaleFont, Align::Right, kScaleText);
        p.textInBox("Rounds off peaks", {panel.x + 8, plot.bottom() + 13, panel.w - 16, 11}, kLabelFont, Align::Centre,
                    kLabel);
    }

    // Compares boxes only and changes nothing in the picture. All of them must be in the same
    // unscaled units, those of the document's layout.
    void check()
    {
        const Box window{0, 0, kWindowWidth, kWindowHeight};
        const std::vector<ControlRecord>& controls = doc.controls();
        for (std::size_t i = 0; i < controls.size(); ++i) {
            const Box a = Document::boxOf(controls[i]);
            if (!window.contains(a))
                issues.push_back(std::string(controls[i].name) + " is outside the window");
            // Starting at i + 1 reports each pair once and never compares a control with itself.
            for (std::size_t j = i + 1; j < controls.size(); ++j) {
                if (a.intersects(Document::boxOf(controls[j])))
                    issues.push_back(std::string(controls[i].name) + " overlaps " + controls[j].name);
            }
        }
        const std::vector<Painter::Text>& texts = p.texts();
        for (std::size_t i = 0; i < texts.size(); ++i) {
            const Painter::Text& t = texts[i];
            bool inPanel = false;
            // One panel has to hold the whole text; a text that reaches across two panels is
            // reported.
            for (const Box& panel : panels)
                inPanel = inPanel || panel.contains(t.ink);
            if (!inPanel)
                issues.push_back("\"" + t.text + "\" leaves its panel");
            for (const ControlRecord& c : controls) {
                // The about box is exempt, because the badge's text is drawn on that control on
                // purpose.
                if (t.ink.intersects(Document::boxOf(c)) && std::strcmp(c.type, "AboutBox") != 0)
                    issues.push_back("\"" + t.text + "\" runs into " + c.name);
            }
            for (std::size_t j = i + 1; j < texts.size(); ++j) {
                if (t.ink.intersects(texts[j].ink))
                    issues.push_back("\"" + t.text + "\" runs into \"" + texts[j].text + "\"");
            }
        }
    }

    const Document& doc;
    Painter& p;
    std::vector<std::string>& issues;
    std::vector<Box> panels;
};

// Appends to issues and does not clear it, so the caller decides whose findings the list holds.
Image background(const Document& doc, std::vector<std::string>& issues, double f)
{
    Image image(scaledLength(kWindowWidth, f), scaledLength(kWindowHeight, f));
    Painter p(image, f);
    Background(doc, p, issues).draw();
    return image;
}

} // namespace

// The pictures go in by ascending identifier, the order promised for bitmaps. Their sizes are
// written out in the drawing functions and again in kBitmaps, so a new or resized picture needs
// both places changed.
Artwork drawArtwork(const Document& document, const std::string& version, const Scale& scale)
{
    const double f = scale.factor;
    const int o = scale.idOffset;
    Artwork a;
    // The only call that reads the document and the only one that can add issues; the other
    // pictures depend on the scale alone, and the about picture also on version.
    a.bitmaps.push_back({1001 + o, background(document, a.issues, f)});
    a.bitmaps.push_back({1002 + o, knobStrip(f)});
    a.bitmaps.push_back({1003 + o, editBack(f)});
    a.bitmaps.push_back({1004 + o, reductionScale(true, f)});
    a.bitmaps.push_back({1005 + o, reductionScale(false, f)});
    a.bitmaps.push_back({1006 + o, gateLamps(true, f)});
    a.bitmaps.push_back({1007 + o, gateLamps(false, f)});
    a.bitmaps.push_back({1008 + o, limitLamp(true, f)});
    a.bitmaps.push_back({1009 + o, limitLamp(false, f)});
    a.bitmaps.push_back({1010 + o, badge(f)});
    a.bitmaps.push_back({1011 + o, aboutPicture(version, f)});
    a.bitmaps.push_back({1012 + o, programBack(f)});
    return a;
}

} // namespace artwork
