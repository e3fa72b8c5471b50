// Command-line errors, the reading of numbers and of parameter settings, and
// the options that render, plot, snapshot, gui and bench share.
#pragma once

#include "host/Effect.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tool {

// A command line that does not make sense: exit code 2.
class UsageError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Something that failed while doing what was asked: exit code 1.
class Failure : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A count with its thousands grouped: "15,321".
std::string countText(std::int64_t count);

// What a command line is told when text is no number from low to high:
// "--block must be a whole number from 1 to 1048576, not '0'".
std::string notInRange(const std::string& what, int low, int high, const std::string& text);
std::string notInRange(const std::string& what, double low, double high, const std::string& text);
// A whole number within a longer value (WIDTHxHEIGHT); UsageError when text
// is not one from low to high.
int parseInt(const std::string& text, const std::string& what, int low, int high);
// The scales --scale S of the editor commands takes.
constexpr double kEditorScales[] = {1.0, 1.5, 2.0};
// What --scale is told for any other.
std::string notAnEditorScale(const std::string& text);
// Asks the module's editor for that scale, as a host on a screen of high
// density does, before its size is asked; Failure when the module does not
// take it.
void applyEditorScale(host::Effect& effect, double scale);

// What the processing commands share: which module, which state, which block size.
struct ProcessOptions
{
    std::string module;                 // empty: the module beside the executable
    std::optional<std::string> program; // index or name
    std::string preset;                 // .fxp or .fxb
    std::vector<std::string> sets;      // NAME=VALUE or INDEX=VALUE
    int block = 512;
    bool quiet = false;
    bool align = false; // render: the output lined up with the input
};

// Velmoran6.so in the directory of the running executable.
std::string defaultModulePath();
std::string resolveModule(const std::string& given);
// Loads the module (resolveModule) and opens one effect of it.
std::unique_ptr<host::Effect> openEffect(const std::string& module, float sampleRate, int blockSize);

// Applies --preset, --program and --set to a freshly opened effect, in that
// order of meaning: a bank first, then the program, then a program preset into
// it, then the single values. Throws UsageError for unknown names and values
// that do not read, Failure for presets the effect refuses.
void configure(host::Effect& effect, const ProcessOptions& options);

// The parameter a name or index on the command line means, or -1. Names match
// as the host sees them, with or without a trailing "/Off", in any case.
int findParameter(host::Effect& effect, const std::string& name);
// Sets one parameter from "NAME=VALUE" in physical units. A value beyond the
// ends the parameter's display shows (read by setting each end, then
// restoring the value) is refused with that range and the unit: modules
// commonly limit typed values, which would change the setting unseen.
void applySet(host::Effect& effect, const std::string& assignment, bool quiet);
// Selects a program by index or by name.
void selectProgram(host::Effect& effect, const std::string& program);
// The program names, read by selecting each program in turn (the current one is restored).
std::vector<std::string> programNames(host::Effect& effect);

} // namespace tool
