// The loudness of renders for people and for scripts: the text on each
// file's line, the check against a loudness target (`--check-target`) and
// the report file (`--report FILE`, JSON or CSV by its extension).
#pragma once

#include "tools/velmoran/AudioFile.h"
#include "tools/velmoran/Loudness.h"
#include "tools/velmoran/Renderer.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace tool {

// The exit code when every render succeeded but an output missed the target.
constexpr int kTargetMissed = 3;

struct LoudnessTarget
{
    double integrated = 0;                    // LUFS, met within ±kTolerance
    double truePeak = -1.0;                   // dBTP, the ceiling
    static constexpr double kTolerance = 1.0; // LU
};

// "LUFS" or "LUFS:TP" ("-14", "-23:-2"); UsageError for anything else.
LoudnessTarget parseTarget(const std::string& text);

struct TargetVerdict
{
    bool integrated = false; // within the tolerance
    bool truePeak = false;   // at or below the ceiling
    bool met() const { return integrated && truePeak; }
};

TargetVerdict checkTarget(const LoudnessTarget& target, const Loudness& output);

// The output's integrated loudness less the input's (LU); NaN when either
// is minus infinity.
double gainChange(const Loudness& input, const Loudness& output);

// One file of a report.
struct FileMeasure
{
    std::string input;
    std::string output;
    bool ok = false;       // rendered and written without a fault
    bool measured = false; // written (perhaps with a fault): the fields below hold
    std::string error;     // when not ok
    double seconds = 0;
    int channels = 0;
    int sampleRate = 0;
    Loudness in;
    Loudness out;
    std::optional<TargetVerdict> verdict;
};

// "target -14 LUFS, ceiling -1 dBTP: met" or "...: MISSED (integrated
// -18.2 LUFS, true peak -0.3 dBTP)".
std::string targetText(const LoudnessTarget& target, const TargetVerdict& verdict, const Loudness& output);
// The table a single render prints under its levels.
void printLoudness(std::FILE* out, const Loudness& input, const Loudness& output);

struct ReportTotals
{
    double albumIn = -INFINITY; // LUFS over every file rendered, as one programme
    double albumOut = -INFINITY;
    double truePeakIn = -INFINITY; // dBTP, the highest of the files
    double truePeakOut = -INFINITY;
};

// What a finished render measured, checked against target when one is given.
FileMeasure measureOf(const std::string& input, const std::string& output, const AudioFormat& format,
                      const Renderer& renderer, const RenderLoudness& loudness,
                      const std::optional<LoudnessTarget>& target);
// The totals of the renders given (finished ones).
ReportTotals totalsOf(const std::vector<const RenderLoudness*>& renders);

// Writes the report beside path and renames it there when complete: JSON
// for a .json path, CSV for .csv; Failure when it cannot be written.
void writeReport(const std::string& path, const std::vector<FileMeasure>& files, const ReportTotals& totals,
                 const std::optional<LoudnessTarget>& target);
// UsageError unless path ends in .json or .csv.
void checkReportPath(const std::string& path);

} // namespace tool
