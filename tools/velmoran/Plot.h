// A picture of a render: input and output level over time per channel group
// (pairs of channels), the momentary and short-term loudness of input and
// output under them, and for our module the compressor gain reduction, the
// expander gain, the gate state and the limiter activity under that.
#pragma once

#include "tools/velmoran/Renderer.h"

#include <optional>
#include <string>
#include <vector>

namespace tool {

struct PlotOptions
{
    int width = 1280;
    int height = 960;
    std::string title;
    bool loudness = false; // a panel of the loudness over time the timeline holds
};

// The columns of time the picture has at these options' width: the size of
// the Timeline the renderer keeps for it.
int plotColumns(const PlotOptions& options);

// Where the parts of a picture go. Worked out from the picture's size and what
// it shows alone, so that every word has its place before anything is drawn:
// steps of ticks are chosen from the pixels a panel has and the font's height,
// titles and legends are shortened or left out where there is no room, and no
// label runs into another or past the picture's edge.
struct PlotBox
{
    double x = 0, y = 0, w = 0, h = 0;
};

struct PlotLabel
{
    std::string text;
    double x = 0, baseline = 0; // where the text starts
    double size = 0;            // font size in pixels
    PlotBox box;                // its advance across, the font's ascent and descent down
};

struct PlotLegendEntry
{
    PlotLabel name;
    PlotBox swatch;
};

struct PlotPanel
{
    PlotBox area;
    double low = 0, high = 1;       // the values at the bottom and at the top
    std::vector<double> grid;       // values with a grid line, each labelled in ticks
    std::vector<PlotLabel> ticks;   // in the left margin
    std::optional<PlotLabel> title; // on a light ground, over the data
    PlotBox titleGround;
    std::vector<PlotLegendEntry> legend; // right to left as drawn; empty where there is no room
    PlotBox legendGround;
};

// What a picture shows, as far as its layout depends on it.
struct PlotShape
{
    int width = 1280, height = 960;
    int channels = 2;
    bool loudness = false;
    bool meters = false; // the four trace panels of our module's meters
    double duration = 1; // seconds
    std::string title;
    double reductionLow = -6, reductionHigh = 0; // dB, the range of the compressor's panel
    double expanderLow = -6, expanderHigh = 0;
};

struct PlotLayout
{
    int width = 0, height = 0;
    PlotLabel title;
    std::vector<PlotPanel> panels; // a level panel per pair of channels, loudness, then the traces
    std::vector<PlotLabel> times;  // under the last panel, each centred on its tick
    std::vector<double> timeTicks; // x of each tick, one per label in times
    double axisY = 0;              // the bottom of the last panel
    std::optional<PlotLabel> timeTitle;

    // Every label and legend name, for checking that none overlap.
    std::vector<PlotLabel> labels() const;
};

PlotLayout layOutPlot(const PlotShape& shape);

// Draws from the renderer's timeline. Throws Failure when the PNG cannot be
// written.
void writePlot(const std::string& path, const Renderer& renderer, double sampleRate, const PlotOptions& options);

} // namespace tool
