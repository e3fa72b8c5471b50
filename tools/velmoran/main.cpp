#include "tools/velmoran/CommandLine.h"

// Under LeakSanitizer: fontconfig keeps its caches until the process ends, and
// third-party modules keep what they allocate; neither is the tool's to free.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\nleak:libcairo\nleak:/usr/lib/vst/\n";
}

int main(int argc, char** argv)
{
    return tool::runTool(argc, argv);
}
