// Many files with the same settings: `velmoran render IN... --out-dir DIR`.
// Each input is written into DIR under its own file name (so in its own
// container and sample format). Workers run on threads of their own, each
// with one instance of the module at a time, kept from file to file while
// the sample rate and channel count stay the same (suspended and resumed in
// between, which clears its state, as a DAW does); instances are created,
// configured and closed one at a time, as a DAW does on its main thread,
// and process in parallel.
#pragma once

#include "tools/velmoran/Options.h"
#include "tools/velmoran/Report.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace tool {

struct BatchReport
{
    int files = 0;
    int finished = 0; // rendered or failed; the others were stopped by a signal
    int failed = 0;
    int interruptedBy = 0; // the signal that stopped the batch, 0 for none
    int workers = 0;
    double audioSeconds = 0; // of the files rendered
    double wallSeconds = 0;  // from the first file started to the last done
    std::vector<std::string> failedInputs;
    int missedTarget = 0;              // outputs that missed the --check-target
    std::vector<FileMeasure> measures; // per input finished, in the order of inputs
    ReportTotals totals;               // over the files rendered
};

// The cores this process may run on (at least 1).
int availableCores();

// Where the output of input goes in outDir.
std::string batchOutputPath(const std::string& input, const std::string& outDir);

// Renders every input; jobs 0 means one worker per available core (never
// more workers than files). Before anything is written it throws UsageError
// for inputs whose outputs would collide or overwrite them and for settings
// that do not apply (checked on an instance of its own), Failure for a
// module that does not load or a preset it refuses. A file that fails is
// reported and the others still render. report, when given, receives one
// line per file in the order of inputs, each as soon as it and those before
// it are done, and a closing line; progressBar draws a bar over all files
// on stderr when stderr is a terminal. When StopSignals receives a signal,
// the files under way are not written, no more are begun, and the report
// names the signal and gives what was finished. With a target, each file's
// line ends with its verdict.
BatchReport renderBatch(const std::vector<std::string>& inputs, const std::string& outDir,
                        const ProcessOptions& options, int jobs, std::FILE* report, bool progressBar,
                        const std::optional<LoudnessTarget>& target = std::nullopt);

// "2 of 5 files failed (a.wav, b.wav)": the message of a batch with failures.
std::string failureSummary(const BatchReport& report);

} // namespace tool
