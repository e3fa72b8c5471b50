/*
 * Turns command-line text into settings of a loaded module, throwing UsageError for text that
 * makes no sense and Failure for work that cannot be done. configure runs the sequence and hands
 * each assignment to applySet, which finds the parameter, normalizes the text and checks it
 * against what the display shows at both ends. The value then goes in as text, by a search over
 * the display, or as a raw normalized number. The effect itself holds the state: names and ranges
 * are learned partly by changing it and putting it back, so it passes through other settings on
 * the way.
 */
#include "tools/velmoran/Options.h"

#include "host/Preset.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace tool {

namespace {

std::string lower(std::string text)
{
    // The unsigned char parameter matters: tolower is undefined for the negative values a plain
    // char can hold.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string trim(const std::string& text)
{
    auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::string withoutOff(const std::string& name)
{
    const std::string suffix = "/off";
    // The strict comparison keeps a name that is nothing but "/Off" whole, so the result is empty
    // only for an empty name.
    if (name.size() > suffix.size() && lower(name.substr(name.size() - suffix.size())) == suffix)
        return name.substr(0, name.size() - suffix.size());
    return name;
}

bool allDigits(const std::string& text)
{
    // Empty text is no number, and neither is one with a sign: "-1" is looked up as a name, never
    // as an index.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

} // namespace

std::string countText(std::int64_t count)
{
    const std::string digits = std::to_string(count);
    std::string text;
    const std::size_t first = count < 0 ? 1 : 0; // after the sign
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // Counts the digits still to come: in 15321 three are left at i = 2, which gives "15,321".
        // Comparing with first keeps -123 from becoming "-,123".
        if (i > first && (digits.size() - i) % 3 == 0)
            text += ',';
        text += digits[i];
    }
    return text;
}

std::string notInRange(const std::string& what, int low, int high, const std::string& text)
{
    return what + " must be a whole number from " + std::to_string(low) + " to " + std::to_string(high) + ", not '" +
           text + "'";
}

std::string notInRange(const std::string& what, double low, double high, const std::string& text)
{
    char range[64];
    std::snprintf(range, sizeof range, "%g to %g", low, high);
    return what + " must be a number from " + range + ", not '" + text + "'";
}

int parseInt(const std::string& text, const std::string& what, int low, int high)
{
    // strtol sets errno on overflow but never clears it, so an older error would refuse a good
    // number.
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    // Empty text needs its own test, because strtol gives 0 for it and leaves end on the
    // terminating zero. The range check also makes the narrowing to int lossless.
    if (text.empty() || *end != 0 || errno != 0 || v < low || v > high)
        throw UsageError(notInRange(what, low, high, text));
    return static_cast<int>(v);
}

std::string notAnEditorScale(const std::string& text)
{
    return "--scale must be 1, 1.5 or 2, not '" + text + "'";
}

void applyEditorScale(host::Effect& effect, double scale)
{
    if (!effect.requestEditorScale(static_cast<float>(scale))) {
        char text[16];
        std::snprintf(text, sizeof text, "%g", scale);
        throw Failure("the module's editor does not take the scale " + std::string(text) + ": " +
                      effect.module().path());
    }
}

std::string defaultModulePath()
{
    std::error_code ec;
    // The link names the running executable whatever the working directory is; if it cannot be
    // read, the bare file name is used.
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return "Velmoran6.so";
    return (exe.parent_path() / "Velmoran6.so").string();
}

std::string resolveModule(const std::string& given)
{
    return given.empty() ? defaultModulePath() : given;
}

std::unique_ptr<host::Effect> openEffect(const std::string& module, float sampleRate, int blockSize)
{
    std::shared_ptr<host::Module> loaded = host::Module::load(resolveModule(module));
    return std::make_unique<host::Effect>(loaded, sampleRate, blockSize);
}

// Digits alone mean an index and are never tried as a name. Otherwise an exact match is sought
// before a loose one; among equals the lowest index wins.
int findParameter(host::Effect& effect, const std::string& name)
{
    const int count = effect.numParams();
    if (allDigits(name)) {
        // atoi is undefined on overflow. Nine digits fit an int; longer text becomes INT_MAX,
        // which is below no count and so ends as -1.
        int index = name.size() > 9 ? INT_MAX : std::atoi(name.c_str());
        return index < count ? index : -1;
    }
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
        names.push_back(trim(effect.parameterName(i)));
    // A full pass for exact names comes first, so that two names differing only in case or in
    // "/Off" can both be reached.
    for (int i = 0; i < count; ++i)
        if (names[i] == name)
            return i;
    const std::string wanted = lower(withoutOff(trim(name)));
    for (int i = 0; i < count; ++i)
        if (lower(withoutOff(names[i])) == wanted)
            return i;
    return -1;
}

// The text handed to string2parameter: a plain decimal number. Words for
// switches become 1 and 0, a decimal comma a point, and the parameter's own
// unit may follow the number ("100ms", "-20 dB").
static std::string valueText(const std::string& raw, const std::string& label, const std::string& name)
{
    std::string text = lower(trim(raw));
    if (text == "on" || text == "true" || text == "yes")
        return "1";
    if (text == "off" || text == "false" || text == "no")
        return "0";
    // A comma is a decimal point and not a thousands mark: "1,5" and "1,500" both read as 1.5.
    std::replace(text.begin(), text.end(), ',', '.');
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    if (end == text.c_str())
        throw UsageError("the value '" + raw + "' for " + name + " does not read as a number");
    // For "-20 dB" the rest is "db", already in lower case, so the label is lowered too before
    // they are compared.
    std::string rest = trim(end);
    const std::string unit = lower(trim(label));
    if (!rest.empty() && rest != unit)
        throw UsageError("the value '" + raw + "' for " + name + " does not read as a number" +
                         (unit.empty() ? std::string() : " of " + trim(label)));
    // strtod also accepts "inf" and "nan", and returns infinity for numbers too large for a
    // double.
    if (!std::isfinite(v))
        throw UsageError("the value '" + raw + "' for " + name + " is not finite");
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.9g", v);
    return buffer;
}

// For modules that take no text: finds the normalized value whose display
// reads as the wanted number, by bisection, assuming the display moves one way
// over the range. False (and the value restored) when the display is no number
// or the wanted value lies outside what it shows.
static bool setByDisplay(host::Effect& effect, int index, double wanted)
{
    const float before = effect.getParameter(index);
    // Reading the display means moving the parameter, so every way out below must set it once
    // more.
    auto shown = [&](float x, double& value) {
        effect.setParameter(index, x);
        const std::string display = effect.parameterDisplay(index);
        char* end = nullptr;
        value = std::strtod(display.c_str(), &end);
        return end != display.c_str();
    };
    double low = 0, high = 0;
    // Both ends are tried first. The margin of a millionth of the wanted value lets in an end that
    // differs only by rounding.
    if (!shown(0.0f, low) || !shown(1.0f, high) || low == high ||
        wanted < std::min(low, high) - 1e-6 * std::fabs(wanted) ||
        wanted > std::max(low, high) + 1e-6 * std::fabs(wanted)) {
        effect.setParameter(index, before);
        return false;
    }
    const bool rising = high > low;
    float a = 0.0f, b = 1.0f;
    // Forty halvings leave an interval of 2 to the power of -40, finer than a float resolves
    // except close to zero.
    for (int i = 0; i < 40; ++i) {
        const float m = 0.5f * (a + b);
        double value = 0;
        if (!shown(m, value)) {
            effect.setParameter(index, before);
            return false;
        }
        // With a display from 0 to 100 and 30 wanted, 0.5 shows 50 and becomes b, then 0.25 shows
        // 25 and becomes a. On a falling display the comparison turns round.
        if ((value < wanted) == rising)
            a = m;
        else
            b = m;
    }
    // A display that rounds may jump over the wanted number, so both sides are read again and the
    // nearer is set, a on a tie.
    double va = 0, vb = 0;
    shown(a, va);
    shown(b, vb);
    effect.setParameter(index, std::fabs(va - wanted) <= std::fabs(vb - wanted) ? a : b);
    return true;
}

namespace {

// What a parameter's display shows at the two ends of its range.
struct ShownEnds
{
    std::string low, high; // the display texts, trimmed
};

// low belongs to normalized 0 and high to normalized 1, so low may hold the larger number. The
// value from before is put back.
ShownEnds shownEnds(host::Effect& effect, int index)
{
    const float before = effect.getParameter(index);
    ShownEnds ends;
    effect.setParameter(index, 0.0f);
    ends.low = trim(effect.parameterDisplay(index));
    effect.setParameter(index, 1.0f);
    ends.high = trim(effect.parameterDisplay(index));
    effect.setParameter(index, before);
    return ends;
}

bool readNumber(const std::string& text, double& value)
{
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    // Text after the number is allowed, so "-20 dB" reads as -20.
    return end != text.c_str();
}

// Half a unit in the last digit the display shows: a display rounds, so a
// value that rounds to an end is within the range.
double roundingOf(const std::string& display)
{
    const auto point = display.find('.');
    if (point == std::string::npos)
        return 0.5;
    std::size_t digits = 0;
    for (std::size_t i = point + 1; i < display.size() && std::isdigit(static_cast<unsigned char>(display[i])); ++i)
        ++digits;
    // "12.50" has two decimals and gives 0.005; a display without a point gives 0.5 above.
    return 0.5 * std::pow(10.0, -double(digits));
}

bool isSwitch(const ShownEnds& ends)
{
    const std::string a = lower(ends.low), b = lower(ends.high);
    return (a == "off" && b == "on") || (a == "on" && b == "off");
}

// A switch's value as the module takes it, "1" or "0": the words valueText
// reads, or exactly 1 or 0 written as a number. Anything between, and a
// negative zero, would be left to the module to round: refused.
std::string switchText(const std::string& name, const std::string& raw, const std::string& text)
{
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // valueText writes a negative zero as "-0", which compares equal to 0.0, so only signbit tells
    // it apart.
    if (end != text.c_str() && *end == 0 && (v == 1.0 || (v == 0.0 && !std::signbit(v))))
        return v == 1.0 ? "1" : "0";
    throw UsageError("--set " + name + " is a switch: on or off (1 or 0), not '" + trim(raw) + "'");
}

// Refuses a value outside what the parameter shows. Nothing is refused when
// the ends show no numbers.
void checkRange(host::Effect& effect, int index, const std::string& name, const std::string& raw,
                const std::string& text, const ShownEnds& ends)
{
    double v = 0;
    if (!readNumber(text, v))
        return;
    double low = 0, high = 0;
    if (!readNumber(ends.low, low) || !readNumber(ends.high, high) || low == high)
        return; // a display that shows no number or does not move tells no range
    // For a display running from "0.0" down to "-24.0" the texts swap places, and values from
    // -24.05 to 0.05 pass. Each end is widened by its own rounding; one that reads as -inf leaves
    // its side open.
    const bool rising = high > low;
    const std::string& lowText = rising ? ends.low : ends.high;
    const std::string& highText = rising ? ends.high : ends.low;
    const double lowest = std::min(low, high) - roundingOf(lowText);
    const double highest = std::max(low, high) + roundingOf(highText);
    if (v >= lowest && v <= highest)
        return;
    const std::string unit = trim(effect.parameterLabel(index));
    throw UsageError("--set " + name + " must be from " + lowText + " to " + highText +
                     (unit.empty() ? std::string() : " " + unit) + ", not '" + trim(raw) + "'");
}

} // namespace

void applySet(host::Effect& effect, const std::string& assignment, bool quiet)
{
    // The first equals sign splits, so a name cannot contain one.
    auto eq = assignment.find('=');
    if (eq == std::string::npos || eq == 0)
        throw UsageError("--set takes NAME=VALUE, not '" + assignment + "'");
    const std::string name = trim(assignment.substr(0, eq));
    const std::string raw = assignment.substr(eq + 1);
    const int index = findParameter(effect, name);
    if (index < 0)
        throw UsageError("unknown parameter '" + name + "' ('velmoran info' lists them)");
    const std::string shown = trim(effect.parameterName(index));
    // The value is read before shownEnds moves the parameter, so unreadable text is refused with
    // the effect untouched.
    std::string text = valueText(raw, effect.parameterLabel(index), shown);
    const ShownEnds ends = shownEnds(effect, index);
    // Ends reading on and off hold no numbers, so checkRange would let anything through for a
    // switch.
    if (isSwitch(ends))
        text = switchText(shown, raw, text);
    else
        checkRange(effect, index, shown, raw, text, ends);
    if (effect.string2parameter(index, text))
        return;
    // text comes from valueText or switchText and is a complete number, so no end pointer is
    // needed.
    double v = std::strtod(text.c_str(), nullptr);
    if (setByDisplay(effect, index, v))
        return;
    // A module that takes no text and shows no number gets a normalized value.
    if (v < 0.0 || v > 1.0)
        throw Failure("the module takes no text for " + shown + ", and " + raw +
                      " is not a normalized value from 0 to 1");
    effect.setParameter(index, static_cast<float>(v));
    if (!quiet)
        std::fprintf(stderr, "note: the module takes no text for %s; %s was set as a normalized value\n", shown.c_str(),
                     text.c_str());
}

std::vector<std::string> programNames(host::Effect& effect)
{
    std::vector<std::string> names;
    const int current = effect.program();
    for (int p = 0; p < effect.numPrograms(); ++p) {
        effect.setProgram(p);
        names.push_back(effect.programName());
    }
    // Without programs the loop selected nothing, and there is nothing to return to.
    if (effect.numPrograms() > 0)
        effect.setProgram(current);
    return names;
}

void selectProgram(host::Effect& effect, const std::string& program)
{
    const int count = effect.numPrograms();
    if (allDigits(program)) {
        int index = program.size() > 9 ? INT_MAX : std::atoi(program.c_str());
        // Also refuses every index when the module has no programs.
        if (index >= count)
            throw UsageError("no program " + program + " (the module has " + std::to_string(count) +
                             ", numbered from 0)");
        effect.setProgram(index);
        return;
    }
    std::vector<std::string> names = programNames(effect);
    for (int p = 0; p < count; ++p) {
        // Case and outer blanks are ignored, and the first of several equal names wins. A name
        // made of digits alone is reachable only by its index.
        if (lower(trim(names[p])) == lower(trim(program))) {
            effect.setProgram(p);
            return;
        }
    }
    throw UsageError("no program named '" + program + "' ('velmoran info' lists them)");
}

void configure(host::Effect& effect, const ProcessOptions& options)
{
    std::optional<host::Preset> preset;
    if (!options.preset.empty()) {
        try {
            // The file is read before anything is applied, so an unreadable preset leaves the
            // effect as it was.
            preset = host::readPresetFile(options.preset);
        } catch (const host::PresetError& e) {
            throw Failure(e.what());
        }
    }
    try {
        if (preset && preset->kind == host::Preset::Kind::Bank)
            host::applyPreset(effect, *preset);
        // Selecting comes between the two kinds: after a bank, so the choice is made among its
        // programs, and before a program preset, so that lands in the chosen one.
        if (options.program)
            selectProgram(effect, *options.program);
        if (preset && preset->kind == host::Preset::Kind::Program)
            host::applyPreset(effect, *preset);
    } catch (const host::PresetError& e) {
        throw Failure(options.preset + ": " + e.what());
    }
    // Settings apply in the order given, so the last of a repeated name wins. One that throws
    // leaves the earlier ones in place.
    for (const std::string& set : options.sets)
        applySet(effect, set, options.quiet);
}

} // namespace tool
