// The commands of the `velmoran` tool. Each answers the exit code: 0 done,
// 1 failed, 2 the command line made no sense (the last two through the
// exceptions of Options.h, which runTool turns into one message on stderr).
#pragma once

#include "tools/velmoran/CommandLine.h"

#include <string>
#include <vector>

namespace tool {

int runInfo(const InfoArgs& args);
int runRender(const RenderArgs& args);
int runPreset(const PresetArgs& args);
int runDemo(const DemoArgs& args);
int runPlot(const PlotArgs& args);
int runBench(const BenchArgs& args);
int runSnapshot(const SnapshotArgs& args);
int runGui(const GuiArgs& args);

} // namespace tool
