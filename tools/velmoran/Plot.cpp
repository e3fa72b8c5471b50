#include "tools/velmoran/Plot.h"

#include "tools/velmoran/FileRender.h"
#include "tools/velmoran/Options.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace tool {

namespace {

constexpr double kLevelFloor = -72.0; // dBFS at the bottom of a level panel
constexpr double kLevelTop = 6.0;
constexpr double kLoudnessFloor = -60.0; // LUFS at the bottom of the loudness panel
constexpr double kLoudnessTop = 0.0;
constexpr double kGateLow = -0.2, kGateHigh = 2.2, kLimiterLow = 0.0, kLimiterHigh = 1.2;
// At full scale; smaller pictures scale these down to kSmallest of them.
constexpr double kLeft = 70, kRight = 20, kTop = 34, kBottom = 44, kGap = 14;
constexpr double kTickFont = 11, kTitleFont = 15, kPanelFont = 12, kLegendFont = 11;
constexpr double kSmallest = 0.8;
// Ticks are counted in whole steps, so rounding cannot pile up over an axis,
// and an axis never takes more than this many, whatever its range.
constexpr int kMaxTicks = 1000;
const char* const kFont = "Liberation Sans";
const char* const kEllipsis = "\u2026";

struct Colour
{
    double r, g, b;
};

const Colour kInput = {0.62, 0.62, 0.66};
const Colour kOutput = {0.10, 0.35, 0.80};
const Colour kReduction = {0.80, 0.15, 0.15};
const Colour kExpander = {0.10, 0.55, 0.25};
const Colour kGate = {0.45, 0.25, 0.65};
const Colour kLimiter = {0.90, 0.50, 0.05};
const Colour kInputShortTerm = {0.30, 0.30, 0.34};
const Colour kOutputMomentary = {0.55, 0.72, 0.95};

// Full size from 640x480 up; under it text and margins shrink a little, as far
// as text stays easy to read.
double scaleOf(int width, int height)
{
    return std::clamp(std::min(width / 640.0, height / 480.0), kSmallest, 1.0);
}

int clampedSide(int side)
{
    return std::max(side, 200);
}

double leftOf(double scale)
{
    return std::round(kLeft * scale);
}

double rightOf(double scale)
{
    return std::round(kRight * scale);
}

// Silence comes out as the floor, not as minus infinity or NaN, because NaN marks an empty column
// further down. For example 1.0 gives 0, 0.5 gives about -6, and 0.0001 would be -80 but is held
// at -72.
double toDb(double v)
{
    return v > 0 ? std::max(kLevelFloor, 20.0 * std::log10(v)) : kLevelFloor;
}

void setColour(cairo_t* cr, const Colour& c, double alpha = 1.0)
{
    cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

// Measures text as the drawing will show it.
class Measure
{
public:
    Measure() : m_surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1)), m_cr(cairo_create(m_surface))
    {
        cairo_select_font_face(m_cr, kFont, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    }
    ~Measure()
    {
        cairo_destroy(m_cr);
        cairo_surface_destroy(m_surface);
    }
    Measure(const Measure&) = delete;
    Measure& operator=(const Measure&) = delete;

    double advance(const std::string& s, double size) const
    {
        cairo_set_font_size(m_cr, size);
        cairo_text_extents_t e;
        cairo_text_extents(m_cr, s.c_str(), &e);
        return e.x_advance;
    }

    // A label whose text starts at x, alignX of its advance left of x.
    PlotLabel label(const std::string& s, double x, double baseline, double size, double alignX = 0.0) const
    {
        cairo_set_font_size(m_cr, size);
        cairo_font_extents_t f;
        cairo_font_extents(m_cr, &f);
        const double w = advance(s, size);
        PlotLabel l;
        l.text = s;
        l.x = x - alignX * w;
        l.baseline = baseline;
        l.size = size;
        l.box = {l.x, baseline - f.ascent, w, f.ascent + f.descent};
        return l;
    }

    double lineHeight(double size) const
    {
        cairo_set_font_size(m_cr, size);
        cairo_font_extents_t f;
        cairo_font_extents(m_cr, &f);
        return f.ascent + f.descent;
    }

    // The text cut short with an ellipsis where it is wider than room; empty
    // where not even the ellipsis fits.
    std::string fit(const std::string& s, double size, double room) const
    {
        if (advance(s, size) <= room)
            return s;
        std::string cut = s;
        while (!cut.empty()) {
            // A whole character off the end: its continuation bytes, then its first.
            while (!cut.empty() && (static_cast<unsigned char>(cut.back()) & 0xC0) == 0x80)
                cut.pop_back();
            if (!cut.empty())
                cut.pop_back();
            while (!cut.empty() && cut.back() == ' ')
                cut.pop_back();
            if (advance(cut + kEllipsis, size) <= room)
                return cut + kEllipsis;
        }
        return advance(kEllipsis, size) <= room ? kEllipsis : "";
    }

private:
    cairo_surface_t* m_surface;
    cairo_t* m_cr;
};

using Ticks = std::vector<std::pair<double, std::string>>;

Ticks numberTicks(double low, double high, double step, const char* format)
{
    Ticks ticks;
    const double first = std::ceil(low / step - 1e-9);
    for (int i = 0; i < kMaxTicks; ++i) {
        const double v = (first + i) * step;
        if (!(v <= high + 1e-9))
            break;
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, format, std::fabs(v) < 1e-9 ? 0.0 : v);
        ticks.emplace_back(v, buffer);
    }
    return ticks;
}

// Rounds span / wanted up to 1, 2, 5 or 10 times a power of ten, so there are about as many ticks
// as wanted, or fewer. A span of 6 with 3 wanted gives 2; a span of 30 with 10 wanted gives raw 3
// and so 5. The span must be above zero for the logarithm.
double niceStep(double span, int wanted)
{
    const double raw = span / std::max(1, wanted);
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (raw <= m * magnitude)
            return m * magnitude;
    return 10.0 * magnitude;
}

// The next step of 1, 2, 5 times a power of ten.
double nextStep(double step)
{
    const double magnitude = std::pow(10.0, std::floor(std::log10(step) + 1e-9));
    const double m = step / magnitude;
    return (m < 1.5 ? 2.0 : m < 3.5 ? 5.0 : 10.0) * magnitude;
}

// Where the tick labels of the panels go, from the top panel down.
struct TickPlace
{
    const Measure& m;
    double size;           // of the font
    double x;              // the labels' right end
    double gap;            // between panels
    double floor = -1e300; // the bottom of the lowest label so far, of any panel
};

// The first of the candidates, densest first, whose labels keep a readable
// distance from each other and stay in the panel's band (the panel and half
// the gaps around it), clear of the labels of the panel above: labels past
// the band's ends are moved in as far as half their height. With none that
// fits, the labels that fit of the sparsest that has any.
void placeTicks(PlotPanel& p, const std::vector<Ticks>& candidates, TickPlace& at)
{
    const double bandTop = p.area.y - at.gap / 2, bandBottom = p.area.y + p.area.h + at.gap / 2;
    const double height = at.m.lineHeight(at.size);
    const double spacing = 1.5 * at.size, clearance = 0.25 * at.size;
    auto place = [&](const Ticks& ticks, bool all) {
        p.ticks.clear();
        p.grid.clear();
        double above = -1e300; // the baseline of the label above in this panel
        double floor = at.floor;
        // From the top down, as the panel is read.
        for (auto it = ticks.rbegin(); it != ticks.rend(); ++it) {
            const double y = p.area.y + p.area.h - (it->first - p.low) / (p.high - p.low) * p.area.h;
            PlotLabel l = at.m.label(it->second, at.x, y + 0.36 * at.size, at.size, 1.0);
            const double top = std::max(bandTop, floor + clearance);
            const double down = top - l.box.y, up = bandBottom - (l.box.y + l.box.h);
            const double shift = down > 0 ? down : up < 0 ? up : 0.0;
            const bool fits = l.box.y + shift >= top - 1e-9 && l.box.y + l.box.h + shift <= bandBottom + 1e-9 &&
                              std::fabs(shift) <= height / 2 && l.baseline + shift - above >= spacing - 1e-9 &&
                              l.box.x >= 0;
            if (!fits) {
                if (all)
                    return false;
                continue;
            }
            l.baseline += shift;
            l.box.y += shift;
            above = l.baseline;
            floor = l.box.y + l.box.h;
            p.ticks.push_back(l);
            p.grid.push_back(it->first);
        }
        at.floor = floor;
        return true;
    };
    for (const Ticks& ticks : candidates)
        if (!ticks.empty() && place(ticks, true))
            return;
    for (auto it = candidates.rbegin(); it != candidates.rend(); ++it)
        if (place(*it, false) && !p.ticks.empty())
            return;
}

std::vector<Ticks> stepsOf(double low, double high, std::initializer_list<double> steps)
{
    std::vector<Ticks> out;
    for (double step : steps)
        out.push_back(numberTicks(low, high, step, "%.0f"));
    return out;
}

// Steps of 1, 2, 5 from about three ticks over the range to a single one.
std::vector<Ticks> traceSteps(double low, double high)
{
    std::vector<Ticks> out;
    for (double step = niceStep(high - low, 3); out.size() < 20; step = nextStep(step)) {
        out.push_back(numberTicks(low, high, step, "%.0f"));
        if (out.back().size() <= 1)
            break;
    }
    return out;
}

// The height a panel needs for its title on its ground.
double headRoom(double scale)
{
    return 17 * scale + 3;
}

struct Choice
{
    std::string title;
    std::vector<std::string> legend;
};

// The title on its light ground at the top left, the legend at the top right:
// the first choice where both fit the panel's width side by side.
void placeHead(PlotPanel& p, const std::vector<Choice>& choices, const Measure& m, double scale)
{
    const double groundHeight = 17 * scale;
    if (p.area.h < headRoom(scale))
        return;
    const double titleSize = kPanelFont * scale, legendSize = kLegendFont * scale;
    for (const Choice& c : choices) {
        PlotLabel title = m.label(c.title, p.area.x + 6 * scale, p.area.y + 14 * scale, titleSize);
        const PlotBox titleGround = {p.area.x + 2, p.area.y + 2, title.box.w + 8 * scale, groundHeight};
        double legendWidth = c.legend.empty() ? 0 : 10 * scale;
        for (const std::string& name : c.legend)
            legendWidth += m.advance(name, legendSize) + 36 * scale;
        const PlotBox legendGround = {p.area.x + p.area.w - legendWidth - 4 * scale, p.area.y + 2, legendWidth + 2,
                                      groundHeight};
        const double right = c.legend.empty() ? p.area.x + p.area.w - 2 : legendGround.x - 6 * scale;
        if (titleGround.x + titleGround.w > right)
            continue;
        if (!c.title.empty()) {
            p.title = title;
            p.titleGround = titleGround;
        }
        p.legend.clear();
        p.legendGround = legendGround;
        double x = p.area.x + p.area.w - 10 * scale;
        for (auto it = c.legend.rbegin(); it != c.legend.rend(); ++it) {
            x -= m.advance(*it, legendSize);
            PlotLegendEntry e;
            e.name = m.label(*it, x, p.area.y + 15 * scale, legendSize);
            x -= 22 * scale;
            e.swatch = {x, p.area.y + 7 * scale, 16 * scale, 8 * scale};
            x -= 14 * scale;
            p.legend.push_back(e);
        }
        return;
    }
}

// Each panel's title and legend from the longest to none at all.
std::vector<Choice> headChoices(const std::string& title, const std::string& shortTitle,
                                const std::vector<std::string>& legend, const std::vector<std::string>& shortLegend)
{
    std::vector<Choice> out;
    if (!legend.empty()) {
        out.push_back({title, legend});
        out.push_back({title, shortLegend});
        out.push_back({shortTitle, shortLegend});
    }
    out.push_back({title, {}});
    out.push_back({shortTitle, {}});
    out.push_back({"", {}});
    return out;
}

} // namespace

std::vector<PlotLabel> PlotLayout::labels() const
{
    std::vector<PlotLabel> out = {title};
    for (const PlotPanel& p : panels) {
        out.insert(out.end(), p.ticks.begin(), p.ticks.end());
        if (p.title)
            out.push_back(*p.title);
        for (const PlotLegendEntry& e : p.legend)
            out.push_back(e.name);
    }
    out.insert(out.end(), times.begin(), times.end());
    if (timeTitle)
        out.push_back(*timeTitle);
    return out;
}

PlotLayout layOutPlot(const PlotShape& shape)
{
    const Measure m;
    PlotLayout layout;
    layout.width = clampedSide(shape.width);
    layout.height = clampedSide(shape.height);
    const double width = layout.width, height = layout.height;
    const double scale = scaleOf(layout.width, layout.height);
    const double left = leftOf(scale), right = rightOf(scale), top = std::round(kTop * scale);
    const double plotWidth = width - left - right;
    const double tickSize = kTickFont * scale;

    const std::string title = m.fit(shape.title, kTitleFont * scale, width - left - right);
    layout.title = m.label(title, left, 22 * scale, kTitleFont * scale);

    // Level panels weigh 1, trace panels 0.55 of the free height; the
    // loudness panel, under the levels, counts as a level panel. Where that
    // leaves a trace panel too low for its title, the gaps narrow and the
    // axis's title goes, then the trace panels take what they need from the
    // level panels, as far as all get the same.
    const int groups = (std::max(shape.channels, 1) + 1) / 2;
    const int levels = groups + (shape.loudness ? 1 : 0);
    const int traces = shape.meters ? 4 : 0;
    const int panels = levels + traces;
    const double weights = levels + 0.55 * traces;
    const double need = headRoom(scale);
    struct Room
    {
        double gap;
        bool axisTitle;
    };
    const Room rooms[] = {{kGap, true}, {8, true}, {6, false}, {3, false}};
    double gap = 0, free = 0, bottom = 0;
    bool axisTitle = false;
    for (const Room& room : rooms) {
        gap = room.gap * scale;
        axisTitle = room.axisTitle;
        bottom = std::round((axisTitle ? kBottom : 24) * scale);
        free = std::max(0.0, height - top - bottom - gap * (panels - 1));
        if (0.55 * free / weights >= need || traces == 0)
            break;
    }
    const double unit = free / weights;
    double traceHeight = 0.55 * unit, levelHeight = unit;
    if (traces > 0 && traceHeight < need) {
        traceHeight = std::min(need, free / panels);
        levelHeight = (free - traces * traceHeight) / levels;
    }
    double y = top;
    for (int i = 0; i < panels; ++i) {
        PlotPanel p;
        p.area = {left, y, plotWidth, i < levels ? levelHeight : traceHeight};
        y += p.area.h + gap;
        layout.panels.push_back(p);
    }

    TickPlace ticksAt{m, tickSize, left - 6 * scale, gap};
    for (int g = 0; g < groups; ++g) {
        PlotPanel& p = layout.panels[static_cast<std::size_t>(g)];
        const int first = 2 * g + 1, last = std::min(shape.channels, first + 1);
        std::string which = std::to_string(first);
        if (last != first)
            which.append(1, '-').append(std::to_string(last));
        p.low = kLevelFloor;
        p.high = kLevelTop;
        std::vector<Ticks> ticks = stepsOf(kLevelFloor, 0, {6, 12, 24, 36, 72});
        ticks.push_back({{0, "0"}});
        placeTicks(p, ticks, ticksAt);
        placeHead(p,
                  headChoices((first == last ? "channel " : "channels ") + which + ": peak level (dBFS)",
                              "ch " + which + " (dBFS)", {"input", "output"}, {"in", "out"}),
                  m, scale);
    }
    if (shape.loudness) {
        PlotPanel& p = layout.panels[static_cast<std::size_t>(groups)];
        // Loud masters sit a few LU under 0 LUFS, where the title and the
        // legend would hide them: the scale goes on above 0 for their band.
        const double band = std::min(22.0 * scale, 0.25 * p.area.h);
        p.low = kLoudnessFloor;
        p.high = kLoudnessTop + (kLoudnessTop - kLoudnessFloor) * band / (p.area.h - band);
        std::vector<Ticks> ticks = stepsOf(kLoudnessFloor, kLoudnessTop, {10, 20, 30, 60});
        ticks.push_back({{0, "0"}});
        placeTicks(p, ticks, ticksAt);
        placeHead(p,
                  headChoices("loudness (LUFS)", "LUFS",
                              {"input momentary", "input short-term", "output momentary", "output short-term"},
                              {"in M", "in S", "out M", "out S"}),
                  m, scale);
    }
    if (shape.meters) {
        PlotPanel* p = &layout.panels[static_cast<std::size_t>(levels)];
        p->low = shape.reductionLow;
        p->high = shape.reductionHigh;
        placeTicks(*p, traceSteps(p->low, p->high), ticksAt);
        placeHead(*p, headChoices("compressor gain reduction (dB)", "compressor (dB)", {}, {}), m, scale);

        p = &layout.panels[static_cast<std::size_t>(levels) + 1];
        p->low = shape.expanderLow;
        p->high = shape.expanderHigh;
        placeTicks(*p, traceSteps(p->low, p->high), ticksAt);
        placeHead(*p, headChoices("expander gain (dB)", "expander (dB)", {}, {}), m, scale);

        p = &layout.panels[static_cast<std::size_t>(levels) + 2];
        p->low = kGateLow;
        p->high = kGateHigh;
        placeTicks(*p, {{{0, "closed"}, {1, "moving"}, {2, "open"}}, {{0, "closed"}, {2, "open"}}, {{2, "open"}}},
                   ticksAt);
        placeHead(*p, headChoices("gate state", "gate", {}, {}), m, scale);

        p = &layout.panels[static_cast<std::size_t>(levels) + 3];
        p->low = kLimiterLow;
        p->high = kLimiterHigh;
        placeTicks(*p, {{{0, "idle"}, {1, "limiting"}}, {{1, "limiting"}}}, ticksAt);
        placeHead(*p, headChoices("limiter activity", "limiter", {}, {}), m, scale);
    }

    // The time axis under the last panel: a label every step, the step
    // widened as far as keeps the widest label clear of its neighbours.
    const PlotBox& last = layout.panels.back().area;
    layout.axisY = last.y + last.h;
    const double duration = std::max(shape.duration, 1e-3);
    // About ten over the axis, more where it is wide.
    double step = niceStep(duration, std::max(10, static_cast<int>(plotWidth / 100)));
    // As many decimals as the step has, so that no two ticks read the same.
    auto text = [](double t, double every) {
        const int decimals = std::clamp(static_cast<int>(std::ceil(-std::log10(every) - 1e-9)), 0, 6);
        char label[32];
        std::snprintf(label, sizeof label, "%.*f", decimals, t);
        return std::string(label);
    };
    for (int tries = 0; tries < 40; ++tries) {
        const double widest = std::max(m.advance(text(std::floor(duration / step) * step, step), tickSize),
                                       m.advance(text(step, step), tickSize));
        if (step / duration * plotWidth >= widest + 10 * scale)
            break;
        step = nextStep(step);
    }
    const double timeBaseline = layout.axisY + 18 * scale;
    for (int i = 0; i < kMaxTicks; ++i) {
        const double t = i * step;
        if (!(t <= duration + 1e-9))
            break;
        const double x = left + t / duration * plotWidth;
        PlotLabel l = m.label(text(t, step), x, timeBaseline, tickSize, 0.5);
        // Kept inside the picture, and left out where that brings it too close
        // to the one before.
        const double shift = l.box.x < 0 ? -l.box.x : std::min(0.0, width - (l.box.x + l.box.w));
        l.x += shift;
        l.box.x += shift;
        if (!layout.times.empty() && l.box.x < layout.times.back().box.x + layout.times.back().box.w + 4 * scale)
            continue;
        layout.times.push_back(l);
        layout.timeTicks.push_back(x);
    }
    if (axisTitle)
        layout.timeTitle =
            m.label("time (s)", left + plotWidth / 2, layout.axisY + 36 * scale, kPanelFont * scale, 0.5);
    return layout;
}

namespace {

void show(cairo_t* cr, const PlotLabel& l)
{
    cairo_set_font_size(cr, l.size);
    cairo_move_to(cr, l.x, l.baseline);
    cairo_show_text(cr, l.text.c_str());
}

double yOf(const PlotPanel& p, double v)
{
    return p.area.y + p.area.h - (v - p.low) / (p.high - p.low) * p.area.h;
}

// Draws the ground of a panel and its horizontal grid with labelled ticks.
void panel(cairo_t* cr, const PlotPanel& p)
{
    const PlotBox& r = p.area;
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, r.x, r.y, r.w, r.h);
    cairo_fill(cr);
    cairo_set_line_width(cr, 1);
    for (std::size_t i = 0; i < p.grid.size(); ++i) {
        const double y = yOf(p, p.grid[i]);
        cairo_set_source_rgb(cr, 0.88, 0.88, 0.90);
        cairo_move_to(cr, r.x, std::round(y) + 0.5);
        cairo_line_to(cr, r.x + r.w, std::round(y) + 0.5);
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
        show(cr, p.ticks[i]);
    }
}

// The frame, the title and the legend go over the data, title and legend on a
// light ground.
void panelTop(cairo_t* cr, const PlotPanel& p, const std::vector<Colour>& colours = {})
{
    const PlotBox& r = p.area;
    cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, r.x + 0.5, r.y + 0.5, r.w - 1, r.h - 1);
    cairo_stroke(cr);
    if (p.title) {
        const PlotBox& g = p.titleGround;
        cairo_set_source_rgba(cr, 1, 1, 1, 0.85);
        cairo_rectangle(cr, g.x, g.y, g.w, g.h);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
        show(cr, *p.title);
    }
    if (!p.legend.empty()) {
        const PlotBox& g = p.legendGround;
        cairo_set_source_rgba(cr, 1, 1, 1, 0.85);
        cairo_rectangle(cr, g.x, g.y, g.w, g.h);
        cairo_fill(cr);
        // Entries are kept right to left.
        for (std::size_t i = 0; i < p.legend.size(); ++i) {
            const PlotLegendEntry& e = p.legend[i];
            cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
            show(cr, e.name);
            setColour(cr, colours[colours.size() - 1 - i]);
            cairo_rectangle(cr, e.swatch.x, e.swatch.y, e.swatch.w, e.swatch.h);
            cairo_fill(cr);
        }
    }
}

// Values per pixel column; NaN where no block falls into a column.
using Column = std::vector<double>;

void line(cairo_t* cr, const PlotPanel& p, const Column& values, const Colour& c, double width)
{
    setColour(cr, c);
    cairo_set_line_width(cr, width);
    bool open = false;
    for (std::size_t x = 0; x < values.size(); ++x) {
        if (std::isnan(values[x])) {
            open = false;
            continue;
        }
        const double px = p.area.x + double(x) + 0.5;
        const double py = yOf(p, std::clamp(values[x], p.low, p.high));
        if (open)
            cairo_line_to(cr, px, py);
        else
            cairo_move_to(cr, px, py);
        open = true;
    }
    cairo_stroke(cr);
}

void area(cairo_t* cr, const PlotPanel& p, const Column& values, const Colour& c, double alpha)
{
    setColour(cr, c, alpha);
    const double bottom = p.area.y + p.area.h;
    for (std::size_t x = 0; x < values.size(); ++x) {
        if (std::isnan(values[x]))
            continue;
        const double py = yOf(p, std::clamp(values[x], p.low, p.high));
        cairo_rectangle(cr, p.area.x + double(x), py, 1.0, bottom - py);
    }
    cairo_fill(cr);
}

void range(const Column& c, double& low, double& high)
{
    low = 0;
    high = 0;
    for (double v : c)
        if (!std::isnan(v)) {
            low = std::min(low, v);
            high = std::max(high, v);
        }
    if (high - low < 6) {
        if (low < 0)
            low = high - 6;
        else
            high = low + 6;
    }
}

} // namespace

int plotColumns(const PlotOptions& options)
{
    const int width = clampedSide(options.width);
    const double scale = scaleOf(width, clampedSide(options.height));
    return static_cast<int>(std::max(1.0, width - leftOf(scale) - rightOf(scale)));
}

void writePlot(const std::string& path, const Renderer& renderer, double sampleRate, const PlotOptions& options)
{
    const int channels = renderer.channels();
    const int groups = (channels + 1) / 2;
    const bool meters = renderer.metersAvailable();
    const double duration = Timeline::durationOf(renderer.framesDone(), sampleRate);

    const auto columns = static_cast<std::size_t>(plotColumns(options));
    const std::vector<BlockRecord> blocks =
        renderer.timeline() ? renderer.timeline()->columnsFor(duration) : std::vector<BlockRecord>();
    if (!blocks.empty() && blocks.size() != columns)
        throw Failure("the timeline was kept for another width of picture");

    // The last column a block fell into.
    std::size_t lastColumn = 0;
    for (std::size_t x = 0; x < blocks.size(); ++x)
        if (blocks[x].frames > 0)
            lastColumn = x;
    const Column empty(columns, NAN);
    auto trace = [&](auto valueOf) {
        Column out = empty;
        for (std::size_t x = 0; x < blocks.size(); ++x)
            if (blocks[x].frames > 0)
                out[x] = valueOf(blocks[x]);
        // With fewer blocks than columns some columns get none: they hold the
        // block before them, so traces do not break up.
        for (std::size_t x = 1; x < out.size(); ++x)
            if (std::isnan(out[x]) && x <= lastColumn)
                out[x] = out[x - 1];
        return out;
    };
    const Column reduction = trace([](const BlockRecord& b) { return double(b.meters.compressorReduction); });
    const Column expander = trace([](const BlockRecord& b) { return double(b.meters.expanderGain); });

    PlotShape shape;
    shape.width = options.width;
    shape.height = options.height;
    shape.channels = channels;
    shape.loudness = options.loudness;
    shape.meters = meters;
    shape.duration = duration;
    shape.title = options.title;
    range(reduction, shape.reductionLow, shape.reductionHigh);
    range(expander, shape.expanderLow, shape.expanderHigh);
    const PlotLayout layout = layOutPlot(shape);

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, layout.width, layout.height);
    cairo_t* cr = cairo_create(surface);
    cairo_select_font_face(cr, kFont, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_source_rgb(cr, 0.95, 0.95, 0.96);
    cairo_paint(cr);

    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    show(cr, layout.title);

    for (int g = 0; g < groups; ++g) {
        const int first = 2 * g;
        const int last = std::min(channels - 1, first + 1);
        auto peak = [&](const std::vector<float>& p) {
            double v = 0;
            for (int c = first; c <= last; ++c)
                v = std::max(v, double(p[static_cast<std::size_t>(c)]));
            return toDb(v);
        };
        const Column in = trace([&](const BlockRecord& b) { return peak(b.inputPeak); });
        const Column out = trace([&](const BlockRecord& b) { return peak(b.outputPeak); });
        const PlotPanel& p = layout.panels[static_cast<std::size_t>(g)];
        panel(cr, p);
        area(cr, p, in, kInput, 0.8);
        line(cr, p, out, kOutput, 1.3);
        panelTop(cr, p, {kInput, kOutput});
    }

    if (options.loudness) {
        // Silence (-inf) sits on the floor; a column no point fell into
        // holds the one before.
        auto loudness = [&](std::size_t at) {
            Column out = trace([at](const BlockRecord& b) {
                const double v = b.loudness[at];
                return std::isnan(v) ? v : std::max(kLoudnessFloor, v);
            });
            for (std::size_t x = 1; x < out.size(); ++x)
                if (std::isnan(out[x]) && x <= lastColumn)
                    out[x] = out[x - 1];
            return out;
        };
        const PlotPanel& p = layout.panels[static_cast<std::size_t>(groups)];
        panel(cr, p);
        line(cr, p, loudness(0), kInput, 1.0);
        line(cr, p, loudness(2), kOutputMomentary, 1.0);
        line(cr, p, loudness(1), kInputShortTerm, 1.8);
        line(cr, p, loudness(3), kOutput, 1.8);
        panelTop(cr, p, {kInput, kInputShortTerm, kOutputMomentary, kOutput});
    }

    if (meters) {
        const Column gate = trace([](const BlockRecord& b) { return double(b.meters.gateState); });
        const Column limiter = trace([](const BlockRecord& b) { return double(b.meters.limiterFlag); });
        // One panel per stage's trace, the limiter's as an area.
        const std::pair<const Column*, const Colour*> traces[] = {
            {&reduction, &kReduction}, {&expander, &kExpander}, {&gate, &kGate}, {&limiter, &kLimiter}};
        std::size_t at = static_cast<std::size_t>(groups) + (options.loudness ? 1 : 0);
        for (const auto& [values, colour] : traces) {
            const PlotPanel& p = layout.panels[at++];
            panel(cr, p);
            if (values == &limiter)
                area(cr, p, *values, *colour, 0.9);
            else
                line(cr, p, *values, *colour, 1.5);
            panelTop(cr, p);
        }
    }

    // The time axis under the last panel.
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    cairo_set_line_width(cr, 1);
    const double tick = 5 * scaleOf(layout.width, layout.height);
    for (std::size_t i = 0; i < layout.times.size(); ++i) {
        const double x = std::round(layout.timeTicks[i]) + 0.5;
        cairo_move_to(cr, x, layout.axisY);
        cairo_line_to(cr, x, layout.axisY + tick);
        cairo_stroke(cr);
        show(cr, layout.times[i]);
    }
    if (layout.timeTitle)
        show(cr, *layout.timeTitle);

    cairo_destroy(cr);
    cairo_surface_flush(surface);
    // Beside OUT and renamed onto it when complete: a failed write leaves an
    // existing picture as it was.
    PendingOutput pending(path);
    const cairo_status_t status = cairo_surface_write_to_png(surface, pending.path().c_str());
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS)
        throw Failure("cannot write " + path + ": " + cairo_status_to_string(status));
    pending.commit();
}

} // namespace tool
