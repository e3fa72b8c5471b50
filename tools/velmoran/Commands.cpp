#include "tools/velmoran/Commands.h"

#include "host/Module.h"
#include "host/Preset.h"
#include "tools/velmoran/AudioFile.h"
#include "tools/velmoran/Batch.h"
#include "tools/velmoran/FileRender.h"
#include "tools/velmoran/Plot.h"
#include "tools/velmoran/Programme.h"
#include "tools/velmoran/Progress.h"
#include "tools/velmoran/Renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <unistd.h>

namespace tool {

namespace {

namespace fs = std::filesystem;

// Files shorter than this render without a progress bar.
constexpr double kProgressSeconds = 5.0;

std::string idText(std::int32_t id)
{
    auto v = static_cast<std::uint32_t>(id);
    std::string chars;
    for (int shift = 24; shift >= 0; shift -= 8) {
        char c = static_cast<char>((v >> shift) & 0xff);
        chars += (c >= 32 && c < 127) ? c : '.';
    }
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", v);
    return "'" + chars + "' (" + hex + ")";
}

// Renders a file, with a bar on a terminal when it is long enough to want one.
void renderWithProgress(AudioReader& reader, Renderer& renderer, AudioWriter* writer, bool progressWanted, int block)
{
    const AudioFormat& format = reader.format();
    const bool longEnough = double(format.frames) > kProgressSeconds * format.sampleRate;
    Progress progress(format.frames, progressWanted && longEnough && isatty(STDERR_FILENO));
    streamFile(reader, renderer, writer, block, [&](std::int64_t done) { progress.update(done); });
    progress.finish();
}

std::string fileStem(const std::string& name)
{
    std::string out;
    for (unsigned char c : name) {
        if (std::isalnum(c))
            out += static_cast<char>(std::tolower(c));
        else if (!out.empty() && out.back() != '-')
            out += '-';
    }
    while (!out.empty() && out.back() == '-')
        out.pop_back();
    return out.empty() ? "program" : out;
}

// --size WxH
void parseSize(const std::string& text, PlotOptions& options)
{
    auto x = text.find('x');
    if (x == std::string::npos)
        throw UsageError("--size takes WIDTHxHEIGHT, not '" + text + "'");
    options.width = parseInt(text.substr(0, x), "the plot width", 200, 10000);
    options.height = parseInt(text.substr(x + 1), "the plot height", 200, 10000);
}

} // namespace

// ---------------------------------------------------------------------------

static const char* kInfoHelp = "usage: velmoran info [MODULE]\n"
                               "Prints the module's identity, every parameter (index, name, display, label,\n"
                               "normalized value) and its programs with the values they set.\n"
                               "Without MODULE, Velmoran6.so beside this program is used.\n";

int runInfo(Arguments& args)
{
    std::string module;
    while (!args.done()) {
        if (wantsHelp(args)) {
            std::fputs(kInfoHelp, stdout);
            return 0;
        }
        if (args.peek().rfind("--", 0) == 0)
            unknownOption("info", args.peek());
        if (!module.empty())
            throw UsageError("info takes one MODULE");
        module = args.take();
    }
    auto effect = openEffect(module, 48000.0f, 512);
    host::Effect& e = *effect;
    std::printf("module:      %s (entry point %s)\n", e.module().path().c_str(), e.module().entryName().c_str());
    std::printf("effect:      %s\n", e.effectName().c_str());
    std::printf("vendor:      %s\n", e.vendorString().c_str());
    std::printf("product:     %s\n", e.productString().c_str());
    std::printf("unique ID:   %s, version %d, vendor version %d, VST %d\n", idText(e.uniqueId()).c_str(), e.version(),
                e.vendorVersion(), e.vstVersion());
    std::printf("channels:    %d in, %d out; latency %d frames; category %d\n", e.numInputs(), e.numOutputs(),
                e.initialDelay(), e.plugCategory());
    std::string flags;
    if (e.hasFlag(vst::effFlagsHasEditor))
        flags += " editor";
    if (e.hasFlag(vst::effFlagsCanReplacing))
        flags += " replacing";
    if (e.hasFlag(vst::effFlagsCanDoubleReplacing))
        flags += " double";
    if (e.hasFlag(vst::effFlagsProgramChunks))
        flags += " chunks";
    if (e.hasFlag(vst::effFlagsIsSynth))
        flags += " synth";
    std::printf("flags:      %s\n", flags.empty() ? " none" : flags.c_str());

    std::printf("\nparameters: %d\n", e.numParams());
    std::printf("%5s  %-24s %-14s %-8s %s\n", "index", "name", "display", "label", "normalized");
    for (int i = 0; i < e.numParams(); ++i)
        std::printf("%5d  %-24s %-14s %-8s %.6f\n", i, e.parameterName(i).c_str(), e.parameterDisplay(i).c_str(),
                    e.parameterLabel(i).c_str(), e.getParameter(i));

    if (hasMeters(e))
        std::printf("meters:     compressor gain reduction %.2f dB, expander gain %.2f dB, gate state %.0f, "
                    "limiter %.0f (entries %d to %d)\n",
                    e.getParameter(Renderer::kMeterFirst), e.getParameter(Renderer::kMeterFirst + 1),
                    e.getParameter(Renderer::kMeterFirst + 2), e.getParameter(Renderer::kMeterFirst + 3),
                    Renderer::kMeterFirst, Renderer::kMeterFirst + 3);

    std::printf("\nprograms: %d\n", e.numPrograms());
    const int current = e.program();
    for (int p = 0; p < e.numPrograms(); ++p) {
        e.setProgram(p);
        std::printf("%5d  %s\n", p, e.programName().c_str());
        std::string line = "       ";
        for (int i = 0; i < e.numParams(); ++i) {
            std::string label = e.parameterLabel(i);
            std::string item = e.parameterName(i) + "=" + e.parameterDisplay(i) + (label.empty() ? "" : " " + label);
            if (line.size() + item.size() > 100) {
                std::printf("%s\n", line.c_str());
                line = "       ";
            }
            line += (line.size() > 7 ? "  " : "") + item;
        }
        if (e.numParams() > 0)
            std::printf("%s\n", line.c_str());
    }
    if (e.numPrograms() > 0)
        e.setProgram(current);
    return 0;
}

// ---------------------------------------------------------------------------

static const char* kRenderHelp = "usage: velmoran render IN OUT [options]\n"
                                 "       velmoran render IN... --out-dir DIR [--jobs N] [options]\n"
                                 "Processes an audio file (WAV, FLAC, AIFF, ...) through the module and writes OUT\n"
                                 "at the rate of IN, in the container OUT's extension names (IN's when it has none)\n"
                                 "and in IN's sample format where that container holds it, else the nearest it\n"
                                 "does (a note says so: 32-bit float goes into FLAC as 24-bit). Then prints levels\n"
                                 "per channel and, for Velmoran, what its stages did. IN may have up to as many\n"
                                 "channels as the module has inputs; a module with more is told how many are in\n"
                                 "use. A sample rate the module refuses is refused before anything is written.\n"
                                 "With --out-dir, every IN is rendered with the same settings into DIR under its\n"
                                 "own name, by workers each with its own instance of the module, and one line per\n"
                                 "file is printed; the exit code is 1 when any file failed, the others rendered.\n"
                                 "  --out-dir DIR        render many files into DIR (made when missing)\n"
                                 "  --jobs N             workers for --out-dir (default: one per core)\n";

namespace {

int renderOne(const std::string& in, const std::string& out, const ProcessOptions& options)
{
    if (samePath(in, out))
        throw UsageError("OUT must not be IN");
    AudioReader reader(in);
    const AudioFormat format = reader.format();
    auto effect = openEffect(options.module, static_cast<float>(format.sampleRate), options.block);
    checkInput(format, *effect, in);
    configure(*effect, options);
    const OutputFormat target = outputFormatFor(format, out);
    Renderer renderer(*effect, format.channels, options.block, false);
    AudioWriter writer(out, target.format);
    RemoveUnlessKept unfinished(out);
    if (!target.note.empty() && !options.quiet)
        std::fprintf(stderr, "note: %s\n", target.note.c_str());
    renderWithProgress(reader, renderer, &writer, !options.quiet, options.block);
    writer.close();
    unfinished.keep();
    renderer.printSummary(stdout);
    return 0;
}

} // namespace

int runRender(Arguments& args)
{
    ProcessOptions options;
    std::vector<std::string> files;
    std::optional<std::string> outDir;
    std::optional<int> jobs;
    while (!args.done()) {
        if (wantsHelp(args)) {
            std::printf("%s%s", kRenderHelp, ProcessOptions::help());
            return 0;
        }
        if (options.parse(args))
            continue;
        if (args.option("--out-dir"))
            outDir = args.value();
        else if (args.option("--jobs"))
            jobs = parseInt(args.value(), "--jobs", 1, 4096);
        else if (args.peek().rfind("--", 0) == 0)
            unknownOption("render", args.peek());
        else
            files.push_back(args.take());
    }
    if (!outDir) {
        if (jobs)
            throw UsageError("--jobs goes with --out-dir");
        if (files.size() != 2)
            throw UsageError("render takes IN and OUT, or IN... --out-dir DIR");
        return renderOne(files[0], files[1], options);
    }
    if (outDir->empty())
        throw UsageError("--out-dir needs a directory");
    const BatchReport report = renderBatch(files, *outDir, options, jobs.value_or(0), stdout, !options.quiet);
    if (report.failed > 0)
        throw Failure(failureSummary(report));
    return 0;
}

// ---------------------------------------------------------------------------

static const char* kPresetHelp = "usage: velmoran preset save --program N FILE.fxp [--module M]\n"
                                 "       velmoran preset save --bank FILE.fxb [--module M]\n"
                                 "       velmoran preset show FILE\n"
                                 "Writes the module's state as a standard VST preset file holding its opaque\n"
                                 "chunk (one program or the whole bank), or shows a preset file's header.\n"
                                 "Load presets with 'velmoran render ... --preset FILE'.\n";

int runPreset(Arguments& args)
{
    if (args.done())
        throw UsageError("preset needs 'save' or 'show' (see velmoran preset --help)");
    if (wantsHelp(args)) {
        std::fputs(kPresetHelp, stdout);
        return 0;
    }
    const std::string action = args.take();
    std::string module;
    std::optional<int> program;
    bool bank = false;
    std::vector<std::string> files;
    while (!args.done()) {
        if (wantsHelp(args)) {
            std::fputs(kPresetHelp, stdout);
            return 0;
        }
        if (args.option("--module"))
            module = args.value();
        else if (args.option("--program"))
            program = parseInt(args.value(), "--program", 0, 1 << 20);
        else if (args.option("--bank"))
            bank = true;
        else if (args.peek().rfind("--", 0) == 0)
            unknownOption("preset", args.peek());
        else
            files.push_back(args.take());
    }
    if (files.size() != 1)
        throw UsageError("preset " + action + " takes one FILE");
    const std::string& file = files[0];

    if (action == "show") {
        host::Preset preset;
        try {
            preset = host::readPresetFile(file);
        } catch (const host::PresetError& e) {
            throw Failure(e.what());
        }
        const bool isBank = preset.kind == host::Preset::Kind::Bank;
        std::printf("kind:        %s\n", isBank ? "bank (FBCh)" : "program (FPCh)");
        std::printf("effect:      %s, version %d\n", idText(preset.fxId).c_str(), preset.fxVersion);
        std::printf("%s %d\n", isBank ? "programs:   " : "parameters: ", preset.numPrograms);
        if (!isBank)
            std::printf("name:        %s\n", preset.name.c_str());
        std::printf("chunk:       %zu bytes\n", preset.chunk.size());
        return 0;
    }
    if (action != "save")
        throw UsageError("unknown preset action '" + action + "' (save or show)");
    if (bank == program.has_value())
        throw UsageError("preset save needs either --program N or --bank");
    if (bank != (host::presetKindForPath(file) == host::Preset::Kind::Bank))
        throw UsageError(bank ? "a bank goes into a .fxb file" : "a program goes into a .fxp file");

    auto effect = openEffect(module, 48000.0f, 512);
    try {
        host::Preset preset = bank ? host::captureBank(*effect) : host::captureProgram(*effect, *program);
        host::writePresetFile(file, preset);
        std::printf("wrote %s: %s of %s, %zu bytes of state\n", file.c_str(),
                    bank ? "the bank" : ("program " + std::to_string(*program) + " \"" + preset.name + "\"").c_str(),
                    idText(preset.fxId).c_str(), preset.chunk.size());
    } catch (const host::PresetError& e) {
        throw Failure(e.what());
    }
    return 0;
}

// ---------------------------------------------------------------------------

int runDemo(Arguments& args)
{
    std::string outDir = "velmoran-demo";
    std::string module;
    double seconds = 16.0;
    int block = 512;
    bool dirGiven = false;
    while (!args.done()) {
        if (wantsHelp(args)) {
            std::printf("usage: velmoran demo [OUTDIR] [--module M] [--seconds S] [--block N]\n"
                        "Synthesizes a programme signal (drum-like transients, a sustained tone, a quiet\n"
                        "noise floor between phrases, hot peaks above full scale, different material on\n"
                        "each of six channels), renders it through every program of the module and\n"
                        "writes OUTDIR/input.wav and a WAV and a PNG per program (default OUTDIR:\n"
                        "./velmoran-demo/), then prints a summary table.\n");
            return 0;
        }
        if (args.option("--module"))
            module = args.value();
        else if (args.option("--seconds"))
            seconds = parseDouble(args.value(), "--seconds", 0.1, 3600);
        else if (args.option("--block"))
            block = parseInt(args.value(), "--block", 1, 1 << 20);
        else if (args.peek().rfind("--", 0) == 0)
            unknownOption("demo", args.peek());
        else if (dirGiven)
            throw UsageError("demo takes one OUTDIR");
        else {
            outDir = args.take();
            dirGiven = true;
        }
    }
    constexpr int kRate = 48000;
    std::unique_ptr<host::Effect> probe = openEffect(module, kRate, block);
    const int channels = std::clamp(probe->numInputs(), 1, 6);
    const int programs = std::max(probe->numPrograms(), 1);
    std::vector<std::string> names = programNames(*probe);
    probe.reset();

    std::error_code ec;
    fs::create_directories(outDir, ec);
    if (ec)
        throw Failure("cannot create " + outDir + ": " + ec.message());
    const std::vector<float> input = makeProgramme(channels, kRate, seconds);
    const AudioFormat format = floatWav(channels, kRate);
    writeAudioFile((fs::path(outDir) / "input.wav").string(), format, input);
    const int frames = static_cast<int>(input.size() / static_cast<std::size_t>(channels));

    std::printf("%-3s %-24s %9s %9s %9s %9s %8s %8s\n", "#", "program", "out peak", "out RMS", "comp GR", "exp gain",
                "gate off", "limited");
    std::printf("%-3s %-24s %9s %9s %9s %9s %8s %8s\n", "", "", "dBFS", "dBFS", "dB", "dB", "s", "blocks");
    std::vector<float> output(input.size());
    for (int p = 0; p < programs; ++p) {
        auto effect = openEffect(module, kRate, block);
        if (effect->numPrograms() > 0)
            effect->setProgram(p);
        const std::string name = p < static_cast<int>(names.size()) ? names[static_cast<std::size_t>(p)] : "default";
        Renderer renderer(*effect, channels, block, true);
        renderer.process(input.data(), output.data(), frames);
        char stem[16];
        std::snprintf(stem, sizeof stem, "%02d-", p + 1);
        const std::string base = (fs::path(outDir) / (stem + fileStem(name))).string();
        writeAudioFile(base + ".wav", format, output);
        PlotOptions plot;
        plot.title = "program " + std::to_string(p) + ": " + name;
        writePlot(base + ".png", renderer, kRate, plot);

        double peak = 0, power = 0;
        for (const ChannelStats& s : renderer.outputStats()) {
            peak = std::max(peak, s.peak);
            power += s.frames > 0 ? s.sumSquares / double(s.frames) : 0.0;
        }
        power /= channels;
        const double peakDb = peak > 0 ? 20 * std::log10(peak) : -INFINITY;
        const double rmsDb = power > 0 ? 10 * std::log10(power) : -INFINITY;
        if (renderer.metersAvailable())
            std::printf("%-3d %-24s %9.2f %9.2f %9.2f %9.2f %8.2f %8d\n", p, name.c_str(), peakDb, rmsDb,
                        renderer.deepestReduction(), renderer.deepestExpanderGain(), renderer.gateClosedSeconds(),
                        renderer.limitedBlocks());
        else
            std::printf("%-3d %-24s %9.2f %9.2f %9s %9s %8s %8s\n", p, name.c_str(), peakDb, rmsDb, "-", "-", "-", "-");
    }
    std::printf("\nwrote %s/input.wav and a WAV and a PNG per program\n", outDir.c_str());
    return 0;
}

// ---------------------------------------------------------------------------

int runPlot(Arguments& args)
{
    ProcessOptions options;
    PlotOptions plot;
    std::vector<std::string> files;
    while (!args.done()) {
        if (wantsHelp(args)) {
            std::printf("usage: velmoran plot IN [OUT.png] [options] [--size WxH]\n"
                        "Renders IN through the module without writing audio and draws input and output\n"
                        "peak level over time per pair of channels, with Velmoran's compressor gain\n"
                        "reduction, expander gain, gate state and limiter activity under them.\n"
                        "Default OUT: IN with the extension .png. Default size 1280x960.\n%s",
                        ProcessOptions::help());
            return 0;
        }
        if (options.parse(args))
            continue;
        if (args.option("--size"))
            parseSize(args.value(), plot);
        else if (args.peek().rfind("--", 0) == 0)
            unknownOption("plot", args.peek());
        else
            files.push_back(args.take());
    }
    if (files.empty() || files.size() > 2)
        throw UsageError("plot takes IN and optionally OUT.png");
    const std::string out = files.size() == 2 ? files[1] : fs::path(files[0]).replace_extension(".png").string();
    if (samePath(files[0], out))
        throw UsageError("OUT must not be IN");
    AudioReader reader(files[0]);
    AudioFormat format = reader.format();
    auto effect = openEffect(options.module, static_cast<float>(format.sampleRate), options.block);
    checkInput(format, *effect, files[0]);
    configure(*effect, options);
    Renderer renderer(*effect, format.channels, options.block, true);
    renderWithProgress(reader, renderer, nullptr, !options.quiet, options.block);
    plot.title = fs::path(files[0]).filename().string() + " through " + effect->effectName();
    writePlot(out, renderer, format.sampleRate, plot);
    if (!options.quiet)
        std::printf("wrote %s\n", out.c_str());
    return 0;
}

// ---------------------------------------------------------------------------

namespace {

// The commands, in the order the usage lists them. A new command is one row
// here and its run function.
struct Command
{
    const char* name;
    int (*run)(Arguments&);
    const char* synopsis; // after "velmoran ", padded by the usage
    const char* purpose;
};

constexpr Command kCommands[] = {
    {"info", runInfo, "info [MODULE]", "identity, parameters and programs"},
    {"render", runRender, "render IN OUT [options]", "process an audio file"},
    {"render", runRender, "render IN... --out-dir DIR", "process many files over all cores"},
    {"plot", runPlot, "plot IN [OUT.png] [options]", "picture of levels and of what each stage did"},
    {"preset", runPreset, "preset save|show ...", "write or inspect .fxp/.fxb preset files"},
    {"demo", runDemo, "demo [OUTDIR]", "render a built-in programme through every program"},
    {"bench", runBench, "bench MODULE [--against OTHER]", "throughput of process calls"},
    {"snapshot", runSnapshot, "snapshot OUT.png [options]", "picture of the editor, without a display"},
    {"gui", runGui, "gui [MODULE] [options]", "the editor in a window, with audio in a loop"},
};

void printUsage()
{
    std::printf("usage: velmoran COMMAND [ARGS]\n"
                "A command-line host for VST 2.4 modules, made for Velmoran.\n\n"
                "commands:\n");
    for (const Command& c : kCommands)
        std::printf("  %-32s %s\n", c.synopsis, c.purpose);
    std::printf("\n'velmoran COMMAND --help' tells more. Without MODULE, Velmoran6.so beside\n"
                "this program is used.\n");
}

} // namespace

int runTool(int argc, char** argv)
{
    std::vector<std::string> all(argv + 1, argv + argc);
    try {
        if (all.empty())
            throw UsageError("no command given (see velmoran --help)");
        const std::string command = all.front();
        Arguments args(std::vector<std::string>(all.begin() + 1, all.end()));
        if (command == "--help" || command == "-h" || command == "help") {
            printUsage();
            return 0;
        }
        for (const Command& c : kCommands)
            if (command == c.name)
                return c.run(args);
        throw UsageError("unknown command '" + command + "' (see velmoran --help)");
    } catch (const UsageError& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "velmoran: %s\n", e.what());
        return 2;
    } catch (const std::exception& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "velmoran: %s\n", e.what());
        return 1;
    }
}

} // namespace tool
