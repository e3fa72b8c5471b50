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
constexpr double kLeft = 70, kRight = 20, kTop = 34, kBottom = 44, kGap = 14;
// Ticks are counted in whole steps, so rounding cannot pile up over an axis,
// and an axis never takes more than this many, whatever its range.
constexpr int kMaxTicks = 1000;

struct Rect
{
    double x, y, w, h;
};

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

double toDb(double v)
{
    return v > 0 ? std::max(kLevelFloor, 20.0 * std::log10(v)) : kLevelFloor;
}

void setColour(cairo_t* cr, const Colour& c, double alpha = 1.0)
{
    cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

void text(cairo_t* cr, double x, double y, const std::string& s, double size, double alignX = 0.0)
{
    cairo_set_font_size(cr, size);
    cairo_text_extents_t e;
    cairo_text_extents(cr, s.c_str(), &e);
    cairo_move_to(cr, x - alignX * e.x_advance, y);
    cairo_show_text(cr, s.c_str());
}

// Draws the ground of a panel and its horizontal grid with labelled ticks.
void panel(cairo_t* cr, const Rect& r, double low, double high,
           const std::vector<std::pair<double, std::string>>& ticks)
{
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, r.x, r.y, r.w, r.h);
    cairo_fill(cr);
    cairo_set_line_width(cr, 1);
    for (const auto& [value, label] : ticks) {
        const double y = r.y + r.h - (value - low) / (high - low) * r.h;
        cairo_set_source_rgb(cr, 0.88, 0.88, 0.90);
        cairo_move_to(cr, r.x, std::round(y) + 0.5);
        cairo_line_to(cr, r.x + r.w, std::round(y) + 0.5);
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
        text(cr, r.x - 6, y + 4, label, 11, 1.0);
    }
}

// The frame and the title go over the data, the title on a light ground.
void panelTop(cairo_t* cr, const Rect& r, const std::string& title)
{
    cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, r.x + 0.5, r.y + 0.5, r.w - 1, r.h - 1);
    cairo_stroke(cr);
    cairo_set_font_size(cr, 12);
    cairo_text_extents_t e;
    cairo_text_extents(cr, title.c_str(), &e);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.85);
    cairo_rectangle(cr, r.x + 2, r.y + 2, e.x_advance + 8, 17);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    text(cr, r.x + 6, r.y + 14, title, 12);
}

std::vector<std::pair<double, std::string>> numberTicks(double low, double high, double step, const char* format)
{
    std::vector<std::pair<double, std::string>> ticks;
    const double first = std::ceil(low / step);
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

double niceStep(double span, int wanted)
{
    const double raw = span / std::max(1, wanted);
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (raw <= m * magnitude)
            return m * magnitude;
    return 10.0 * magnitude;
}

// Values per pixel column; NaN where no block falls into a column.
using Column = std::vector<double>;

void line(cairo_t* cr, const Rect& r, const Column& values, double low, double high, const Colour& c, double width)
{
    setColour(cr, c);
    cairo_set_line_width(cr, width);
    bool open = false;
    for (std::size_t x = 0; x < values.size(); ++x) {
        if (std::isnan(values[x])) {
            open = false;
            continue;
        }
        const double v = std::clamp(values[x], low, high);
        const double px = r.x + double(x) + 0.5;
        const double py = r.y + r.h - (v - low) / (high - low) * r.h;
        if (open)
            cairo_line_to(cr, px, py);
        else
            cairo_move_to(cr, px, py);
        open = true;
    }
    cairo_stroke(cr);
}

void area(cairo_t* cr, const Rect& r, const Column& values, double low, double high, const Colour& c, double alpha)
{
    setColour(cr, c, alpha);
    for (std::size_t x = 0; x < values.size(); ++x) {
        if (std::isnan(values[x]))
            continue;
        const double v = std::clamp(values[x], low, high);
        const double py = r.y + r.h - (v - low) / (high - low) * r.h;
        cairo_rectangle(cr, r.x + double(x), py, 1.0, r.y + r.h - py);
    }
    cairo_fill(cr);
}

using Legend = std::vector<std::pair<std::string, Colour>>;

double legendWidth(cairo_t* cr, const Legend& entries)
{
    double width = 10;
    cairo_set_font_size(cr, 11);
    for (const auto& entry : entries) {
        cairo_text_extents_t e;
        cairo_text_extents(cr, entry.first.c_str(), &e);
        width += e.x_advance + 36;
    }
    return width;
}

void legend(cairo_t* cr, const Rect& r, const Legend& entries)
{
    // On a light ground, as the title, so that traces under it do not hide it.
    const double width = legendWidth(cr, entries);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.85);
    cairo_rectangle(cr, r.x + r.w - width - 4, r.y + 2, width + 2, 17);
    cairo_fill(cr);
    double x = r.x + r.w - 10;
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        cairo_set_font_size(cr, 11);
        cairo_text_extents_t e;
        cairo_text_extents(cr, it->first.c_str(), &e);
        x -= e.x_advance;
        cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
        text(cr, x, r.y + 15, it->first, 11);
        x -= 22;
        setColour(cr, it->second);
        cairo_rectangle(cr, x, r.y + 7, 16, 8);
        cairo_fill(cr);
        x -= 14;
    }
}

} // namespace

int plotColumns(const PlotOptions& options)
{
    return static_cast<int>(std::max(1.0, std::max(options.width, 200) - kLeft - kRight));
}

void writePlot(const std::string& path, const Renderer& renderer, double sampleRate, const PlotOptions& options)
{
    const int width = std::max(options.width, 200);
    const int height = std::max(options.height, 200);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_select_font_face(cr, "Liberation Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_source_rgb(cr, 0.95, 0.95, 0.96);
    cairo_paint(cr);

    const int channels = renderer.channels();
    const int groups = (channels + 1) / 2;
    const bool meters = renderer.metersAvailable();
    const double duration = Timeline::durationOf(renderer.framesDone(), sampleRate);

    const double plotWidth = width - kLeft - kRight;
    const auto columns = static_cast<std::size_t>(plotColumns(options));
    const std::vector<BlockRecord> blocks =
        renderer.timeline() ? renderer.timeline()->columnsFor(duration) : std::vector<BlockRecord>();
    if (!blocks.empty() && blocks.size() != columns)
        throw Failure("the timeline was kept for another width of picture");

    // Level panels weigh 1, trace panels 0.55 of the free height; the
    // loudness panel, under the levels, counts as a level panel.
    const int loudnessPanels = options.loudness ? 1 : 0;
    const int levelPanels = groups + loudnessPanels;
    const int traces = meters ? 4 : 0;
    const double weights = levelPanels + 0.55 * traces;
    const double free = height - kTop - kBottom - kGap * (levelPanels + traces - 1);
    const double unit = std::max(10.0, free / weights);
    std::vector<Rect> rects;
    double y = kTop;
    for (int i = 0; i < levelPanels + traces; ++i) {
        const double h = i < levelPanels ? unit : 0.55 * unit;
        rects.push_back({kLeft, y, plotWidth, h});
        y += h + kGap;
    }

    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    text(cr, kLeft, 22, options.title, 15);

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

    const auto levelTicks = numberTicks(kLevelFloor, kLevelTop, 12.0, "%.0f");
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
        const Rect& r = rects[static_cast<std::size_t>(g)];
        std::string title = first == last ? "channel " + std::to_string(first + 1)
                                          : "channels " + std::to_string(first + 1) + "-" + std::to_string(last + 1);
        panel(cr, r, kLevelFloor, kLevelTop, levelTicks);
        area(cr, r, in, kLevelFloor, kLevelTop, kInput, 0.8);
        line(cr, r, out, kLevelFloor, kLevelTop, kOutput, 1.3);
        panelTop(cr, r, title + ": peak level (dBFS)");
        legend(cr, r, {{"input", kInput}, {"output", kOutput}});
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
        const Rect& r = rects[static_cast<std::size_t>(groups)];
        // Loud masters sit a few LU under 0 LUFS, where the title and the
        // legend would hide them: the scale goes on above 0 for their band.
        const double band = std::min(22.0, 0.25 * r.h);
        const double top = kLoudnessTop + (kLoudnessTop - kLoudnessFloor) * band / (r.h - band);
        // A label every 16 px at most.
        const double step = std::max(10.0, niceStep(kLoudnessTop - kLoudnessFloor, int((r.h - band) / 16)));
        panel(cr, r, kLoudnessFloor, top, numberTicks(kLoudnessFloor, kLoudnessTop, step, "%.0f"));
        line(cr, r, loudness(0), kLoudnessFloor, top, kInput, 1.0);
        line(cr, r, loudness(2), kLoudnessFloor, top, kOutputMomentary, 1.0);
        line(cr, r, loudness(1), kLoudnessFloor, top, kInputShortTerm, 1.8);
        line(cr, r, loudness(3), kLoudnessFloor, top, kOutput, 1.8);
        panelTop(cr, r, "loudness (LUFS)");
        // Short names where the long ones would run past the title.
        const Legend names = {{"input momentary", kInput},
                              {"input short-term", kInputShortTerm},
                              {"output momentary", kOutputMomentary},
                              {"output short-term", kOutput}};
        const Legend shortNames = {
            {"in M", kInput}, {"in S", kInputShortTerm}, {"out M", kOutputMomentary}, {"out S", kOutput}};
        legend(cr, r, legendWidth(cr, names) + 130 <= r.w ? names : shortNames);
    }

    if (meters) {
        const Column reduction = trace([](const BlockRecord& b) { return double(b.meters.compressorReduction); });
        const Column expander = trace([](const BlockRecord& b) { return double(b.meters.expanderGain); });
        const Column gate = trace([](const BlockRecord& b) { return double(b.meters.gateState); });
        const Column limiter = trace([](const BlockRecord& b) { return double(b.meters.limiterFlag); });

        auto range = [](const Column& c, double& low, double& high) {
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
        };
        double low, high;
        const Rect* r = &rects[static_cast<std::size_t>(levelPanels)];
        range(reduction, low, high);
        panel(cr, *r, low, high, numberTicks(low, high, niceStep(high - low, 3), "%.0f"));
        line(cr, *r, reduction, low, high, kReduction, 1.5);
        panelTop(cr, *r, "compressor gain reduction (dB)");

        r = &rects[static_cast<std::size_t>(levelPanels) + 1];
        range(expander, low, high);
        panel(cr, *r, low, high, numberTicks(low, high, niceStep(high - low, 3), "%.0f"));
        line(cr, *r, expander, low, high, kExpander, 1.5);
        panelTop(cr, *r, "expander gain (dB)");

        r = &rects[static_cast<std::size_t>(levelPanels) + 2];
        panel(cr, *r, -0.2, 2.2, {{0, "closed"}, {1, "moving"}, {2, "open"}});
        line(cr, *r, gate, -0.2, 2.2, kGate, 1.5);
        panelTop(cr, *r, "gate state");

        r = &rects[static_cast<std::size_t>(levelPanels) + 3];
        panel(cr, *r, 0, 1.2, {{0, "idle"}, {1, "limiting"}});
        area(cr, *r, limiter, 0, 1.2, kLimiter, 0.9);
        panelTop(cr, *r, "limiter activity");
    }

    // The time axis under the last panel.
    const Rect& lastRect = rects.back();
    const double axisY = lastRect.y + lastRect.h;
    const double step = niceStep(duration, 10);
    // As many decimals as the step has (1, 2 or 5 times a power of ten), so
    // that no two ticks read alike (0.05 s apart: 0.05, 0.10, 0.15).
    const int decimals = std::max(0, -static_cast<int>(std::floor(std::log10(step) + 1e-9)));
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    cairo_set_line_width(cr, 1);
    for (int i = 0; i < kMaxTicks; ++i) {
        const double t = i * step;
        if (!(t <= duration + 1e-9))
            break;
        const double x = kLeft + t / duration * plotWidth;
        cairo_move_to(cr, std::round(x) + 0.5, axisY);
        cairo_line_to(cr, std::round(x) + 0.5, axisY + 5);
        cairo_stroke(cr);
        char label[32];
        std::snprintf(label, sizeof label, "%.*f", decimals, t);
        text(cr, x, axisY + 18, label, 11, 0.5);
    }
    text(cr, kLeft + plotWidth / 2, axisY + 36, "time (s)", 12, 0.5);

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
