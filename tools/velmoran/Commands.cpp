/*
 * Carries out the commands info, render, preset, demo and plot from argument records that are
 * already parsed. Most of them open an effect and send audio through a Renderer while a loudness
 * meter listens; the results go to stdout, and to audio, image or report files. A command line
 * that makes no sense throws UsageError, and work that cannot be done throws Failure or
 * Interrupted, so the return value only tells a finished run from a missed loudness target.
 * Arguments are checked before the effect is opened and outputs are created, since a late refusal
 * would waste a render or overwrite a file.
 */
#include "tools/velmoran/Commands.h"

#include "host/Module.h"
#include "host/Preset.h"
#include "processing/APVelmoranParameters.h"
#include "tools/velmoran/AudioFile.h"
#include "tools/velmoran/Batch.h"
#include "tools/velmoran/FileRender.h"
#include "tools/velmoran/OwnModule.h"
#include "tools/velmoran/Plot.h"
#include "tools/velmoran/Programme.h"
#include "tools/velmoran/Progress.h"
#include "tools/velmoran/Renderer.h"
#include "tools/velmoran/Report.h"
#include "tools/velmoran/StopSignals.h"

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

// Shows the four bytes of an ID as characters, highest byte first, followed by the number in hex:
// 0x41426364 gives 'ABcd' (0x41426364), and 0x00414243 gives '.ABC' (0x00414243).
std::string idText(std::int32_t id)
{
    // Unsigned, so that the shifts work on plain bits and the value has the type that %X expects.
    auto v = static_cast<std::uint32_t>(id);
    std::string chars;
    for (int shift = 24; shift >= 0; shift -= 8) {
        char c = static_cast<char>((v >> shift) & 0xff);
        // Where char is signed, bytes from 0x80 up are negative here and fail the first test;
        // where it is unsigned they fail the second. Either way they become a dot, as control
        // characters do.
        chars += (c >= 32 && c < 127) ? c : '.';
    }
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", v);
    return "'" + chars + "' (" + hex + ")";
}

// Renders a file, with a bar on a terminal when it is long enough to want
// one; answers the frames read.
std::int64_t renderWithProgress(AudioReader& reader, Renderer& renderer, AudioWriter* writer, bool progressWanted,
                                int block, int delay = 0, RenderObserver* observer = nullptr)
{
    const AudioFormat& format = reader.format();
    // The comparison is strict: at 48000 Hz a file of exactly 240000 frames still gets no bar.
    const bool longEnough = double(format.frames) > kProgressSeconds * format.sampleRate;
    // The test is on stderr, so sending stdout to a file does not take the bar away.
    Progress progress(format.frames, progressWanted && longEnough && isatty(STDERR_FILENO));
    const std::int64_t read = streamFile(
        reader, renderer, writer, block, [&](std::int64_t done) { progress.update(done); }, delay, observer);
    progress.finish();
    return read;
}

// Turns a program name into part of a file name: letters and digits are kept in lower case, and
// each run of other characters becomes one hyphen. "Warm Vocal (2)" becomes "warm-vocal-2": the
// bracket after the space adds no second hyphen, and the one left by the closing bracket is
// trimmed.
std::string fileStem(const std::string& name)
{
    std::string out;
    // The bytes are read as unsigned char because std::isalnum and std::tolower are undefined for
    // negative values other than EOF.
    for (unsigned char c : name) {
        if (std::isalnum(c))
            out += static_cast<char>(std::tolower(c));
        else if (!out.empty() && out.back() != '-')
            out += '-';
    }
    while (!out.empty() && out.back() == '-')
        out.pop_back();
    // A name without a single letter or digit would leave nothing to call the file.
    return out.empty() ? "program" : out;
}

} // namespace

// ---------------------------------------------------------------------------

int runInfo(const InfoArgs& args)
{
    if (args.modules.size() > 1)
        throw UsageError("info takes one MODULE");
    auto effect = openEffect(args.modules.empty() ? std::string() : args.modules.front(), 48000.0f, 512);
    host::Effect& e = *effect;
    std::printf("module:      %s (entry point %s)\n", e.module().path().c_str(), e.module().entryName().c_str());
    std::printf("effect:      %s\n", e.effectName().c_str());
    std::printf("vendor:      %s\n", e.vendorString().c_str());
    std::printf("product:     %s\n", e.productString().c_str());
    std::printf("unique ID:   %s, version %d, vendor version %d, VST %d\n", idText(e.uniqueId()).c_str(), e.version(),
                e.vendorVersion(), e.vstVersion());
    std::printf("channels:    %d in, %d out; latency %d frames; category %d\n", e.numInputs(), e.numOutputs(),
                e.initialDelay(), e.plugCategory());
    // The measured delay gets a line of its own beside the reported latency, as the two can
    // differ; the line is left out when stageDelay has no answer.
    if (const auto delay = stageDelay(e))
        std::printf("delay:       %d frames at %.0f Hz from the stages on now (the module reports %d; "
                    "render --align takes it out)\n",
                    *delay, static_cast<double>(e.sampleRate()), e.initialDelay());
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

    // This table describes the program that is current after opening, so it has to come before the
    // loop below, which switches programs.
    std::printf("\nparameters: %d\n", e.numParams());
    std::printf("%5s  %-24s %-14s %-8s %s\n", "index", "name", "display", "label", "normalized");
    for (int i = 0; i < e.numParams(); ++i)
        std::printf("%5d  %-24s %-14s %-8s %.6f\n", i, e.parameterName(i).c_str(), e.parameterDisplay(i).c_str(),
                    e.parameterLabel(i).c_str(), e.getParameter(i));

    // The meter entries are read through getParameter like parameters, but only once hasMeters has
    // confirmed that the module has them; they are printed as they come, in dB or as a state.
    if (hasMeters(e))
        std::printf("meters:     compressor gain reduction %.2f dB, expander gain %.2f dB, gate state %.0f, "
                    "limiter %.0f (entries %d to %d)\n",
                    e.getParameter(velmoran::kCompReduction), e.getParameter(velmoran::kExpGain),
                    e.getParameter(velmoran::kGateState), e.getParameter(velmoran::kLimitActive),
                    velmoran::kCompReduction, velmoran::kLimitActive);

    std::printf("\nprograms: %d\n", e.numPrograms());
    // Remembered because the loop selects each program in turn to read its values; the selection
    // is put back afterwards.
    const int current = e.program();
    for (int p = 0; p < e.numPrograms(); ++p) {
        e.setProgram(p);
        // Asked anew for each program, since the delay depends on the stages that the program
        // switches on.
        if (const auto delay = stageDelay(e))
            std::printf("%5d  %-32s delay %d frames\n", p, e.programName().c_str(), *delay);
        else
            std::printf("%5d  %s\n", p, e.programName().c_str());
        std::string line = "       ";
        for (int i = 0; i < e.numParams(); ++i) {
            std::string label = e.parameterLabel(i);
            std::string item = e.parameterName(i) + "=" + e.parameterDisplay(i) + (label.empty() ? "" : " " + label);
            // Wraps the list at about 100 characters. The two spaces between items are not
            // counted: with 60 characters on the line, an item of 40 still fits and makes it 102
            // long, while one of 41 starts a new line.
            if (line.size() + item.size() > 100) {
                std::printf("%s\n", line.c_str());
                line = "       ";
            }
            // A line of 7 characters holds only the indent, so its first item gets no separator.
            line += (line.size() > 7 ? "  " : "") + item;
        }
        // The loop prints a line only when the next item does not fit, so the last line is still
        // waiting here.
        if (e.numParams() > 0)
            std::printf("%s\n", line.c_str());
    }
    if (e.numPrograms() > 0)
        e.setProgram(current);
    return 0;
}

// ---------------------------------------------------------------------------

namespace {

// Renders one file to one output. The audio goes to a pending path and takes the name OUT only at
// the commit, so an exception before that leaves OUT uncommitted. Faults found after the render
// are different: the file is kept for inspection, the report is written, and only then does the
// command fail.
int renderOne(const std::string& in, const std::string& out, const RenderArgs& args)
{
    const ProcessOptions& options = args.options;
    if (samePath(in, out))
        throw UsageError("OUT must not be IN");
    // The reader comes first because the effect is opened at the file's own sample rate.
    AudioReader reader(in);
    const AudioFormat format = reader.format();
    auto effect = openEffect(options.module, static_cast<float>(format.sampleRate), options.block);
    // Refuses an unsuitable input before the effect is configured or an output is begun.
    checkInput(format, *effect, in);
    configure(*effect, options);
    const OutputFormat target = outputFormatFor(format, out);
    Renderer renderer(*effect, format.channels, options.block);
    PendingOutput pending(out);
    AudioWriter writer(pending.path(), target.format, target.plainWavWhenSmall);
    if (!target.note.empty() && !options.quiet)
        std::fprintf(stderr, "note: %s\n", target.note.c_str());
    // Taken after configure, as the program and settings chosen there decide which stages are on
    // and so how long the delay is.
    const int delay = options.align ? alignmentDelay(*effect) : 0;
    if (options.align && !options.quiet)
        std::fprintf(stderr, "note: aligned: the first %d frames of the output left out, as many flushed at the end\n",
                     delay);
    RenderLoudness loudness(format.channels, format.sampleRate);
    std::int64_t read = 0;
    try {
        read = renderWithProgress(reader, renderer, &writer, !options.quiet, options.block, delay, &loudness);
    } catch (const Interrupted& e) {
        // Thrown again with the output's name added; the signal number is kept because the exit
        // status is built from it.
        throw Interrupted(e.signal(), std::string(e.what()) + "; " + out + " is not written");
    }
    // The writer has to be closed before the commit, so that the file is complete when it gets its
    // final name.
    writer.close();
    loudness.finish();
    pending.commit();
    renderer.printSummary(stdout);
    printLoudness(stdout, loudness.inputLoudness(), loudness.outputLoudness());
    FileMeasure measure = measureOf(in, out, format, renderer, loudness, args.target);
    // An empty string means no fault; the text serves both as the report's error and as the
    // message of the Failure below.
    const std::string faults = renderFaults(reader, read, renderer);
    measure.ok = faults.empty();
    measure.error = faults;
    if (measure.verdict)
        std::printf("%s\n", targetText(*args.target, *measure.verdict, measure.out).c_str());
    if (!args.report.empty())
        // As in a batch, the totals are over the files rendered without a fault.
        writeReport(args.report, {measure}, measure.ok ? totalsOf({&loudness}) : ReportTotals{}, args.target);
    if (!faults.empty())
        throw Failure(in + " -> " + out + ": " + faults + " (" + out + " is written, for inspection)");
    // Without a --check-target there is no verdict, and the result is 0.
    return measure.verdict && !measure.verdict->met() ? kTargetMissed : 0;
}

// A report written over an input or an output would destroy audio: an input
// is read by its content, whatever its name, so "take.json" may be a WAV.
void checkReportIsNoAudio(const std::string& report, const std::vector<std::string>& audio)
{
    for (const std::string& file : audio) {
        if (samePath(file, report) || writeTarget(file) == writeTarget(report)) {
            std::string message = "--report " + report + " would be written over ";
            message += file;
            throw UsageError(message + " (choose another FILE)");
        }
    }
}

// A report whose folder is missing could only fail once every file is
// rendered; the --out-dir a batch makes is there by then.
void checkReportFolder(const std::string& report, const std::optional<std::string>& outDir)
{
    // A bare name such as "report.json" has an empty parent, which stands for the current
    // directory and is accepted below.
    const fs::path folder = fs::path(writeTarget(report)).parent_path();
    std::error_code ec;
    // With the error_code overload, a folder that cannot be examined counts as missing instead of
    // throwing a filesystem error.
    if (folder.empty() || fs::is_directory(folder, ec))
        return;
    if (outDir) {
        fs::path made = writeTarget(*outDir);
        // A path that ends in a separator has no filename: "takes/" becomes "takes" here, which
        // then equals the parent of "takes/report.json". Only the output directory itself is let
        // through, so a missing "takes/sub" is still refused.
        if (!made.has_filename())
            made = made.parent_path();
        if (made == folder)
            return;
    }
    throw Failure("--report " + report + ": there is no folder " + fs::path(report).parent_path().string());
}

} // namespace

// Has two forms: IN and OUT without --out-dir, handled by renderOne, or any number of inputs with
// it, handled by renderBatch. In both, the report path is checked before rendering begins.
int runRender(const RenderArgs& args)
{
    const ProcessOptions& options = args.options;
    const std::vector<std::string>& files = args.files;
    const std::optional<std::string>& outDir = args.outDir;
    const std::optional<int>& jobs = args.jobs;
    if (!outDir) {
        if (jobs)
            throw UsageError("--jobs goes with --out-dir");
        if (files.size() != 2)
            throw UsageError("render takes IN and OUT, or IN... --out-dir DIR");
        if (!args.report.empty()) {
            checkReportIsNoAudio(args.report, files);
            checkReportFolder(args.report, std::nullopt);
        }
        // Lives until the function returns and so covers the whole render.
        StopSignals signals;
        return renderOne(files[0], files[1], args);
    }
    if (outDir->empty())
        throw UsageError("--out-dir needs a directory");
    if (!args.report.empty()) {
        // The report must miss the inputs and also the outputs, whose names are worked out here in
        // advance with the function that gives the batch's output paths.
        std::vector<std::string> audio = files;
        for (const std::string& in : files)
            audio.push_back(batchOutputPath(in, *outDir));
        checkReportIsNoAudio(args.report, audio);
        checkReportFolder(args.report, outDir);
    }
    StopSignals signals;
    // A job count of 0 stands for --jobs not given.
    const BatchReport report =
        renderBatch(files, *outDir, options, jobs.value_or(0), stdout, !options.quiet, args.target);
    // An interruption is dealt with before anything else, so no report is written for a partial
    // batch. With 10 files and 7 finished, the message says 3 of 10 are not written.
    if (report.interruptedBy != 0)
        throw Interrupted(report.interruptedBy, "interrupted by " + signalName(report.interruptedBy) + "; " +
                                                    std::to_string(report.files - report.finished) + " of " +
                                                    std::to_string(report.files) + " files not written");
    // Written before the failure below is thrown, so that the measures of a batch with failed
    // files are still saved.
    if (!args.report.empty())
        writeReport(args.report, report.measures, report.totals, args.target);
    // A failed render outweighs a missed target: its file has no output at all.
    if (report.failed > 0)
        throw Failure(failureSummary(report));
    return report.missedTarget > 0 ? kTargetMissed : 0;
}

// ---------------------------------------------------------------------------

int runPreset(const PresetArgs& args)
{
    if (args.words.empty())
        throw UsageError("preset needs 'save' or 'show' (see velmoran preset --help)");
    const std::string& action = args.words.front();
    const std::string& module = args.module;
    const std::optional<int>& program = args.program;
    const bool bank = args.bank;
    // The check above guarantees a first word, without which begin() + 1 would lie past the end.
    const std::vector<std::string> files(args.words.begin() + 1, args.words.end());
    if (files.size() != 1)
        throw UsageError("preset " + action + " takes one FILE");
    const std::string& file = files[0];

    // Reads the file alone; no module is opened, so a preset can be shown without its effect.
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
    // Equal values mean that both options were given or neither was: --bank with --program is true
    // == true, and no option at all is false == false.
    if (bank == program.has_value())
        throw UsageError("preset save needs either --program N or --bank");
    // The kind that the file name implies has to match what is saved, and this is settled before
    // the module is loaded.
    if (bank != (host::presetKindForPath(file) == host::Preset::Kind::Bank))
        throw UsageError(bank ? "a bank goes into a .fxb file" : "a program goes into a .fxp file");

    auto effect = openEffect(module, 48000.0f, 512);
    try {
        // The program can be dereferenced here, as the check above ensures it has a value whenever
        // bank is false.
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

int runDemo(const DemoArgs& args)
{
    if (args.dirs.size() > 1)
        throw UsageError("demo takes one OUTDIR");
    const std::string outDir = args.dirs.empty() ? std::string("velmoran-demo") : args.dirs.front();
    const std::string& module = args.module;
    const double seconds = args.seconds;
    const int block = args.block;
    constexpr int kRate = 48000;
    // Opened only to learn the channel count and the program names, and released before the
    // renders open instances of their own.
    std::unique_ptr<host::Effect> probe = openEffect(module, kRate, block);
    // A module without inputs is given 1 channel and one with 8 inputs is given 6, so the
    // divisions by channels below never divide by zero.
    const int channels = std::clamp(probe->numInputs(), 1, 6);
    // A module that lists no programs is still rendered once, under the name "default".
    const int programs = std::max(probe->numPrograms(), 1);
    std::vector<std::string> names = programNames(*probe);
    probe.reset();

    std::error_code ec;
    // A directory that already exists is not an error here.
    fs::create_directories(outDir, ec);
    if (ec)
        throw Failure("cannot create " + outDir + ": " + ec.message());
    const std::vector<float> input = makeProgramme(channels, kRate, seconds);
    const AudioFormat format = floatWav(channels, kRate);
    writeAudioFile((fs::path(outDir) / "input.wav").string(), format, input);
    // The samples of all channels are interleaved in one vector: 1536000 samples on 2 channels are
    // 768000 frames.
    const int frames = static_cast<int>(input.size() / static_cast<std::size_t>(channels));

    std::printf("%-3s %-24s %9s %9s %9s %9s %8s %8s\n", "#", "program", "out peak", "out RMS", "comp GR", "exp gain",
                "gate off", "limited");
    std::printf("%-3s %-24s %9s %9s %9s %9s %8s %8s\n", "", "", "dBFS", "dBFS", "dB", "dB", "s", "blocks");
    std::vector<float> output(input.size());
    for (int p = 0; p < programs; ++p) {
        // A new instance for each program, so that no tails or detector levels from one render
        // reach the next.
        auto effect = openEffect(module, kRate, block);
        if (effect->numPrograms() > 0)
            effect->setProgram(p);
        const std::string name = p < static_cast<int>(names.size()) ? names[static_cast<std::size_t>(p)] : "default";
        PlotOptions plot;
        plot.title = "program " + std::to_string(p) + ": " + name;
        // Both the renderer and the loudness meter get a pointer to this timeline, so it is
        // declared before them and outlives them.
        Timeline timeline(plotColumns(plot), channels, frames, kRate);
        Renderer renderer(*effect, channels, block, &timeline);
        RenderLoudness loudness(channels, kRate, &timeline);
        plot.loudness = true;
        renderer.process(input.data(), output.data(), frames);
        // The whole buffer goes through process directly and not through streamFile, so the
        // loudness meter has to be handed input and output here. It must be finished before
        // writePlot draws the result.
        loudness.input(input.data(), frames);
        loudness.output(output.data(), frames);
        loudness.finish();
        char stem[16];
        // File numbers start at 1 while the table and the plot title count from 0: program 0,
        // "Warm Vocal", goes into "01-warm-vocal.wav" and "01-warm-vocal.png".
        std::snprintf(stem, sizeof stem, "%02d-", p + 1);
        const std::string base = (fs::path(outDir) / (stem + fileStem(name))).string();
        writeAudioFile(base + ".wav", format, output);
        writePlot(base + ".png", renderer, kRate, plot);

        // The peak is the highest of any channel, while the RMS comes from the mean square
        // averaged over the channels.
        double peak = 0, power = 0;
        for (const ChannelStats& s : renderer.outputStats()) {
            peak = std::max(peak, s.peak);
            power += s.meanSquare();
        }
        power /= channels;
        // Amplitude takes the factor 20 and power the factor 10, so a peak of 0.5 and a mean
        // square of 0.25 both give about -6.02 dB. Silence is set to minus infinity explicitly.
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

int runPlot(const PlotArgs& args)
{
    const ProcessOptions& options = args.options;
    const std::vector<std::string>& files = args.files;
    PlotOptions plot;
    plot.width = args.width;
    plot.height = args.height;
    // This has to come before the first use of files[0].
    if (files.empty() || files.size() > 2)
        throw UsageError("plot takes IN and optionally OUT.png");
    // Without OUT the picture goes next to the input: "take.wav" gives "take.png". An input
    // already named .png would yield its own path, which the next check refuses.
    const std::string out = files.size() == 2 ? files[1] : fs::path(files[0]).replace_extension(".png").string();
    if (samePath(files[0], out))
        throw UsageError("OUT must not be IN");
    AudioReader reader(files[0]);
    AudioFormat format = reader.format();
    auto effect = openEffect(options.module, static_cast<float>(format.sampleRate), options.block);
    checkInput(format, *effect, files[0]);
    configure(*effect, options);
    // The number of columns follows from the plot options, so the width must be set before this.
    Timeline timeline(plotColumns(plot), format.channels, format.frames, format.sampleRate);
    Renderer renderer(*effect, format.channels, options.block, &timeline);
    RenderLoudness loudness(format.channels, format.sampleRate, &timeline);
    plot.loudness = true;
    StopSignals signals;
    // The null writer means that no audio is written; the render only fills the timeline and the
    // meters.
    const std::int64_t read =
        renderWithProgress(reader, renderer, nullptr, !options.quiet, options.block, 0, &loudness);
    // Closes the loudness measurement before the plot is drawn from it.
    loudness.finish();
    // Faults are only a note here, unlike in a render: the plot is still drawn from what was
    // processed, and the command returns 0.
    if (const std::string faults = renderFaults(reader, read, renderer); !faults.empty() && !options.quiet)
        std::fprintf(stderr, "note: %s: %s\n", files[0].c_str(), faults.c_str());
    plot.title = fs::path(files[0]).filename().string() + " through " + effect->effectName();
    writePlot(out, renderer, format.sampleRate, plot);
    if (!options.quiet)
        std::printf("wrote %s\n", out.c_str());
    return 0;
}

} // namespace tool
