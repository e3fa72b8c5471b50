// A picture of a render: input and output level over time per channel group
// (pairs of channels), the momentary and short-term loudness of input and
// output under them, and for our module the compressor gain reduction, the
// expander gain, the gate state and the limiter activity under that.
#pragma once

#include "tools/velmoran/Renderer.h"

#include <string>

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

// Draws from the renderer's timeline. Throws Failure when the PNG cannot be
// written.
void writePlot(const std::string& path, const Renderer& renderer, double sampleRate, const PlotOptions& options);

} // namespace tool
