// The tool's command line, defined once with CLI11: every command with its
// synopsis, purpose, help text and options (CommandLine.cpp). Parsing fills
// one of the argument records below and runs the command; numbers are read
// and checked while parsing, with the same messages as the commands give.
#pragma once

#include "tools/velmoran/Options.h"
#include "tools/velmoran/Report.h"

#include <optional>
#include <string>
#include <vector>

namespace tool {

struct InfoArgs
{
    std::vector<std::string> modules; // at most one
};

struct RenderArgs
{
    ProcessOptions options;
    std::vector<std::string> files; // IN OUT, or IN... with --out-dir
    std::optional<std::string> outDir;
    std::optional<int> jobs;
    std::string report;                   // FILE.json or FILE.csv; empty for none
    std::optional<LoudnessTarget> target; // --check-target
};

struct PlotArgs
{
    ProcessOptions options;
    std::vector<std::string> files; // IN [OUT.png]
    int width = 1280;
    int height = 960;
};

struct PresetArgs
{
    std::vector<std::string> words; // save|show, then FILE
    std::string module;
    std::optional<int> program;
    bool bank = false;
};

struct DemoArgs
{
    std::vector<std::string> dirs; // at most one OUTDIR
    std::string module;
    double seconds = 16.0;
    int block = 512;
};

struct BenchArgs
{
    std::vector<std::string> modules; // one MODULE
    std::string against;
    int channels = 0;                   // 0: MODULE's inputs, at most 6
    std::string arrangement;            // N or none; empty: the channel count where below the inputs
    std::vector<std::string> materials; // empty: programme, then sustained
    double seconds = 10.0;
    int runs = 5;
    ProcessOptions options; // --program and --set, for MODULE only
};

struct SnapshotArgs
{
    ProcessOptions options;
    std::vector<std::string> files; // one OUT.png
    std::string input;
    std::optional<double> at;
    std::optional<double> scale;
};

struct GuiArgs
{
    ProcessOptions options;
    std::vector<std::string> modules; // at most one, instead of --module
    std::string input;
    std::string logPath;
    std::optional<double> seconds;
    std::optional<double> scale;
};

// The whole tool: parses, prints help, runs the command; every failure is
// one line "velmoran: ..." on stderr. Answers 0 done, 1 failed, 2 the
// command line made no sense, 3 rendered but an output missed the
// --check-target, 128 + the signal for a render or plot that SIGINT or
// SIGTERM stopped.
int runTool(int argc, char** argv);

} // namespace tool
