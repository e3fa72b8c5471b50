/*
 * Turns the command line into a single call of one command's run function, and what comes of it
 * into an exit code. The option makers near the top wrap CLI11 so that each value is read and
 * bounded while parsing and written straight into an argument struct that lives in runTool; bad
 * values leave as UsageError in the tool's own words. A table of Command entries supplies the
 * usage and help texts, which HelpFormatter joins with the options defined on each subcommand.
 * Parsing only remembers which command to run; runTool calls it after checking that no unknown
 * words are left over.
 */
#include "tools/velmoran/CommandLine.h"

#include "tools/velmoran/Commands.h"
#include "tools/velmoran/StopSignals.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <type_traits>

namespace tool {

namespace {

// One command as the usage lists it and its help shows it.
struct Command
{
    // The word that selects the command; runTool registers the subcommand under it.
    const char* name;
    // The tool's usage: after "velmoran ", what it does; one line each.
    std::vector<std::pair<const char*, const char*>> uses;
    // The first one is printed after "usage:", the others are aligned under it. The help text
    // after them has to end in a line end, because the option lines follow it directly.
    std::vector<const char*> synopses; // the command's help: after "velmoran "
    const char* help;                  // what --help says before the options
};

// Options whose value is read as it is parsed; a second one replaces the first.
CLI::Option* valueOption(CLI::App* app, const std::string& name, const std::string& type,
                         const std::string& description, std::function<void(const std::string&)> read)
{
    // The option is bound to no variable, so read is the only place the value goes. It runs inside
    // app.parse, which means that a UsageError thrown by read stops the parse before any command
    // has begun.
    return app->add_option(name, description)
        ->type_name(type)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
        ->each([read = std::move(read)](const std::string& value) { read(value); });
}

// Whole numbers as strtol reads them in base 10; CLI11 takes a leading 0 or
// 0x for another base, so the zeros go before it converts.
bool asDecimal(std::string& text)
{
    // Only leading white space is skipped. A blank after the digits counts as a character that is
    // no digit, so "12 " is refused while " 12" is taken.
    std::size_t at = text.find_first_not_of(" \t\n\v\f\r");
    if (at == std::string::npos)
        return false;
    std::string sign;
    if (text[at] == '+' || text[at] == '-')
        sign = text[at++];
    // Looked up before the digits are checked, but used only after: npos here means nothing but
    // zeros follow the sign, or nothing at all, and the next test sorts out the second case.
    const std::size_t digits = text.find_first_not_of('0', at);
    // A lone sign has no wrong character after it, so the search alone would let "+" through; at
    // == text.size() catches it. "0x10" fails on the x.
    if (text.find_first_not_of("0123456789", at) != std::string::npos || at == text.size())
        return false;
    // " 007" becomes "7", "-010" becomes "-10" and "000" becomes "0": when every digit is a zero,
    // one has to stay or nothing would be left to convert.
    text = sign + (digits == std::string::npos ? std::string("0") : text.substr(digits));
    return true;
}

// True when text is a number of type T from low to high, both included. For whole numbers text is
// rewritten on the way, and the caller relies on that: the value converted here is dropped, and
// CLI11 converts the rewritten text again.
template <typename T> bool readsWithin(std::string& text, T low, T high)
{
    // Without this step "--block 010" could be read as octal 8 instead of 10. Real numbers skip
    // it, since asDecimal would refuse their point and exponent.
    if constexpr (std::is_integral_v<T>) {
        if (!asDecimal(text))
            return false;
    }
    T value{};
    // The conversion comes first, so the range is tested only on a value that was really read; a
    // number too large for T already fails there.
    return CLI::detail::lexical_cast(text, value) && std::isfinite(static_cast<double>(value)) && value >= low &&
           value <= high;
}

// A number CLI11 reads into its type, the last of several; text that is no
// number from low to high is refused in the tool's words. A transform, not a
// check: CLI11 converts what the validator leaves (the decimal digits).
template <typename T>
CLI::Option* numberOption(CLI::App* app, const std::string& name, const std::string& type,
                          const std::string& description, T low, T high, std::function<void(T)> store)
{
    // The validator outlives this call, so it holds its own copies of the name and the limits. An
    // empty string returned from it tells CLI11 that the value is accepted.
    const CLI::Validator within(
        [name, low, high](std::string& text) {
            // Kept because readsWithin may strip zeros even from a number it then finds out of
            // range; the message has to quote what was typed, "0099" and not "99".
            const std::string given = text;
            if (!readsWithin(text, low, high))
                throw UsageError(notInRange(name, low, high, given));
            return std::string();
        },
        "");
    // store receives the converted number, not the text, and with TakeLast it gets the last one
    // given. An option that is absent never calls it, so the field keeps its default.
    return app
        ->add_option_function<T>(
            name, [store = std::move(store)](const T& value) { store(value); }, description)
        ->type_name(type)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
        ->transform(within);
}

CLI::Option* intOption(CLI::App* app, const std::string& name, const std::string& type, const std::string& description,
                       int low, int high, std::function<void(int)> store)
{
    return numberOption<int>(app, name, type, description, low, high, std::move(store));
}

CLI::Option* realOption(CLI::App* app, const std::string& name, const std::string& type, const std::string& description,
                        double low, double high, std::function<void(double)> store)
{
    return numberOption<double>(app, name, type, description, low, high, std::move(store));
}

// --scale S of the editor commands.
CLI::Option* scaleOption(CLI::App* app, const std::string& description, std::optional<double>& target)
{
    // Compares numbers and not spellings, so "1.50" passes as 1.5. Exact equality works because 1,
    // 1.5 and 2 have exact binary forms. This is a check and not a transform: the text needs no
    // rewriting before CLI11 converts it.
    const CLI::Validator scales(
        [](std::string& text) {
            double value = 0;
            if (!CLI::detail::lexical_cast(text, value) ||
                std::find(std::begin(kEditorScales), std::end(kEditorScales), value) == std::end(kEditorScales))
                throw UsageError(notAnEditorScale(text));
            return std::string();
        },
        "");
    // target is held by reference and stays empty unless the option is given, which lets a command
    // tell "no scale asked for" from an explicit 1.
    return app
        ->add_option_function<double>(
            "--scale", [&target](const double& value) { target = value; }, description)
        ->type_name("S")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
        ->check(scales);
}

// The lambda keeps a reference to target, so the string must still be there when app.parse runs;
// the callers pass fields of runTool's local structs.
CLI::Option* textOption(CLI::App* app, const std::string& name, const std::string& type, const std::string& description,
                        std::string& target)
{
    return valueOption(app, name, type, description, [&target](const std::string& v) { target = v; });
}

// TakeLast lets a flag be repeated, so "-q -q" means the same as one -q instead of being an error.
CLI::Option* flag(CLI::App* app, const std::string& name, const std::string& description, bool& target)
{
    return app->add_flag(name, target, description)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

// Takes any number of words, none included, and does not judge the count. That is left to the
// command: runBench, for one, refuses a second MODULE and asks for one when there is none.
void positionals(CLI::App* app, const std::string& name, std::vector<std::string>& target)
{
    app->add_option(name, target);
}

// Every --set adds one NAME=VALUE; a value never swallows the next argument.
void setOption(CLI::App* app, std::vector<std::string>& sets)
{
    app->add_option("--set", sets,
                    "set a parameter in its own units (-20, 4, 100 ms, on/off);\n"
                    "NAME as 'velmoran info' lists it, with or without \"/Off\",\n"
                    "or its index; repeat for several")
        ->type_name("NAME=VALUE")
        ->allow_extra_args(false);
}

// --module, --program, --preset, --set, --block, --quiet.
void processOptions(CLI::App* app, ProcessOptions& o)
{
    // The references to o taken here and below are used during app.parse, so o has to be part of a
    // struct that lives at least that long.
    textOption(app, "--module", "M", "the VST 2.4 module (default: Velmoran6.so beside this program)", o.module);
    valueOption(app, "--program", "N|NAME", "select a program by index or name",
                [&o](const std::string& v) { o.program = v; });
    textOption(app, "--preset", "FILE", "load a .fxp (into the current program) or a .fxb (the bank)", o.preset);
    setOption(app, o.sets);
    intOption(app, "--block", "N", "frames per process call (default 512)", 1, 1 << 20, [&o](int v) { o.block = v; });
    flag(app, "-q,--quiet", "no progress bar and no notes", o.quiet);
}

// A constant for the life of the program, as the entries after it are: runTool keeps the address
// of each one in the map from which help is made.
const Command kInfo{"info",
                    {{"info [MODULE]", "identity, parameters and programs"}},
                    {"info [MODULE]"},
                    "Prints the module's identity, every parameter (index, name, display, label,\n"
                    "normalized value) and its programs with the values they set. For Velmoran also\n"
                    "the delay its stages put on the audio, now and per program, at 48 kHz.\n"
                    "Without MODULE, Velmoran6.so beside this program is used.\n"};

// The two uses give this command two lines in the tool's usage. Only the first one's purpose is
// also handed to CLI11 as the subcommand's description.
const Command kRender{"render",
                      {{"render IN OUT [options]", "process an audio file"},
                       {"render IN... --out-dir DIR", "process many files over all cores"}},
                      {"render IN OUT [options]", "render IN... --out-dir DIR [--jobs N] [options]"},
                      "Processes an audio file (WAV, FLAC, AIFF, ...) through the module and writes OUT\n"
                      "at the rate of IN, in the container OUT's extension names (IN's when it has none)\n"
                      "and in IN's sample format where that container holds it, else the nearest it\n"
                      "does (a note says so: 32-bit float goes into FLAC as 24-bit). Then prints levels\n"
                      "per channel and, for Velmoran, what its stages did. IN may have up to as many\n"
                      "channels as the module has inputs; a module with more is told how many are in\n"
                      "use. A sample rate the module refuses is refused before anything is written.\n"
                      "OUT takes its place only once complete: a render that fails or is stopped by\n"
                      "Ctrl+C leaves an existing OUT as it was. An input shorter than its header\n"
                      "promises and output that is not finite are written but fail (exit code 1).\n"
                      "With --out-dir, every IN is rendered with the same settings into DIR under its\n"
                      "own name, by workers each with its own instance of the module, and one line per\n"
                      "file is printed; the exit code is 1 when any file failed, the others rendered.\n"
                      "Every render measures the loudness of input and output (BS.1770: integrated\n"
                      "loudness, loudness range, true peak, sample peak); IN OUT prints it with the\n"
                      "gain change, --report writes it for every file and the batch's totals. With\n"
                      "--check-target each file's verdict is printed and the exit code is 3 when an\n"
                      "output misses the target and no render failed (a failure gives 1).\n"};

const Command kPlot{"plot",
                    {{"plot IN [OUT.png] [options]", "picture of levels and of what each stage did"}},
                    {"plot IN [OUT.png] [options] [--size WxH]"},
                    "Renders IN through the module without writing audio and draws input and output\n"
                    "peak level over time per pair of channels, the momentary and short-term\n"
                    "loudness of input and output (LUFS) under them, and Velmoran's compressor gain\n"
                    "reduction, expander gain, gate state and limiter activity under that.\n"
                    "Default OUT: IN with the extension .png. Sizes from 200x200 to 10000x10000,\n"
                    "default 1280x960; in small ones scales take fewer ticks and names shorten.\n"};

// "save", "show" and the file are not subcommands to CLI11; they arrive as plain words in
// PresetArgs::words, and runPreset gets them in that form.
const Command kPreset{
    "preset",
    {{"preset save|show ...", "write or inspect .fxp/.fxb preset files"}},
    {"preset save --program N FILE.fxp [--module M]", "preset save --bank FILE.fxb [--module M]", "preset show FILE"},
    "Writes the module's state as a standard VST preset file holding its opaque\n"
    "chunk (one program or the whole bank), or shows a preset file's header.\n"
    "Load presets with 'velmoran render ... --preset FILE'.\n"};

const Command kDemo{"demo",
                    {{"demo [OUTDIR]", "render a built-in programme through every program"}},
                    {"demo [OUTDIR] [--module M] [--seconds S] [--block N]"},
                    "Synthesizes a programme signal (drum-like transients, a sustained tone, a quiet\n"
                    "noise floor between phrases, hot peaks above full scale, different material on\n"
                    "each of six channels), renders it through every program of the module and\n"
                    "writes OUTDIR/input.wav and a WAV and a PNG per program (default OUTDIR:\n"
                    "./velmoran-demo/), then prints a summary table.\n"};

const Command kBench{"bench",
                     {{"bench MODULE [--against OTHER]", "throughput of process calls"}},
                     {"bench MODULE [--against OTHER] [--channels N] [--arrangement N|none]",
                      "bench MODULE ... [--material programme|sustained|noise|silence-gaps ...]",
                      "bench MODULE ... [--seconds S] [--runs R] [--program N|NAME] [--set NAME=VALUE ...]"},
                     "Times MODULE's process calls (CPU time) on generated material at 48 kHz in\n"
                     "512-frame blocks, alternating with OTHER run by run, and prints the seconds of\n"
                     "audio processed per second of CPU for each and the median ratio.\n"
                     "--channels is the number of channels that carry material; every input buffer a\n"
                     "module has is passed, the rest silent. --arrangement is the speaker arrangement\n"
                     "offered before resume (N in, N out; none: none offered, as hosts that never\n"
                     "offer one do); by default the channel count, where it is below the module's\n"
                     "inputs. By default the programme material, then sustained (tone bursts held\n"
                     "above every threshold and ceiling).\n"
                     "--program and --set apply to MODULE only; OTHER runs at its defaults.\n"
                     "Defaults: channels = MODULE's inputs (at most 6), 10 s, 5 runs.\n"};

const Command kSnapshot{"snapshot",
                        {{"snapshot OUT.png [options]", "picture of the editor, without a display"}},
                        {"snapshot OUT.png [options] [--input FILE [--at SECONDS]]"},
                        "Opens the module's editor without a window and writes its picture as an 8-bit\n"
                        "RGBA PNG. With --input, the file is processed first, in blocks with an editor\n"
                        "idle after each, as a host's window would see it, up to --at seconds (default:\n"
                        "the whole file), so the meters show what the audio did. Without --input the\n"
                        "editor shows the parameters only.\n"};

const Command kGui{"gui",
                   {{"gui [MODULE] [options]", "the editor in a window, with audio in a loop"}},
                   {"gui [MODULE] [options]"},
                   "Shows the module's editor in a window of its own (X11), embedded as a DAW embeds\n"
                   "it, with an editor idle 30 times a second. An audio thread processes --input in a\n"
                   "loop at real-time pace (silence without it), so the meters move. Prints the\n"
                   "window's id first (\"window 0x...\"). Ends when the window is closed, after\n"
                   "--seconds, or on SIGINT/SIGTERM, closing the editor and then the module.\n"};

// Sets the order of the commands in the usage and nothing else. A command listed here can be run
// only if runTool also registers it, and one registered there without an entry here would work but
// not be listed.
const Command* const kCommands[] = {&kInfo, &kRender, &kPlot, &kPreset, &kDemo, &kBench, &kSnapshot, &kGui};

// The usage of the whole tool, from the command table.
std::string toolUsage()
{
    std::string text = "usage: velmoran COMMAND [ARGS]\n"
                       "A command-line host for VST 2.4 modules, made for Velmoran.\n\n"
                       "commands:\n";
    // Room for 255 characters. The indent, the padded use, the space and the line end take 36 of
    // them, so a purpose of up to 219 characters fits; a longer one would be cut and lose its line
    // end.
    char line[256];
    for (const Command* c : kCommands)
        for (const auto& [use, purpose] : c->uses) {
            // A use longer than 32 characters is not cut; it pushes its purpose out of the column.
            std::snprintf(line, sizeof line, "  %-32s %s\n", use, purpose);
            text += line;
        }
    text += "\n'velmoran COMMAND --help' tells more. Without MODULE, Velmoran6.so beside\n"
            "this program is used.\n";
    return text;
}

// One option's line: its names, its value, its description with the lines
// after the first indented under it.
std::string optionHelp(const CLI::Option* option)
{
    // Long names come first, then the value, then the short names, as in "--quiet, -q". The short
    // ones are added with a comma in front, so every option needs a long name.
    std::string names;
    for (const std::string& n : option->get_lnames())
        names += (names.empty() ? "--" : ", --") + n;
    // Flags take no value and have a type size of 0, so nothing is printed after their names.
    if (option->get_type_size_max() > 0 && !option->get_type_name().empty())
        names += " " + option->get_type_name();
    for (const std::string& n : option->get_snames())
        names += ", -" + n;
    std::string text = "  " + names;
    // Descriptions start at column 23. "--block N" has 9 characters, so 2 of indent, 9 and 12
    // blanks make 23. From 20 characters on, as with "--check-target LUFS[:TP]" at 25, the
    // description moves to a line of its own so that it never touches the names.
    text += names.size() < 20 ? std::string(21 - names.size(), ' ') : "\n" + std::string(23, ' ');
    for (char ch : option->get_description()) {
        text += ch;
        if (ch == '\n')
            text += std::string(23, ' ');
    }
    return text + "\n";
}

// Help texts from the command table and the options each command defines.
class HelpFormatter : public CLI::Formatter
{
public:
    // commands is filled as they are defined; subcommands take the
    // formatter when they are made.
    explicit HelpFormatter(const std::map<const CLI::App*, const Command*>& commands) : m_commands(commands) {}

    // CLI11 calls this with the app whose help is wanted. The map holds only subcommands, so the
    // top-level app is not found in it and gets the usage of the whole tool.
    std::string make_help(const CLI::App* app, std::string, CLI::AppFormatMode) const override
    {
        const auto found = m_commands.find(app);
        if (found == m_commands.end())
            return toolUsage();
        const Command& c = *found->second;
        std::string text;
        for (const char* synopsis : c.synopses)
            text += std::string(text.empty() ? "usage: velmoran " : "       velmoran ") + synopsis + "\n";
        text += c.help;
        // Positional arguments are left out, since the synopses already show them. The help flag
        // is left out too because its line is written by hand at the end, in the same column 23.
        for (const CLI::Option* option : app->get_options())
            if (option->nonpositional() && option != app->get_help_ptr())
                text += optionHelp(option);
        return text + "  --help, -h           this text\n";
    }

private:
    // A reference, not a copy: the map is still empty when the formatter is made, and a copy would
    // stay empty, so that every command's help would show the tool's usage.
    const std::map<const CLI::App*, const Command*>& m_commands;
};

// The option a "1 required N missing" mismatch names: the text before ':'.
std::string optionOf(const CLI::ArgumentMismatch& e)
{
    // From "--jobs: 1 required N missing" this keeps "--jobs". Without a colon find gives npos,
    // and substr then returns the whole text.
    const std::string what = e.what();
    return what.substr(0, what.find(':'));
}

} // namespace

// Returns the process's exit code; the exceptions derived from std::exception that come up while
// parsing or running end here as one line on stderr. argv[0] is skipped, so argc must be at least
// 1.
int runTool(int argc, char** argv)
{
    CLI::App app("A command-line host for VST 2.4 modules, made for Velmoran.", "velmoran");
    app.set_help_flag("-h,--help");
    app.allow_extras(); // an unknown command is reported below, in the tool's words
    // None is allowed so that a missing or misspelt command reaches the messages below instead of
    // CLI11's. At most one means that after "render" a file named "info" is taken as a file and
    // not as a second command.
    app.require_subcommand(0, 1);
    std::map<const CLI::App*, const Command*> commands;
    // The formatter has to be set before the first subcommand is added, or those made earlier
    // would print CLI11's standard help.
    app.formatter(std::make_shared<HelpFormatter>(commands));
    std::function<int()> run;
    auto command = [&](const Command& c, const std::function<int()>& body) {
        CLI::App* sub = app.add_subcommand(c.name, c.uses.front().second);
        sub->allow_extras(); // unknown options too
        sub->set_help_flag("-h,--help");
        // Only remembers what to run. Running it here would start the command inside app.parse,
        // before leftover words are checked. body is copied because the std::function passed in is
        // a temporary that ends with the call to command.
        sub->callback([&run, body] { run = body; });
        commands[sub] = &c;
        return sub;
    };

    // The argument structs of all commands are made on every run, whichever is chosen. Options
    // write to them by reference and the bodies read them later, so they must stay in this scope
    // until run() returns.
    InfoArgs info;
    positionals(command(kInfo, [&] { return runInfo(info); }), "MODULE", info.modules);

    RenderArgs render;
    CLI::App* r = command(kRender, [&] { return runRender(render); });
    processOptions(r, render.options);
    flag(r, "--align",
         "line OUT up with IN: leave out the delay the module's\n"
         "stages put on the audio and flush it at the end, so that\n"
         "OUT is as long as IN (Velmoran tells its delay; other\n"
         "modules their reported latency)",
         render.options.align);
    valueOption(r, "--out-dir", "DIR", "render many files into DIR (made when missing)",
                [&](const std::string& v) { render.outDir = v; });
    intOption(r, "--jobs", "N", "workers for --out-dir (default: one per core)", 1, 4096,
              [&](int v) { render.jobs = v; });
    valueOption(r, "--report", "FILE",
                "write the loudness of every input and output and the\n"
                "batch's totals to FILE.json or FILE.csv",
                [&](const std::string& v) {
                    // Done while parsing, so the path is looked at before runRender starts any
                    // work, and before it is stored.
                    checkReportPath(v);
                    render.report = v;
                });
    valueOption(r, "--check-target", "LUFS[:TP]",
                "check each output against an integrated loudness (within\n"
                "1 LU) and a true-peak ceiling (default -1 dBTP); exit\n"
                "code 3 when any output misses it",
                [&](const std::string& v) { render.target = parseTarget(v); });
    positionals(r, "FILES", render.files);

    PlotArgs plot;
    CLI::App* p = command(kPlot, [&] { return runPlot(plot); });
    processOptions(p, plot.options);
    valueOption(p, "--size", "WxH", "the picture's size in pixels (default 1280x960)", [&](const std::string& v) {
        // "1280x960" splits at index 4 into "1280" and "960". Only the first small x splits; in
        // "1280x960x2" the rest, "960x2", goes to parseInt as the height.
        const auto x = v.find('x');
        if (x == std::string::npos)
            throw UsageError("--size takes WIDTHxHEIGHT, not '" + v + "'");
        plot.width = parseInt(v.substr(0, x), "the plot width", 200, 10000);
        plot.height = parseInt(v.substr(x + 1), "the plot height", 200, 10000);
    });
    positionals(p, "FILES", plot.files);

    PresetArgs preset;
    CLI::App* pr = command(kPreset, [&] { return runPreset(preset); });
    textOption(pr, "--module", "M", "the VST 2.4 module (default: Velmoran6.so beside this program)", preset.module);
    // The upper limit only bounds the parse; N is not compared here with the number of programs
    // the module has.
    intOption(pr, "--program", "N", "the program to save", 0, 1 << 20, [&](int v) { preset.program = v; });
    flag(pr, "--bank", "save the whole bank", preset.bank);
    positionals(pr, "WORDS", preset.words);

    DemoArgs demo;
    CLI::App* d = command(kDemo, [&] { return runDemo(demo); });
    textOption(d, "--module", "M", "the VST 2.4 module (default: Velmoran6.so beside this program)", demo.module);
    realOption(d, "--seconds", "S", "length of the programme (default 16)", 0.1, 3600,
               [&](double v) { demo.seconds = v; });
    intOption(d, "--block", "N", "frames per process call (default 512)", 1, 1 << 20, [&](int v) { demo.block = v; });
    positionals(d, "OUTDIR", demo.dirs);

    BenchArgs bench;
    CLI::App* b = command(kBench, [&] { return runBench(bench); });
    textOption(b, "--against", "OTHER", "a second module, timed run by run alternately", bench.against);
    // 0 cannot be given: runBench uses it to mean that the count is to be taken from MODULE's
    // inputs.
    intOption(b, "--channels", "N", "channels that carry the material (default: MODULE's inputs, at most 6)", 1, 64,
              [&](int v) { bench.channels = v; });
    // Kept as text because it may be a word or a number. runBench makes 0 of "none", -1 of an
    // empty text, which stands for the default, and otherwise reads a number from 1 to 64.
    textOption(b, "--arrangement", "N|none",
               "the speaker arrangement offered before resume; none offers\n"
               "none (default: the channel count, below MODULE's inputs)",
               bench.arrangement);
    // The names are only collected here; runBench refuses unknown ones. One value per option keeps
    // MODULE out of the list: in "bench --material noise M.so" the vector would otherwise take
    // M.so as a second material.
    b->add_option("--material", bench.materials,
                  "programme, sustained, noise or silence-gaps; repeat for\n"
                  "several (default: programme, then sustained)")
        ->type_name("KIND")
        ->allow_extra_args(false);
    realOption(b, "--seconds", "S", "seconds of audio per run (default 10)", 0.1, 3600,
               [&](double v) { bench.seconds = v; });
    intOption(b, "--runs", "R", "runs of each module (default 5)", 1, 1000, [&](int v) { bench.runs = v; });
    // Only these two of the shared process options are offered, since the block size is fixed in
    // bench and the module is a positional. They fill bench.options, which runBench applies to the
    // first module alone.
    valueOption(b, "--program", "N|NAME", "select a program of MODULE by index or name",
                [&](const std::string& v) { bench.options.program = v; });
    setOption(b, bench.options.sets);
    positionals(b, "MODULE", bench.modules);

    SnapshotArgs snapshot;
    CLI::App* s = command(kSnapshot, [&] { return runSnapshot(snapshot); });
    processOptions(s, snapshot.options);
    textOption(s, "--input", "FILE", "audio to process before the picture is taken", snapshot.input);
    realOption(s, "--at", "SECONDS", "stop the input there", 0.0, 1e7, [&](double v) { snapshot.at = v; });
    scaleOption(s, "the editor at 1, 1.5 or 2", snapshot.scale);
    positionals(s, "FILES", snapshot.files);

    GuiArgs gui;
    CLI::App* g = command(kGui, [&] { return runGui(gui); });
    processOptions(g, gui.options);
    textOption(g, "--input", "FILE", "audio to play in a loop", gui.input);
    textOption(g, "--log", "FILE",
               "append one line per host callback the module makes\n"
               "(begin INDEX, automate INDEX VALUE, end INDEX, ...)",
               gui.logPath);
    realOption(g, "--seconds", "S", "end after S seconds", 0.0, 1e7, [&](double v) { gui.seconds = v; });
    scaleOption(g,
                "ask the editor for scale 1, 1.5 or 2 first, as a host\n"
                "asks it on a screen of high density",
                gui.scale);
    positionals(g, "MODULE", gui.modules);

    try {
        // Kept beside CLI11's own parse for the first word, which the messages below quote.
        const std::vector<std::string> words(argv + 1, argv + argc);
        if (words.empty())
            throw UsageError("no command given (see velmoran --help)");
        // "help" is no subcommand, so it is answered before the parse, which would leave it as an
        // unknown command. Words after it are ignored: "help render" prints the tool's usage.
        if (words.front() == "help") {
            std::fputs(toolUsage().c_str(), stdout);
            return 0;
        }
        try {
            // The handlers go from narrow to wide: CLI11's help request and argument mismatch are
            // both kinds of ParseError, so the general handler has to come last or it would report
            // --help as an error.
            app.parse(argc, argv);
        } catch (const CLI::CallForHelp&) {
            // app.help() passes the request on to the subcommand that was parsed, if there is one,
            // so "velmoran plot --help" prints plot's help and "velmoran --help" the usage.
            std::fputs(app.help().c_str(), stdout);
            return 0;
        } catch (const CLI::ArgumentMismatch& e) {
            throw UsageError(optionOf(e) + " needs a value");
        } catch (const CLI::ParseError& e) {
            throw UsageError(e.what());
        }
        const std::vector<CLI::App*> chosen = app.get_subcommands();
        // Also reached when there are only options: "velmoran --foo" reports '--foo' as an unknown
        // command.
        if (chosen.empty())
            throw UsageError("unknown command '" + words.front() + "' (see velmoran --help)");
        const std::string name = chosen.front()->get_name();
        // Words the command did not know come first, then those given before its name. In
        // "velmoran --foo info" the --foo is left with the app, and is reported as unknown for
        // 'info'.
        std::vector<std::string> unknown = chosen.front()->remaining();
        for (const std::string& extra : app.remaining())
            unknown.push_back(extra);
        if (!unknown.empty())
            throw UsageError("unknown option '" + unknown.front() + "' for '" + name + "' (see velmoran " + name +
                             " --help)");
        // run is set by now, because a chosen subcommand has had its callback called in the parse.
        // Standing outside the inner try, it leaves errors of the command itself to the handlers
        // below.
        return run();
    } catch (const Interrupted& e) {
        // Results printed so far may still sit in stdout's buffer; flushing first keeps them ahead
        // of the message when both streams go to the same place. The other handlers do the same.
        std::fflush(stdout);
        std::fprintf(stderr, "velmoran: %s\n", e.what());
        // SIGINT is 2 and gives 130, SIGTERM is 15 and gives 143.
        return 128 + e.signal(); // as a shell reports a command a signal ended
    } catch (const UsageError& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "velmoran: %s\n", e.what());
        // 2 means the command line was wrong, 1 that the work failed. Other codes, such as
        // render's 3 for a missed target, come back as the value of run().
        return 2;
    } catch (const std::exception& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "velmoran: %s\n", e.what());
        return 1;
    }
}

} // namespace tool
