// The commands of the `velmoran` tool. Each answers the exit code: 0 done,
// 1 failed, 2 the command line made no sense (the last two through the
// exceptions of Options.h, which runTool turns into one message on stderr).
#pragma once

#include "tools/velmoran/Options.h"

#include <string>
#include <vector>

namespace tool {

int runInfo(Arguments& args);
int runRender(Arguments& args);
int runPreset(Arguments& args);
int runDemo(Arguments& args);
int runPlot(Arguments& args);
int runBench(Arguments& args);
int runSnapshot(Arguments& args);
int runGui(Arguments& args);

// The whole tool: picks the command, catches every failure.
int runTool(int argc, char** argv);

} // namespace tool
