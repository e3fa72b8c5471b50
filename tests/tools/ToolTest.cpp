// The `velmoran` tool as a user runs it: exit codes and messages, refusals
// that name what is wrong and write nothing, renders that equal plain
// processing in the host, output containers by extension, many files at
// once, parameters by name, presets, plots, the progress bar, the demo and
// the bench.
#include "tests/host/HostTestSupport.h"
#include "tests/tools/UiLayout.h"
#include "tools/velmoran/AudioFile.h"
#include "tools/velmoran/Options.h"
#include "tools/velmoran/OwnModule.h"
#include "tools/velmoran/Plot.h"
#include "tools/velmoran/PngFile.h"
#include "tools/velmoran/Programme.h"

#include <cairo.h>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <optional>
#include <pty.h>
#include <set>
#include <sndfile.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unordered_set>

using namespace hosttest;
namespace fs = std::filesystem;

namespace {

struct Result
{
    int code = -1;
    std::string out;
    std::string err;
    int signal = 0;         // the signal that ended the tool, if one did
    long maxResidentKb = 0; // the tool's peak memory
};

// Reads the whole file as raw bytes; binary mode matters because preset files go through here as
// well as text. A file that cannot be opened yields an empty string rather than an error, so a
// wrong path shows up in the checks on the text.
std::string slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Builds the null-terminated pointer array execv wants, with the tool's path in front of the
// arguments. The pointers lead into the strings of args, so args must outlive the result and stay
// unchanged until the child has started.
std::vector<char*> argv(const std::vector<std::string>& args)
{
    // Static because the first pointer of every returned array leads into this string after the
    // function has returned.
    static std::string tool = VELMORAN_TOOL;
    std::vector<char*> v{tool.data()};
    // execv takes pointers to non-const characters though it does not write through them, hence
    // the cast.
    for (const auto& a : args)
        v.push_back(const_cast<char*>(a.c_str()));
    // execv finds the end of the arguments by this null pointer; there is no count.
    v.push_back(nullptr);
    return v;
}

// Starts the tool with stdout and stderr into files in dir (neither is a
// terminal); inChild, when given, runs in the child just before the tool.
pid_t start(const std::vector<std::string>& args, const fs::path& dir, void (*inChild)() = nullptr)
{
    const fs::path out = dir / "stdout.txt", err = dir / "stderr.txt";
    std::vector<char*> v = argv(args);
    pid_t pid = fork();
    if (pid == 0) {
        int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(o, 1);
        dup2(e, 2);
        if (inChild)
            inChild();
        execv(v[0], v.data());
        _exit(127);
    }
    return pid;
}

// Waits for a tool started in dir and answers what it did.
Result finish(pid_t pid, const fs::path& dir)
{
    int status = 0;
    struct rusage usage = {};
    wait4(pid, &status, 0, &usage);
    Result r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(dir / "stdout.txt"), slurp(dir / "stderr.txt")};
    r.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    r.maxResidentKb = usage.ru_maxrss;
    return r;
}

Result run(const std::vector<std::string>& args, const fs::path& dir, void (*inChild)() = nullptr)
{
    return finish(start(args, dir, inChild), dir);
}

// Sets the largest file the tool may write to 64 KiB; writing beyond it fails.
void limitFilesTo64k()
{
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {64 * 1024, 64 * 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
}

// Too small even for a WAV header.
void limitFilesTo16Bytes()
{
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {16, 16};
    setrlimit(RLIMIT_FSIZE, &limit);
}

// Runs the tool on a pseudo-terminal and answers everything it printed there;
// nothing when the machine has no pseudo-terminals.
std::optional<std::string> runOnTerminal(const std::vector<std::string>& args)
{
    std::vector<char*> v = argv(args);
    int master = -1;
    // The child gets the new terminal as stdin, stdout and stderr, so the parent reads both output
    // streams as one text, in the order in which they were printed.
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0)
        return std::nullopt;
    if (pid == 0) {
        execv(v[0], v.data());
        _exit(127);
    }
    std::string seen;
    char buffer[4096];
    // Reads until the terminal closes, and only then waits for the child. The other way round
    // could hang: a terminal buffers a limited amount, and a child blocked on a full one would
    // never exit.
    for (;;) {
        ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0)
            break; // EIO once the child has closed the terminal
        seen.append(buffer, static_cast<std::size_t>(n));
    }
    close(master);
    int status = 0;
    // Collects the ended child so that it does not remain as a zombie. Its exit status is dropped,
    // so callers have to tell from the printed text whether the run succeeded.
    waitpid(pid, &status, 0);
    return seen;
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Writes planar material as a float WAV and answers its path.
std::string writeWav(const fs::path& path, const std::vector<std::vector<float>>& planar, int rate = 48000)
{
    const int channels = static_cast<int>(planar.size());
    // Audio files hold the samples frame by frame, so the outer loop goes over frames and the
    // inner one over channels. The first channel sets the frame count: planar must not be empty,
    // and no channel may be shorter than the first.
    std::vector<float> interleaved;
    for (std::size_t i = 0; i < planar[0].size(); ++i)
        for (int c = 0; c < channels; ++c)
            interleaved.push_back(planar[c][i]);
    tool::writeAudioFile(path.string(), tool::floatWav(channels, rate), interleaved);
    return path.string();
}

// Undoes the interleaving: sample i belongs to channel i modulo the channel count. With 2
// channels, samples 0, 2, 4 go to channel 0 and 1, 3, 5 to channel 1, each in its order of time.
std::vector<std::vector<float>> readPlanar(const fs::path& path)
{
    tool::AudioFormat format;
    auto interleaved = tool::readAudioFile(path.string(), &format);
    std::vector<std::vector<float>> planar(format.channels);
    for (std::size_t i = 0; i < interleaved.size(); ++i)
        planar[i % format.channels].push_back(interleaved[i]);
    return planar;
}

std::vector<std::vector<float>> constant(int channels, int frames, float value)
{
    return std::vector<std::vector<float>>(channels, std::vector<float>(frames, value));
}

// Runs each command line as a process of its own and checks code, stream and message. In the table
// 2 stands for a command line that makes no sense and 1 for a file or module that cannot be used.
// A program number out of range gives 2 with render and snapshot but 1 with preset save.
TEST(Tool, ExitCodesAndMessages)
{
    const auto dir = scratchDir();
    const std::string in = writeWav(dir / "in.wav", burst(2, 4800, 48000));
    // Eight channels are more than the probe takes; the rows using this file expect the message to
    // name its limit of 2.
    const std::string eight = writeWav(dir / "eight.wav", burst(8, 480, 48000));
    const std::string text = (dir / "text.wav").string();
    // The temporary stream is closed at the end of this statement, so the text is on disk before a
    // child opens it. The same file serves as broken audio, as a broken module and as a broken
    // preset.
    std::ofstream(text) << "not audio";
    const std::string out = (dir / "out.wav").string();
    const std::string png = (dir / "out.png").string();
    const std::string probe = PROBE_MODULE;
    struct Case
    {
        // Without the program name, which argv() puts in front. An empty list is thus a call of
        // the tool with no arguments at all.
        std::vector<std::string> args;
        int code;
        const char* message; // on stderr for failures, on stdout for help
    };
    // Some rows turn on how paths meet. IN given again as OUT, or an --out-dir that is IN's own
    // directory, would destroy the source. The inputs in.wav and sub/in.wav share a file name, so
    // both would become many/in.wav; sub/in.wav does not even exist, so the clash has to be
    // reported ahead of a missing file.
    const Case cases[] = {
        {{}, 2, "no command"},
        {{"bogus"}, 2, "unknown command"},
        {{"--help"}, 0, "usage: velmoran COMMAND"},
        {{"info", "--help"}, 0, "usage: velmoran info"},
        {{"render", "--help"}, 0, "usage: velmoran render"},
        {{"plot", "--help"}, 0, "usage: velmoran plot"},
        {{"preset", "--help"}, 0, "usage: velmoran preset"},
        {{"preset", "save", "--help"}, 0, "usage: velmoran preset"},
        {{"demo", "--help"}, 0, "usage: velmoran demo"},
        {{"bench", "--help"}, 0, "usage: velmoran bench"},
        {{"info", "/nonexistent/x.so"}, 1, "no such file"},
        {{"info", text}, 1, "not a loadable module"},
        {{"info", NO_ENTRY_MODULE}, 1, "no VST 2.4 entry point"},
        {{"info", PROBE_NULL_MODULE}, 1, "created no effect"},
        {{"info", probe, probe}, 2, "one MODULE"},
        {{"render", (dir / "missing.wav").string(), out, "--module", probe}, 1, "cannot read audio file"},
        {{"render", text, out, "--module", probe}, 1, "cannot read audio file"},
        {{"render", eight, out, "--module", probe}, 1, "at most 2"},
        {{"render", in}, 2, "IN and OUT"},
        {{"render", in, in, "--module", probe}, 2, "must not be IN"},
        {{"render", in, (dir / "out.xyz").string(), "--module", probe}, 2, "extension '.xyz'"},
        {{"render", in, "--out-dir", (dir / "many").string(), "--jobs", "0"}, 2, "--jobs"},
        {{"render", in, out, "--module", probe, "--jobs", "2"}, 2, "--jobs goes with --out-dir"},
        {{"render", "--out-dir", (dir / "many").string(), "--module", probe}, 2, "at least one IN"},
        {{"render", in, (dir / "sub/in.wav").string(), "--out-dir", (dir / "many").string(), "--module", probe},
         2,
         "would both be written to"},
        {{"render", in, "--out-dir", dir.string(), "--module", probe}, 2, "would be written over"},
        {{"render", in, out, "--block", "0"}, 2, "--block"},
        {{"render", in, out, "--block"}, 2, "needs a value"},
        {{"render", in, out, "--frobnicate"}, 2, "unknown option"},
        {{"render", in, (dir / "no/such/dir/out.wav").string(), "--module", probe}, 1, "cannot write"},
        {{"render", in, out, "--module", probe, "--set", "Nope=1"}, 2, "unknown parameter 'Nope'"},
        {{"render", in, out, "--module", probe, "--set", "Gain=loud"}, 2, "does not read"},
        {{"render", in, out, "--module", probe, "--set", "Gain=3 ms"}, 2, "does not read"},
        {{"render", in, out, "--module", probe, "--set", "Gain"}, 2, "NAME=VALUE"},
        {{"render", in, out, "--module", probe, "--program", "7"}, 2, "no program 7"},
        {{"render", in, out, "--module", probe, "--program", "loud"}, 2, "no program named"},
        {{"preset", "save", (dir / "x.fxp").string(), "--module", probe}, 2, "--program N or --bank"},
        {{"preset", "save", "--bank", (dir / "x.fxp").string(), "--module", probe}, 2, ".fxb"},
        {{"preset", "save", "--program", "5", (dir / "x.fxp").string(), "--module", probe}, 1, "no program 5"},
        {{"preset", "show", text}, 1, "not a VST preset"},
        {{"bench"}, 2, "needs a MODULE"},
        {{"bench", probe, "--material", "pink"}, 2, "unknown material 'pink'"},
        {{"bench", probe, "--channels", "2", "--arrangement", "1"}, 2, "room for fewer than the 2"},
        {{"bench", probe, "--arrangement", "0"}, 2, "--arrangement"},
        {{"snapshot", "--help"}, 0, "usage: velmoran snapshot"},
        {{"gui", "--help"}, 0, "usage: velmoran gui"},
        {{"snapshot"}, 2, "one OUT.png"},
        {{"snapshot", png, png}, 2, "one OUT.png"},
        {{"snapshot", png, "--at", "1"}, 2, "--at needs --input"},
        {{"snapshot", png, "--input", in, "--at", "soon"}, 2, "--at"},
        {{"snapshot", png, "--input", in, "--at", "-1"}, 2, "--at"},
        {{"snapshot", png, "--input"}, 2, "needs a value"},
        {{"snapshot", png, "--frobnicate"}, 2, "unknown option"},
        {{"snapshot", png, "--module", PROBE_EDITOR_MODULE, "--set", "Nope=1"}, 2, "unknown parameter 'Nope'"},
        {{"snapshot", png, "--module", PROBE_EDITOR_MODULE, "--program", "9"}, 2, "no program 9"},
        {{"snapshot", png, "--module", probe}, 1, "the module has no editor"},
        {{"snapshot", png, "--module", PROBE_METERS_MODULE}, 1, "the module has no editor"},
        {{"snapshot", png, "--module", PROBE_EDITOR_MODULE, "--input", text}, 1, "cannot read audio file"},
        {{"snapshot", png, "--module", PROBE_EDITOR_MODULE, "--input", eight}, 1, "at most 2"},
        {{"snapshot", (dir / "no/such/dir/x.png").string(), "--module", PROBE_EDITOR_MODULE}, 1, "cannot write"},
        {{"snapshot", png, "--scale", "3"}, 2, "--scale must be 1, 1.5 or 2"},
        {{"snapshot", png, "--scale", "1.25"}, 2, "--scale must be 1, 1.5 or 2"},
        {{"snapshot", png, "--scale", "two"}, 2, "--scale must be 1, 1.5 or 2"},
        {{"snapshot", png, "--module", PROBE_EDITOR_MODULE, "--scale", "2"}, 1, "does not take the scale 2"},
        {{"gui", "--scale", "0"}, 2, "--scale must be 1, 1.5 or 2"},
        {{"gui", PROBE_EDITOR_MODULE, "--scale", "1.5"}, 1, "does not take the scale 1.5"},
        {{"gui", probe, probe}, 2, "one MODULE"},
        {{"gui", "--seconds", "later"}, 2, "--seconds"},
        {{"gui", "--frobnicate"}, 2, "unknown option"},
        {{"gui", probe}, 1, "the module has no editor"},
        {{"gui", PROBE_EDITOR_MODULE, "--log", (dir / "no/such/dir/log").string()}, 1, "cannot append"},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const auto& a : c.args)
            line += a + " ";
        // Puts the whole command line into each failure below, since the rows share the same few
        // checks.
        SCOPED_TRACE(line);
        const Result r = run(c.args, dir);
        EXPECT_EQ(r.code, c.code) << r.err;
        // Help that was asked for is a result and belongs on stdout; every other row is a refusal
        // and must speak on stderr.
        if (c.code == 0) {
            EXPECT_TRUE(contains(r.out, c.message)) << r.out;
        } else {
            EXPECT_TRUE(contains(r.err, c.message)) << r.err;
            // One clear message: a single line, named after the tool.
            EXPECT_EQ(r.err.rfind("velmoran: ", 0), 0u) << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        }
    }
}

// Writes planar material in any format libsndfile writes and answers its path.
std::string writeAs(const fs::path& path, const std::vector<std::vector<float>>& planar, int format, int rate = 48000)
{
    // Channel count and rate come from the material and the argument, container and sample type
    // from format. The combination has to be one libsndfile can write, for example FLAC with
    // integer samples.
    tool::AudioFormat f;
    f.channels = static_cast<int>(planar.size());
    f.sampleRate = rate;
    f.format = format;
    std::vector<float> interleaved;
    for (std::size_t i = 0; i < planar[0].size(); ++i)
        for (const auto& channel : planar)
            interleaved.push_back(channel[i]);
    tool::writeAudioFile(path.string(), f, interleaved);
    return path.string();
}

std::string joined(const std::vector<std::string>& args)
{
    std::string line;
    for (const auto& a : args)
        line += a + " ";
    return line;
}

// Input the module cannot take and settings it would quietly change are
// refused before anything is processed: the message names what is wrong
// (both channel counts, the range and unit, the rate and the accepted ones)
// and no output appears.
TEST(Tool, RefusalsNameWhatIsWrongAndWriteNothing)
{
    const auto dir = scratchDir();
    const std::string own = ownModule();
    const std::string probe = PROBE_MODULE, meters = PROBE_METERS_MODULE;
    // Eight channels in WAVE_FORMAT_EXTENSIBLE, as multichannel recorders write them.
    const std::string eight = writeAs(dir / "eight.wav", burst(8, 4800, 48000), SF_FORMAT_WAVEX | SF_FORMAT_FLOAT);
    const std::string stereo = writeWav(dir / "stereo.wav", burst(2, 4800, 48000));
    const std::string slow = writeWav(dir / "slow.wav", burst(2, 500, 500), 500);
    const std::string fast = writeWav(dir / "fast.wav", burst(2, 19200, 192000), 192000);
    const std::string out = (dir / "out.wav").string(), many = (dir / "many").string();
    struct Case
    {
        std::string module; // skipped when empty (our module absent)
        std::vector<std::string> args;
        int code;
        std::vector<std::string> message;
    };
    const Case cases[] = {
        {own, {eight, out}, 1, {"eight.wav has 8 channels", "at most 6"}},
        {meters, {eight, out}, 1, {"8 channels", "at most 6"}},
        {probe, {eight, out}, 1, {"8 channels", "at most 2"}},
        {own, {stereo, out, "--set", "CThresh=-200"}, 2, {"CThresh", "from -60.00 to 0.00 dB", "'-200'"}},
        {own, {stereo, out, "--set", "CThresh=0.1"}, 2, {"from -60.00 to 0.00 dB", "'0.1'"}},
        {own, {stereo, out, "--set", "CRatio=40"}, 2, {"CRatio", "from 1.00 to 15.00,", "'40'"}},
        {own, {stereo, out, "--set", "CAttack=0.01 ms"}, 2, {"CAttack", "from 0.10 to 10.00 ms"}},
        {own, {stereo, out, "--set", "COn=5"}, 2, {"COn/Off", "switch", "'5'"}},
        {probe, {stereo, out, "--set", "Gain=13"}, 2, {"Gain", "from -24.00 to 12.00 dB", "'13'"}},
        {probe, {stereo, out, "--set", "Mute=-1"}, 2, {"Mute/Off", "switch"}},
        // A switch takes on/off or 1/0, nothing in between and no negative zero.
        {own, {stereo, out, "--set", "COn=-0"}, 2, {"COn/Off", "switch", "'-0'"}},
        {own, {stereo, out, "--set", "AGOn=0.5"}, 2, {"AGOn/Off", "switch", "'0.5'"}},
        {probe, {stereo, out, "--set", "Mute=0.5"}, 2, {"Mute/Off", "switch", "'0.5'"}},
        {probe, {stereo, out, "--set", "Mute=-0.0"}, 2, {"Mute/Off", "switch"}},
        {own, {slow, out}, 1, {"slow.wav", "500 Hz", "1000 to 768000 Hz"}},
        {meters, {slow, out}, 1, {"500 Hz", "8000 to 96000 Hz"}},
        {meters, {fast, out}, 1, {"192000 Hz", "8000 to 96000 Hz"}},
        // The many-files form checks its settings before it makes DIR.
        {own, {stereo, "--out-dir", many, "--set", "CThresh=-200"}, 2, {"from -60.00 to 0.00 dB"}},
        {probe, {stereo, "--out-dir", many, "--set", "Gain=99"}, 2, {"from -24.00 to 12.00 dB"}},
    };
    for (const auto& c : cases) {
        if (c.module.empty())
            continue;
        std::vector<std::string> args = {"render"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.insert(args.end(), {"--module", c.module});
        SCOPED_TRACE(joined(args));
        const Result r = run(args, dir);
        EXPECT_EQ(r.code, c.code) << r.err;
        for (const auto& part : c.message)
            EXPECT_TRUE(contains(r.err, part)) << part << " in " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_FALSE(fs::exists(out));
        EXPECT_FALSE(fs::exists(many));
    }
    // Rates the module takes, and modules that do not tell theirs, render.
    for (const auto& [module, file] : {std::pair{own, fast}, std::pair{meters, stereo}, std::pair{probe, slow}}) {
        if (module.empty())
            continue;
        SCOPED_TRACE(module);
        SCOPED_TRACE(file);
        const Result r = run({"render", file, out, "--module", module}, dir);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_TRUE(fs::exists(out));
        fs::remove(out);
    }
}

// Our module's rates end at 1000 and 768000 Hz: files at exactly those rates
// render and are processed, a hertz beyond is refused and writes nothing.
TEST(Tool, SampleRatesAtTheModulesLimitsRenderAndAHertzBeyondIsRefused)
{
    const std::string own = ownModule();
    if (own.empty())
        GTEST_SKIP() << "Velmoran6.so did not load";
    const auto dir = scratchDir();
    const fs::path out = dir / "out.wav";
    for (int rate : {1000, 768000}) {
        SCOPED_TRACE(rate);
        const auto material = burst(2, rate / 50 + 300, rate);
        const std::string in = writeWav(dir / "in.wav", material, rate);
        const Result r = run({"render", in, out.string(), "--module", own}, dir);
        ASSERT_EQ(r.code, 0) << r.err;
        tool::AudioFormat format;
        tool::readAudioFile(out.string(), &format);
        EXPECT_EQ(format.sampleRate, rate);
        const auto rendered = readPlanar(out);
        ASSERT_EQ(rendered.size(), material.size());
        ASSERT_EQ(rendered[0].size(), material[0].size());
        // The factory program compresses and adds gain: the module worked.
        float peak = 0.0f;
        for (float x : rendered[0])
            peak = std::max(peak, std::fabs(x));
        EXPECT_GT(peak, 0.1f);
        EXPECT_NE(rendered, material);
        fs::remove(out);
    }
    for (int rate : {999, 768001}) {
        SCOPED_TRACE(rate);
        const std::string in = writeWav(dir / "in.wav", burst(2, 2000, rate), rate);
        const Result r = run({"render", in, out.string(), "--module", own}, dir);
        EXPECT_EQ(r.code, 1) << r.err;
        EXPECT_EQ(r.err, "velmoran: " + in + " is sampled at " + std::to_string(rate) +
                             " Hz; the module takes 1000 to 768000 Hz\n");
        EXPECT_FALSE(fs::exists(out));
    }
}

// OUT's extension picks the container; IN's sample format is kept where the
// container holds it, else the nearest is taken and a note says so.
TEST(Tool, OutputContainerFollowsTheExtension)
{
    const auto dir = scratchDir();
    // Keeps the container and the sample type of a libsndfile format and drops the byte-order
    // bits, which the cases say nothing about.
    constexpr int kMask = SF_FORMAT_TYPEMASK | SF_FORMAT_SUBMASK;
    constexpr float kExact = 1e-6f;         // the probe's unity gain, computed in dB
    constexpr float k24 = 2.0f / (1 << 23); // a 24-bit step, scaled in and out
    struct Case
    {
        int in;
        int expected;
        const char* out;
        const char* note; // on stderr; nullptr: no note
        float resolution; // largest difference from the input expected
        int channels = 2;
        // Adds --quiet to the command. The render must still pick the same format, but the note
        // about it has to stay away, so such a row has a null note.
        bool quiet = false;
    };
    // Besides the plain conversions the rows cover a name without extension, which stays WAV like
    // its input, and one in capitals. Unsigned 8-bit samples become signed ones in FLAC and are
    // noted, though no resolution is lost. The six-channel row must keep the extensible WAV header
    // and not fall back to the plain one.
    const Case cases[] = {
        {SF_FORMAT_WAV | SF_FORMAT_FLOAT, SF_FORMAT_WAV | SF_FORMAT_FLOAT, "out.wav", nullptr, kExact},
        {SF_FORMAT_WAV | SF_FORMAT_FLOAT, SF_FORMAT_WAV | SF_FORMAT_FLOAT, "out", nullptr, kExact},
        {SF_FORMAT_WAV | SF_FORMAT_FLOAT, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, "out.flac",
         "FLAC holds no 32 bit float samples", k24},
        {SF_FORMAT_WAV | SF_FORMAT_FLOAT, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, "out.flac", nullptr, k24, 2, true},
        {SF_FORMAT_WAV | SF_FORMAT_DOUBLE, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, "out.flac", "64 bit float", k24},
        {SF_FORMAT_WAV | SF_FORMAT_FLOAT, SF_FORMAT_AIFF | SF_FORMAT_FLOAT, "out.aiff", nullptr, kExact},
        {SF_FORMAT_WAV | SF_FORMAT_FLOAT, SF_FORMAT_AIFF | SF_FORMAT_FLOAT, "OUT.AIF", nullptr, kExact},
        {SF_FORMAT_WAV | SF_FORMAT_FLOAT, SF_FORMAT_W64 | SF_FORMAT_FLOAT, "out.w64", nullptr, kExact},
        {SF_FORMAT_WAV | SF_FORMAT_PCM_16, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, "out.flac", nullptr, kExact},
        {SF_FORMAT_WAV | SF_FORMAT_PCM_U8, SF_FORMAT_FLAC | SF_FORMAT_PCM_S8, "out.flac", "Signed 8 bit PCM", kExact},
        {SF_FORMAT_FLAC | SF_FORMAT_PCM_16, SF_FORMAT_WAV | SF_FORMAT_PCM_16, "out.wav", nullptr, kExact},
        {SF_FORMAT_AIFF | SF_FORMAT_PCM_24, SF_FORMAT_WAV | SF_FORMAT_PCM_24, "out.wav", nullptr, kExact},
        {SF_FORMAT_WAVEX | SF_FORMAT_FLOAT, SF_FORMAT_WAVEX | SF_FORMAT_FLOAT, "out.wav", nullptr, kExact, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.in) + " -> " + c.out);
        const fs::path in = dir / "in", out = dir / c.out;
        // Names the input after its own container. Plain and extensible WAV both end up as .wav,
        // since only FLAC and AIFF are told apart here.
        const char* extension = (c.in & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC   ? ".flac"
                                : (c.in & SF_FORMAT_TYPEMASK) == SF_FORMAT_AIFF ? ".aiff"
                                                                                : ".wav";
        const std::string input =
            writeAs(fs::path(in).replace_extension(extension), burst(c.channels, 4800, 48000), c.in);
        tool::AudioFormat written;
        // The comparison starts from what the input file really holds. Measured against the
        // generated burst, a 16-bit input would add its own rounding to the difference and exceed
        // the tolerance without any fault in the render.
        const auto material = tool::readAudioFile(input, &written); // as IN's format holds it
        // The six-channel row needs the meters probe, because the plain probe takes at most two
        // channels.
        std::vector<std::string> args = {"render", input, out.string(), "--module",
                                         c.channels == 6 ? PROBE_METERS_MODULE : PROBE_MODULE};
        if (c.quiet)
            args.push_back("--quiet");
        const Result r = run(args, dir);
        ASSERT_EQ(r.code, 0) << r.err;
        // Checks both directions: a note that is missing fails, and so does one printed where the
        // format was kept.
        EXPECT_EQ(contains(r.err, "note: "), c.note != nullptr) << r.err;
        if (c.note) {
            EXPECT_TRUE(contains(r.err, c.note)) << r.err;
        }
        tool::AudioFormat format;
        const auto rendered = tool::readAudioFile(out.string(), &format);
        EXPECT_EQ(format.format & kMask, c.expected);
        EXPECT_EQ(format.channels, c.channels);
        EXPECT_EQ(format.sampleRate, 48000);
        // Stops here on a difference in length, since the loop below reads both vectors with the
        // same index.
        ASSERT_EQ(rendered.size(), material.size());
        float worst = 0;
        for (std::size_t i = 0; i < material.size(); ++i)
            worst = std::max(worst, std::fabs(rendered[i] - material[i]));
        EXPECT_LE(worst, c.resolution);
        // Several rows write the same name, such as out.flac. Without the removal a render that
        // wrote nothing could be judged by the file of an earlier row.
        fs::remove(out);
    }
}

// Many files with the same settings: each output equals the render of that
// file alone, whichever worker took it and whatever it rendered before; a
// file that fails is named and the others still render.
TEST(Tool, ManyFilesRenderAsEachAloneAndFailuresAreNamed)
{
    const auto dir = scratchDir();
    const std::string own = ownModule();
    const fs::path inputs = dir / "inputs";
    fs::create_directories(inputs);
    // The files differ in length, channel count, rate and container, so a worker that goes from
    // one to the next has to set itself up anew. The unreadable one stands in the middle, at index
    // 2, so that files on both sides of it have to render.
    std::vector<std::string> files = {
        writeWav(inputs / "a.wav", burst(2, 48000 + 17, 48000)),
        writeWav(inputs / "b.wav", burst(6, 30000, 44100), 44100),
        (inputs / "broken.wav").string(),
        writeAs(inputs / "c.flac", burst(2, 9000, 48000), SF_FORMAT_FLAC | SF_FORMAT_PCM_24),
        writeWav(inputs / "d.wav", constant(2, 20000, 0.7f)),
    };
    std::ofstream(files[2]) << "not audio";
    // Each module gets a setting of its own, so the many-files form is also compared on whether
    // every worker applied it.
    for (const auto& [module, set] : {std::pair{std::string(PROBE_METERS_MODULE), std::string("Gain=-6")},
                                      std::pair{own, std::string("CThresh=-30")}}) {
        if (module.empty())
            continue;
        std::vector<std::vector<std::vector<float>>> alone;
        for (const std::string& f : files) {
            if (f == files[2]) {
                // An empty entry for the broken file keeps alone[i] in step with files[i].
                alone.emplace_back();
                continue;
            }
            const fs::path single = dir / ("single-" + fs::path(f).filename().string());
            ASSERT_EQ(run({"render", f, single.string(), "--module", module, "--set", set}, dir).code, 0);
            alone.push_back(readPlanar(single));
        }
        // With one job the files follow one another, so anything left over from the previous file
        // would show in the next. With three they are rendered side by side, and the lines must
        // still come in the order given.
        for (const char* jobs : {"1", "3"}) {
            SCOPED_TRACE(module + " --jobs " + jobs);
            // The name holds the job count but not the module, so the second module renders into
            // the directories the first one filled. The comparison of samples below, not the mere
            // presence of a file, shows that they were written again.
            const fs::path outDir = dir / ("out-" + std::string(jobs));
            std::vector<std::string> args = {"render"};
            args.insert(args.end(), files.begin(), files.end());
            args.insert(args.end(), {"--out-dir", outDir.string(), "--jobs", jobs, "--module", module, "--set", set});
            const Result r = run(args, dir);
            // One failure among five is enough for exit code 1, although the other four outputs
            // are complete and counted in the closing line.
            EXPECT_EQ(r.code, 1) << r.err;
            EXPECT_TRUE(contains(r.err, "velmoran: 1 of 5 files failed (" + files[2] + ")")) << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
            // One line per file in the order given, then the closing line.
            std::istringstream lines(r.out);
            std::string line;
            for (std::size_t i = 0; i < files.size(); ++i) {
                ASSERT_TRUE(std::getline(lines, line)) << r.out;
                const bool bad = i == 2;
                // rfind with position 0 looks at the very start of the text only, so it answers 0
                // exactly when the line begins with the word.
                EXPECT_EQ(line.rfind(bad ? "FAILED" : "ok", 0), 0u) << line;
                EXPECT_TRUE(contains(line, files[i])) << line;
                if (bad)
                    EXPECT_TRUE(contains(line, "cannot read audio file")) << line;
                else
                    EXPECT_TRUE(contains(line, "out peak")) << line;
            }
            ASSERT_TRUE(std::getline(lines, line)) << r.out;
            EXPECT_EQ(line.rfind("rendered 4 of 5 files", 0), 0u) << line;
            EXPECT_FALSE(fs::exists(outDir / "broken.wav"));
            for (std::size_t i = 0; i < files.size(); ++i) {
                if (i == 2)
                    continue;
                const fs::path output = outDir / fs::path(files[i]).filename();
                ASSERT_TRUE(fs::exists(output)) << output;
                // Compares sample for sample without a tolerance: sharing the work between jobs
                // must not change a single value.
                EXPECT_EQ(readPlanar(output), alone[i]) << output;
            }
        }
    }
    // Without a failure the exit code is 0.
    const Result clean =
        run({"render", files[0], files[4], "--out-dir", (dir / "clean").string(), "--module", PROBE_MODULE, "--quiet"},
            dir);
    EXPECT_EQ(clean.code, 0) << clean.err;
    EXPECT_TRUE(clean.err.empty()) << clean.err;
}

// A render that fails after it began writing (here: a file-size limit far
// below the output, as a full disk would) exits 1 with a message and leaves
// nothing behind: neither the output nor a temporary beside it, in the
// single form and with --out-dir.
TEST(Tool, ARenderThatFailsWhileWritingLeavesNoFileBehind)
{
    const auto dir = scratchDir();
    const fs::path inputs = dir / "inputs";
    fs::create_directories(inputs);
    // About 1.5 MB of float WAV each; the limit lets 64 KiB be written.
    const std::string a = writeWav(inputs / "a.wav", burst(2, 200000, 48000));
    const std::string b = writeWav(inputs / "b.wav", burst(2, 150000, 48000));
    auto entries = [](const fs::path& folder) {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder))
            names.push_back(e.path().filename().string());
        return names;
    };
    {
        SCOPED_TRACE("single");
        const fs::path target = dir / "single";
        fs::create_directories(target);
        const fs::path out = target / "out.wav";
        const Result r = run({"render", a, out.string(), "--module", PROBE_MODULE}, dir, limitFilesTo64k);
        EXPECT_EQ(r.code, 1) << r.err;
        EXPECT_EQ(r.err.rfind("velmoran: ", 0), 0u) << r.err;
        EXPECT_TRUE(contains(r.err, "cannot write")) << r.err;
        EXPECT_TRUE(contains(r.err, "out.wav")) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(entries(target), std::vector<std::string>{});
    }
    for (const char* jobs : {"1", "2"}) {
        SCOPED_TRACE(std::string("--out-dir, --jobs ") + jobs);
        const fs::path outDir = dir / ("many-" + std::string(jobs));
        const Result r = run({"render", a, b, "--out-dir", outDir.string(), "--jobs", jobs, "--module", PROBE_MODULE},
                             dir, limitFilesTo64k);
        EXPECT_EQ(r.code, 1) << r.err;
        EXPECT_TRUE(contains(r.err, "velmoran: 2 of 2 files failed")) << r.err;
        EXPECT_TRUE(contains(r.out, "FAILED")) << r.out;
        EXPECT_TRUE(contains(r.out, "cannot write")) << r.out;
        if (fs::exists(outDir)) {
            EXPECT_EQ(entries(outDir), std::vector<std::string>{});
        }
    }
    // Without the limit the same renders succeed: the limit made them fail.
    EXPECT_EQ(run({"render", a, (dir / "single" / "out.wav").string(), "--module", PROBE_MODULE}, dir).code, 0);
}

// A picture that cannot be written whole (here under a file-size limit of
// 16 bytes) fails and leaves the picture it was to replace as it was,
// with nothing else beside it.
TEST(Tool, APictureThatFailsWhileWritingLeavesTheOldOneAsItWas)
{
    const auto dir = scratchDir();
    const std::string in = writeWav(dir / "in.wav", burst(2, 48000, 48000));
    const std::string own = ownModule();
    struct Case
    {
        const char* name;
        std::vector<std::string> args; // OUT is added
        bool needsOwnModule;
    };
    const Case cases[] = {
        {"plot", {"plot", in, "--module", PROBE_MODULE}, false},
        {"snapshot", {"snapshot"}, true},
    };
    for (const Case& c : cases) {
        if (c.needsOwnModule && own.empty())
            continue;
        SCOPED_TRACE(c.name);
        const fs::path folder = dir / c.name;
        fs::create_directories(folder);
        const fs::path out = folder / "picture.png";
        std::ofstream(out) << "the old picture";
        std::vector<std::string> args = c.args;
        args.insert(args.begin() + (c.args[0] == "plot" ? 2 : 1), out.string());
        const Result r = run(args, dir, limitFilesTo16Bytes);
        EXPECT_EQ(r.code, 1) << r.err;
        // The limit holds for the captured stderr too: its first 16 bytes.
        EXPECT_EQ(r.err, "velmoran: cannot");
        EXPECT_EQ(slurp(out), "the old picture");
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
        // Without the limit the same command writes it: the limit made it fail.
        EXPECT_EQ(run(args, dir).code, 0);
        EXPECT_NE(slurp(out), "the old picture");
    }
}

// Renders a file through the tool, then drives the same module with the same material in this
// process and demands equal samples. Rate, block size and settings have to agree on both sides,
// since a compressor may answer differently to other block borders. Modules that are not installed
// are passed over.
TEST(Tool, RenderEqualsProcessingInTheHost)
{
    const auto dir = scratchDir();
    const std::string own = ownModule();
    for (const std::string& module : {std::string(PROBE_MODULE), std::string(PROBE_MAIN_MODULE), std::string(kZamComp),
                                      std::string(kLspCompressor), own}) {
        if (module.empty() || !present(module))
            continue;
        SCOPED_TRACE(module);
        int channels;
        {
            // Loaded just to learn the number of inputs, capped at 6, and gone again at the end of
            // the block. The comparison further down works on a fresh instance without any
            // history.
            host::Effect effect(host::Module::load(module));
            channels = std::min(effect.numInputs(), 6);
        }
        // The extra 77 frames make the length no multiple of the block size: 48077 frames are 187
        // blocks of 256 and a last one of 205. A tool that dropped or padded the short block would
        // fail on length or content.
        const auto material = burst(channels, 48000 + 77, 48000);
        const std::string in = writeWav(dir / "in.wav", material);
        const Result r = run({"render", in, (dir / "out.wav").string(), "--module", module, "--block", "256"}, dir);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_TRUE(contains(r.out, "in peak")) << r.out;
        const auto rendered = readPlanar(dir / "out.wav");

        // Same rate and block size as the tool's run above; change one and the other has to
        // follow.
        host::Effect effect(host::Module::load(module), 48000, 256);
        const auto expected = processPlain(effect, material, 256);
        ASSERT_EQ(rendered.size(), expected.size());
        for (std::size_t c = 0; c < expected.size(); ++c)
            ASSERT_EQ(rendered[c], expected[c]) << "channel " << c;
    }
}

// The output keeps the input's format: 16-bit stays 16-bit, and samples beyond
// full scale are clipped rather than wrapped.
TEST(Tool, RenderKeepsTheInputFormat)
{
    const auto dir = scratchDir();
    tool::AudioFormat pcm16;
    pcm16.channels = 2;
    pcm16.sampleRate = 44100;
    pcm16.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    // The vector is interleaved, so 2 × 4410 values make 4410 frames, a tenth of a second. A gain
    // of 12 dB is a factor of about 3.98 and lifts 0.5 to 1.99, well beyond what a 16-bit sample
    // can hold.
    tool::writeAudioFile((dir / "in.wav").string(), pcm16, std::vector<float>(2 * 4410, 0.5f));
    const Result r = run(
        {"render", (dir / "in.wav").string(), (dir / "out.wav").string(), "--module", PROBE_MODULE, "--set", "Gain=12"},
        dir);
    ASSERT_EQ(r.code, 0) << r.err;
    tool::AudioFormat format;
    const auto out = tool::readAudioFile((dir / "out.wav").string(), &format);
    EXPECT_EQ(format.format, pcm16.format);
    EXPECT_EQ(format.sampleRate, 44100);
    EXPECT_EQ(format.frames, 4410);
    EXPECT_NEAR(out[100], 1.0f, 1e-3f); // 0.5 × 4 clipped to full scale, not wrapped
}

// Renders a constant signal, so that one output sample is enough to read the gain that was set.
// This ties the text on the command line to the sound and not merely to what a display says.
TEST(Tool, SetByNameInPhysicalUnits)
{
    const auto dir = scratchDir();
    const std::string in = writeWav(dir / "in.wav", constant(2, 4800, 0.25f));
    struct Case
    {
        std::string set;
        // The expected linear factor, from dB by 10^(dB / 20): -6.0206 dB gives 0.5 and 12 dB
        // gives 3.98107. For the switch it is 0 when muted and 1 when not.
        float gain;
    };
    // The spellings cover a decimal comma, a unit with and without a space, the parameter's index
    // in place of its name, any mix of capitals, and a switch named without its /Off ending.
    const Case cases[] = {
        {"Gain=-6.0206", 0.5f}, {"gain=-6,0206", 0.5f}, {"Gain=-6.0206 dB", 0.5f},
        {"0=-6.0206dB", 0.5f},  {"Gain=12", 3.98107f},  {"Mute=on", 0.0f},
        {"Mute/Off=1", 0.0f},   {"MUTE=off", 1.0f},     {"Gain=12.004", 3.98107f}, // shown as 12.00: within the range
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        const Result r = run({"render", in, (dir / "out.wav").string(), "--module", PROBE_MODULE, "--set", c.set}, dir);
        ASSERT_EQ(r.code, 0) << r.err;
        // Any frame would do on a constant input. The loudest case gives 0.25 × 3.98, about 0.995,
        // and the file holds floats, so nothing is clipped on the way.
        EXPECT_NEAR(readPlanar(dir / "out.wav")[0][10], 0.25f * c.gain, 1e-4f);
    }
}

// Modules that take no text are set by searching the value their display shows.
TEST(Tool, SetFindsTheValueWhenTheModuleTakesNoText)
{
    if (!present(kZamComp))
        GTEST_SKIP() << kZamComp << " absent";
    host::Effect effect(host::Module::load(kZamComp));
    // Asked in lower case while the setting below writes the name with a capital: both must lead
    // to the same parameter. A negative answer counts as not found.
    const int threshold = tool::findParameter(effect, "threshold");
    ASSERT_GE(threshold, 0);
    tool::applySet(effect, "Threshold=-30", true);
    // The display is text, so it is turned back into a number. The tolerance allows for a search
    // that ends near the wanted value rather than on it.
    EXPECT_NEAR(std::stod(effect.parameterDisplay(threshold)), -30.0, 0.1);
    // A value outside what the display shows is refused by an exception; settling for the nearest
    // end would change the user's setting without a word.
    EXPECT_THROW(tool::applySet(effect, "Threshold=-1000", true), tool::UsageError);
}

// Our own module takes the names the host sees, with or without "/Off", and
// values in its units; programs go by name too.
TEST(Tool, OwnModuleTakesNamesAndUnits)
{
    const std::string own = ownModule();
    if (own.empty())
        GTEST_SKIP() << "Velmoran6.so did not load";
    host::Effect effect(host::Module::load(own));
    // The program is asked for with a capital and reports its own name in lower case, so the
    // lookup must ignore case.
    tool::selectProgram(effect, "Limiting");
    EXPECT_EQ(effect.programName(), "limiting");
    struct Case
    {
        std::string set;
        const char* name;
        const char* display;
    };
    // All rows act on one effect, one after the other. That is sound because each looks at nothing
    // but the parameter it has just set. The display must match to the character, so -12,5 dB has
    // to come back as -12.50.
    const Case cases[] = {
        {"CThresh=-30", "CThresh", "-30.00"},
        {"cthresh=-12,5 dB", "CThresh", "-12.50"},
        {"COn=off", "COn/Off", "Off"},
        {"COn/Off=1", "COn/Off", "On"},
        {"CAutoRelease=off", "CAutoRelease", "Off"},
        {"SoftClip=1.0", "SoftClip", "On"},
        {"CRelease=100 ms", "CRelease", "100.00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        tool::applySet(effect, c.set, true);
        EXPECT_EQ(effect.parameterDisplay(tool::findParameter(effect, c.name)), c.display);
    }
}

// render --align lines the output up with the input: an impulse near the
// start and one within the last delay's worth of frames come out at their own
// frames, for every factory program (their delays are 0, 95 and 285 frames
// at 48 kHz), and the output is as long as the input. Without --align they
// come out the program's delay late, and the last one not at all.
TEST(Tool, AlignedRenderKeepsImpulsesInPlace)
{
    const std::string own = ownModule();
    if (own.empty())
        GTEST_SKIP() << "Velmoran6.so did not load";
    const auto dir = scratchDir();
    // The last impulse lies 10 frames before the end, at 9590. A delay of 95 would put it at 9685
    // and one of 285 at 9875, both past the 9600 frames of the output. It can only appear if the
    // render goes on feeding the module after the input has ended.
    constexpr int kFrames = 9600, kFirst = 100, kLast = kFrames - 10;
    auto material = constant(2, kFrames, 0.0f);
    for (auto& channel : material)
        channel[kFirst] = channel[kLast] = 0.5f;
    const std::string in = writeWav(dir / "impulses.wav", material);
    // Where the largest magnitude of channel 0 lies within radius of around.
    auto peakNear = [](const std::vector<float>& x, int around, int radius) {
        // Searches from around - radius up to but not including around + radius, cut to the
        // vector's bounds. Of equal peaks the first one wins, and -1 comes back when the whole
        // window is zero, which no expected position matches.
        int best = -1;
        float bestValue = 0.0f;
        for (int i = std::max(0, around - radius); i < std::min<int>(static_cast<int>(x.size()), around + radius); ++i)
            if (std::fabs(x[i]) > bestValue) {
                bestValue = std::fabs(x[i]);
                best = i;
            }
        return best;
    };
    // Collects the delay of every program. As a set it folds ten programs into their distinct
    // values, and the check after the loop then proves that the programs cover all three delays
    // and no other.
    std::set<int> delays;
    for (int program = 0; program < 10; ++program) {
        SCOPED_TRACE("program " + std::to_string(program));
        // A separate instance in this process, used just to ask the delay of the program; the
        // sound itself comes from the tool.
        host::Effect effect(host::Module::load(own));
        effect.setProgram(program);
        const int delay = tool::alignmentDelay(effect);
        delays.insert(delay);
        const fs::path aligned = dir / "aligned.wav", plain = dir / "plain.wav";
        const Result r = run({"render", in, aligned.string(), "--program", std::to_string(program), "--align"}, dir);
        ASSERT_EQ(r.code, 0) << r.err;
        const auto a = readPlanar(aligned);
        ASSERT_EQ(a[0].size(), static_cast<std::size_t>(kFrames));
        // The window of 400 frames is wider than the longest delay. An output that was not lined
        // up would have its peak at 100 + 285 = 385, still inside, so the failure tells by how
        // much it is off.
        EXPECT_EQ(peakNear(a[0], kFirst, 400), kFirst);
        EXPECT_EQ(peakNear(a[0], kLast, 400), kLast);
        EXPECT_NE(a[0][kLast], 0.0f) << "the flushed tail holds the last impulse";

        ASSERT_EQ(run({"render", in, plain.string(), "--program", std::to_string(program)}, dir).code, 0);
        const auto p = readPlanar(plain);
        // The plain render shows that the delay is real. If the module had none, the aligned
        // output would pass without any alignment having been done.
        EXPECT_EQ(peakNear(p[0], kFirst, 400), kFirst + delay);
    }
    EXPECT_EQ(delays, (std::set<int>{0, 95, 285}));

    // info tells the delay, now and per program.
    const Result info = run({"info"}, dir);
    ASSERT_EQ(info.code, 0) << info.err;
    // No program is chosen here, so this is the delay of the state the module starts in. The two
    // lines after it belong to particular programs. The runs of blanks are part of the check, as
    // they keep the columns straight.
    EXPECT_TRUE(contains(info.out, "delay:       95 frames at 48000 Hz from the stages on now")) << info.out;
    EXPECT_TRUE(contains(info.out, "all velmoran active              delay 285 frames")) << info.out;
    EXPECT_TRUE(contains(info.out, "expand                           delay 0 frames")) << info.out;
}

// --align with --out-dir: each output equals the aligned render of its file
// alone, whatever its rate, length and channels (so its delay) and whichever
// worker took it after which file.
TEST(Tool, AlignedBatchEqualsEachAlignedRender)
{
    const std::string own = ownModule();
    if (own.empty())
        GTEST_SKIP() << "Velmoran6.so did not load";
    const auto dir = scratchDir();
    const fs::path inputs = dir / "inputs";
    fs::create_directories(inputs);
    const std::vector<std::string> files = {
        writeWav(inputs / "a.wav", burst(2, 30000, 48000)),
        writeWav(inputs / "b.wav", burst(2, 20000, 44100), 44100),
        writeWav(inputs / "short.wav", burst(2, 100, 48000)), // shorter than the delay
        writeWav(inputs / "six.wav", burst(6, 9000, 96000), 96000),
        writeWav(inputs / "c.wav", burst(1, 12345, 48000)),
    };
    // All five stages: the longest delay, different at each rate.
    const std::vector<std::string> settings = {"--module", own, "--program", "7", "--align", "--quiet"};
    std::vector<std::vector<std::vector<float>>> alone;
    for (const std::string& f : files) {
        const fs::path single = dir / ("single-" + fs::path(f).filename().string());
        std::vector<std::string> args = {"render", f, single.string()};
        args.insert(args.end(), settings.begin(), settings.end());
        const Result r = run(args, dir);
        ASSERT_EQ(r.code, 0) << r.err;
        alone.push_back(readPlanar(single));
    }
    for (const char* jobs : {"1", "2"}) {
        SCOPED_TRACE(std::string("--jobs ") + jobs);
        const fs::path outDir = dir / ("out-" + std::string(jobs));
        std::vector<std::string> args = {"render"};
        args.insert(args.end(), files.begin(), files.end());
        args.insert(args.end(), {"--out-dir", outDir.string(), "--jobs", jobs});
        args.insert(args.end(), settings.begin(), settings.end());
        const Result r = run(args, dir);
        ASSERT_EQ(r.code, 0) << r.err;
        for (std::size_t i = 0; i < files.size(); ++i) {
            const fs::path output = outDir / fs::path(files[i]).filename();
            ASSERT_TRUE(fs::exists(output)) << output;
            const auto batch = readPlanar(output);
            ASSERT_EQ(batch.size(), alone[i].size()) << output;
            EXPECT_EQ(batch[0].size(), alone[i][0].size()) << output << ": as long as its input";
            EXPECT_EQ(batch, alone[i]) << output;
        }
    }
}

// Our module's meter entries, read after each block, give the summary; the
// probe that takes our ID answers meters that follow from its input.
TEST(Tool, SummaryOfAKnownSignal)
{
    const auto dir = scratchDir();
    auto material = constant(6, 96000, 0.0f);
    // One second of silence, then one second at 0.95. The peak is 20 log10(0.95) = -0.45 dB. The
    // mean square over both halves is half that of the loud one, which takes off 3.01 dB and gives
    // the RMS of -3.46 dB expected below.
    for (auto& channel : material)
        std::fill(channel.begin() + 48000, channel.end(), 0.95f);
    const std::string in = writeWav(dir / "in.wav", material);
    // Blocks of 480 frames cut the 96000 frames into 200 and put the change of level exactly on a
    // border. So 100 blocks are silent and 100 loud, which gives the round figures for gate and
    // limiter.
    const Result r =
        run({"render", in, (dir / "out.wav").string(), "--module", PROBE_METERS_MODULE, "--block", "480"}, dir);
    ASSERT_EQ(r.code, 0) << r.err;
    for (const char* line : {"      6     -0.45     -3.46     -0.45     -3.46",
                             "compressor: deepest gain reduction 6.00 dB", "expander:   deepest gain -10.00 dB",
                             "gate:       closed 1.00 s of 2.00 s", "limiter:    limited 100 of 200 blocks"})
        EXPECT_TRUE(contains(r.out, line)) << line << "\n" << r.out;

    // Modules without the meters get the level table only.
    const Result plain = run({"render", writeWav(dir / "in2.wav", constant(2, 480, 0.5f)), (dir / "out2.wav").string(),
                              "--module", PROBE_MODULE},
                             dir);
    ASSERT_EQ(plain.code, 0) << plain.err;
    EXPECT_FALSE(contains(plain.out, "compressor:")) << plain.out;
}

// Whole numbers are decimal whatever their leading zeros or sign: 0400 is
// no octal 256.
TEST(Tool, WholeNumbersAreDecimal)
{
    const auto dir = scratchDir();
    const std::string in = writeWav(dir / "in.wav", constant(2, 96000, 0.5f));
    for (const char* block : {"400", "0400", "+400", "000400"}) {
        SCOPED_TRACE(block);
        const Result r =
            run({"render", in, (dir / "out.wav").string(), "--module", PROBE_METERS_MODULE, "--block", block}, dir);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_TRUE(contains(r.out, " of 240 blocks")) << r.out;
    }
}

TEST(Tool, PresetFilesRoundTripAndRefusals)
{
    const auto dir = scratchDir();
    const std::string in = writeWav(dir / "in.wav", constant(2, 480, 0.5f));
    const std::string out = (dir / "out.wav").string();
    const std::string fxp = (dir / "half.fxp").string(), fxb = (dir / "bank.fxb").string();
    // Program 1 of the probe is called "half", and the saved files serve all the rest of this
    // test. If saving fails there is nothing left to check, hence the assertion.
    ASSERT_EQ(run({"preset", "save", "--program", "1", fxp, "--module", PROBE_MODULE}, dir).code, 0);
    ASSERT_EQ(run({"preset", "save", "--bank", fxb, "--module", PROBE_MODULE}, dir).code, 0);
    const Result shown = run({"preset", "show", fxp}, dir);
    EXPECT_TRUE(contains(shown.out, "'TsPr'")) << shown.out;
    EXPECT_TRUE(contains(shown.out, "half")) << shown.out;

    struct Case
    {
        std::vector<std::string> extra;
        float gain;
    };
    // A preset holds one program and goes into the current one; a bank replaces all of them. In
    // the rows with both options the program must be chosen after the bank is loaded, or the
    // choice would be lost again.
    const Case cases[] = {
        {{"--preset", fxp}, 0.5f},                   // program "half" into program 0
        {{"--preset", fxb, "--program", "2"}, 0.0f}, // the bank, then "muted"
        {{"--preset", fxb, "--program", "unity"}, 1.0f},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"render", in, out, "--module", PROBE_MODULE};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const Result r = run(args, dir);
        ASSERT_EQ(r.code, 0) << r.err;
        // Looks at the very first sample, so the preset has to be in force before any audio runs.
        EXPECT_NEAR(readPlanar(out)[0][0], 0.5f * c.gain, 1e-4f);
    }

    // Another effect's preset, and a damaged one, are refused with a reason.
    const Result foreign = run({"render", writeWav(dir / "in6.wav", constant(6, 480, 0.5f)), out, "--module",
                                PROBE_METERS_MODULE, "--preset", fxp},
                               dir);
    // The refusal has to name the effect the preset was made for, so the user learns which module
    // it fits.
    EXPECT_EQ(foreign.code, 1);
    EXPECT_TRUE(contains(foreign.err, "belongs to the effect 'TsPr'")) << foreign.err;
    std::string bytes = slurp(fxp);
    // Takes the last three bytes off a good preset. The beginning stays intact, so the damage has
    // to be found by the length or the content and not by the file's type.
    std::ofstream(dir / "cut.fxp", std::ios::binary) << bytes.substr(0, bytes.size() - 3);
    const Result cut = run({"render", in, out, "--module", PROBE_MODULE, "--preset", (dir / "cut.fxp").string()}, dir);
    EXPECT_EQ(cut.code, 1);
    EXPECT_TRUE(contains(cut.err, "damaged")) << cut.err;
}

struct Picture
{
    int width = 0, height = 0;
    std::size_t colours = 0;
    double inked = 0;   // share of pixels that are not the background
    bool edges = false; // something drawn on the outermost pixels: cut off by the picture's edge
};

Picture inspect(const fs::path& png)
{
    Picture p;
    cairo_surface_t* s = cairo_image_surface_create_from_png(png.c_str());
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return p;
    }
    p.width = cairo_image_surface_get_width(s);
    p.height = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    std::unordered_set<std::uint32_t> seen;
    std::size_t inked = 0;
    const std::uint32_t background = *reinterpret_cast<const std::uint32_t*>(data) & 0xffffff;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const std::uint32_t px = reinterpret_cast<const std::uint32_t*>(data + y * stride)[x] & 0xffffff;
            if (px != background) {
                ++inked;
                if (x == 0 || y == 0 || x == p.width - 1 || y == p.height - 1)
                    p.edges = true;
            }
            seen.insert(px);
        }
    p.colours = seen.size();
    p.inked = double(inked) / (double(p.width) * p.height);
    cairo_surface_destroy(s);
    return p;
}

TEST(Tool, PlotHasTheAskedSizeAndIsNotBlank)
{
    const auto dir = scratchDir();
    // A long name, so that the title does not fit small pictures.
    const std::string in6 =
        writeWav(dir / "a-rather-long-name-for-a-six-channel-recording.wav", burst(6, 48000, 48000));
    const std::string in2 = writeWav(dir / "in2.wav", burst(2, 48000, 48000));
    const std::string in1 = writeWav(dir / "in1.wav", burst(1, 48000, 48000));
    struct Case
    {
        std::string in;
        const char* module;
        int width, height; // 0: the default size
    };
    const Case cases[] = {
        {in6, PROBE_METERS_MODULE, 640, 480},   {in2, PROBE_MODULE, 0, 0},
        {in6, PROBE_METERS_MODULE, 200, 200},   {in6, PROBE_METERS_MODULE, 320, 240},
        {in1, PROBE_METERS_MODULE, 320, 240},   {in6, PROBE_METERS_MODULE, 10000, 200},
        {in6, PROBE_METERS_MODULE, 200, 10000},
    };
    for (const auto& c : cases) {
        const fs::path png = dir / "plot.png";
        std::vector<std::string> args = {"plot", c.in, png.string(), "--module", c.module};
        if (c.width > 0)
            args.insert(args.end(), {"--size", std::to_string(c.width) + "x" + std::to_string(c.height)});
        SCOPED_TRACE(args.back());
        const Result r = run(args, dir);
        ASSERT_EQ(r.code, 0) << r.err;
        const Picture p = inspect(png);
        EXPECT_EQ(p.width, c.width > 0 ? c.width : 1280);
        EXPECT_EQ(p.height, c.height > 0 ? c.height : 960);
        EXPECT_GT(p.colours, 20u); // text, traces and fills, not a flat image
        EXPECT_GT(p.inked, 0.3);
        EXPECT_FALSE(p.edges); // the margins are left clear: no title or label runs out of the picture
    }
}

bool overlap(const tool::PlotBox& a, const tool::PlotBox& b)
{
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

bool inside(const tool::PlotBox& b, double width, double height)
{
    return b.x >= 0 && b.y >= 0 && b.x + b.w <= width && b.y + b.h <= height;
}

std::string describe(const tool::PlotLabel& l)
{
    std::ostringstream s;
    s << "'" << l.text << "' at " << l.box.x << "," << l.box.y << " " << l.box.w << "x" << l.box.h;
    return s.str();
}

// Text cairo takes: whole UTF-8 characters.
bool showable(const std::string& text)
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
    cairo_t* cr = cairo_create(s);
    cairo_text_extents_t e;
    cairo_text_extents(cr, text.c_str(), &e);
    const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    return ok;
}

// Every size the tool takes, from 1 to 6 channels, short and long files and
// scales: each word lies inside the picture and clear of every other, tick
// labels a readable distance apart, every panel named and scaled.
TEST(Tool, PlotLabelsNeverOverlapOrLeaveThePicture)
{
    const std::pair<int, int> sizes[] = {{200, 200},  {320, 240},   {480, 360},   {640, 480},     {1280, 960},
                                         {1920, 400}, {10000, 200}, {200, 10000}, {10000, 10000}, {257, 731}};
    struct Content
    {
        int channels;
        bool meters;
        double duration;
        double reductionLow; // dB
        const char* title;
    };
    const Content contents[] = {
        {6, true, 8, -7.3, "in6.wav through Velmoran"},
        {1, true, 0.004, -40, "x.wav through Velmoran"},
        {2, false, 7200, -6, "a-recording-with-a-name-far-too-long-for-any-small-picture-to-hold.wav through Velmoran"},
        {5, true, 93.7, -18,
         "\xc3\xa9t\xc3\xa9 \xc3\xa0 Paris \xe2\x80\x94 la prise compl\xc3\xa8te.wav through Velmoran"},
    };
    for (const auto& [width, height] : sizes)
        for (const Content& c : contents) {
            SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height) + ", " + std::to_string(c.channels) +
                         " channels, " + std::to_string(c.duration) + " s");
            tool::PlotShape shape;
            shape.width = width;
            shape.height = height;
            shape.channels = c.channels;
            shape.loudness = true;
            shape.meters = c.meters;
            shape.duration = c.duration;
            shape.title = c.title;
            shape.reductionLow = c.reductionLow;
            shape.expanderHigh = 6;
            shape.expanderLow = 0;
            const tool::PlotLayout layout = tool::layOutPlot(shape);
            ASSERT_EQ(layout.panels.size(), std::size_t((c.channels + 1) / 2 + 1 + (c.meters ? 4 : 0)));

            const std::vector<tool::PlotLabel> labels = layout.labels();
            for (std::size_t i = 0; i < labels.size(); ++i) {
                EXPECT_TRUE(inside(labels[i].box, width, height)) << describe(labels[i]);
                for (std::size_t j = i + 1; j < labels.size(); ++j)
                    EXPECT_FALSE(overlap(labels[i].box, labels[j].box))
                        << describe(labels[i]) << " and " << describe(labels[j]);
            }
            EXPECT_FALSE(layout.title.text.empty());
            EXPECT_TRUE(showable(layout.title.text)) << layout.title.text; // not cut inside a character
            EXPECT_GE(layout.times.size(), 2u);                            // the start and somewhere later
            std::set<std::string> times;
            for (const tool::PlotLabel& l : layout.times)
                EXPECT_TRUE(times.insert(l.text).second) << l.text << " twice on the time axis";
            const tool::PlotPanel* above = nullptr;
            const tool::PlotLabel* last = nullptr; // tick label
            for (const tool::PlotPanel& p : layout.panels) {
                EXPECT_TRUE(inside(p.area, width, height));
                EXPECT_GT(p.area.h, 10);
                if (above) {
                    EXPECT_GT(p.area.y, above->area.y + above->area.h);
                }
                above = &p;
                ASSERT_TRUE(p.title.has_value()) << "a panel at " << p.area.y;
                ASSERT_FALSE(p.ticks.empty()) << p.title->text;
                EXPECT_EQ(p.ticks.size(), p.grid.size());
                // A readable distance down the margin, within a panel and to the panel above.
                for (const tool::PlotLabel& l : p.ticks) {
                    if (last) {
                        EXPECT_GE(l.box.y - (last->box.y + last->box.h), 0.2 * l.size)
                            << describe(*last) << " and " << describe(l);
                    }
                    last = &l;
                }
                // The title and the legend on their grounds, inside the panel, clear of each other.
                EXPECT_TRUE(inside(p.titleGround, p.area.x + p.area.w, p.area.y + p.area.h));
                if (!p.legend.empty()) {
                    EXPECT_FALSE(overlap(p.titleGround, p.legendGround)) << p.title->text;
                    EXPECT_GE(p.legendGround.x, p.area.x);
                    for (const tool::PlotLegendEntry& e : p.legend)
                        EXPECT_TRUE(inside(e.swatch, p.area.x + p.area.w, p.area.y + p.area.h));
                }
            }
        }

    // The picture at the default size keeps its full names and scales.
    tool::PlotShape full;
    full.channels = 6;
    full.loudness = true;
    full.meters = true;
    full.duration = 8;
    full.title = "in6.wav through Velmoran";
    const tool::PlotLayout layout = tool::layOutPlot(full);
    EXPECT_EQ(layout.title.text, full.title);
    std::vector<std::string> level;
    for (const tool::PlotLabel& l : layout.panels[0].ticks)
        level.push_back(l.text);
    EXPECT_EQ(level, (std::vector<std::string>{"0", "-12", "-24", "-36", "-48", "-60", "-72"}));
    EXPECT_EQ(layout.panels[0].title->text, "channels 1-2: peak level (dBFS)");
    EXPECT_EQ(layout.panels[3].legend.size(), 4u);
    EXPECT_EQ(layout.panels[3].legend.front().name.text, "output short-term");
    EXPECT_EQ(layout.times.size(), 9u);
    ASSERT_TRUE(layout.timeTitle.has_value());
}

// Pixels further than tolerance in any colour from the reference picture;
// -1 where it is missing or of another size.
long pixelsBeyond(const fs::path& png, const fs::path& reference, int tolerance)
{
    cairo_surface_t* a = cairo_image_surface_create_from_png(png.c_str());
    cairo_surface_t* b = cairo_image_surface_create_from_png(reference.c_str());
    long off = -1;
    if (cairo_surface_status(a) == CAIRO_STATUS_SUCCESS && cairo_surface_status(b) == CAIRO_STATUS_SUCCESS &&
        cairo_image_surface_get_width(a) == cairo_image_surface_get_width(b) &&
        cairo_image_surface_get_height(a) == cairo_image_surface_get_height(b)) {
        off = 0;
        const int width = cairo_image_surface_get_width(a), height = cairo_image_surface_get_height(a);
        for (int y = 0; y < height; ++y) {
            const unsigned char* pa = cairo_image_surface_get_data(a) + y * cairo_image_surface_get_stride(a);
            const unsigned char* pb = cairo_image_surface_get_data(b) + y * cairo_image_surface_get_stride(b);
            for (int x = 0; x < 4 * width; x += 4)
                for (int c = 0; c < 3; ++c)
                    if (std::abs(pa[x + c] - pb[x + c]) > tolerance) {
                        ++off;
                        break;
                    }
        }
    }
    cairo_surface_destroy(a);
    cairo_surface_destroy(b);
    return off;
}

// A small picture of six channels through our module, as a user sees it,
// against one committed beside the tests: what a change of layout does to it
// shows. Text antialiasing may differ a little between library versions, so
// a small share of pixels may stray. VELMORAN_WRITE_REFERENCE=<dir> writes
// the picture there instead.
TEST(Tool, SmallPlotMatchesItsReference)
{
    const std::string own = ownModule();
    if (own.empty())
        GTEST_SKIP() << "Velmoran6.so did not load";
    const auto dir = scratchDir();
    const fs::path in = dir / "programme.wav";
    tool::writeAudioFile(in.string(), tool::floatWav(6, 48000), tool::makeProgramme(6, 48000, 4.0));
    const fs::path png = dir / "plot_320x240.png";
    const Result r = run({"plot", in.string(), png.string(), "--module", own, "--size", "320x240"}, dir);
    ASSERT_EQ(r.code, 0) << r.err;
    if (const char* out = std::getenv("VELMORAN_WRITE_REFERENCE")) {
        fs::copy_file(png, fs::path(out) / png.filename(), fs::copy_options::overwrite_existing);
        return;
    }
    const fs::path reference = fs::path(VELMORAN_SOURCE_DIR) / "tests/tools/data" / png.filename();
    const long off = pixelsBeyond(png, reference, 40);
    EXPECT_GE(off, 0) << reference << " is missing or of another size";
    EXPECT_LE(off, 320 * 240 / 200) << png << ": pixels beyond the tolerance";
}

// Runs the same renders with and without a terminal. The bar must appear for six seconds of audio
// but not for one, and not when output goes to a file or the user asked for quiet. The files
// differ in length only, so the limit lies somewhere between the two.
TEST(Tool, ProgressBarOnlyOnATerminal)
{
    const auto dir = scratchDir();
    const std::string longFile = writeWav(dir / "long.wav", constant(2, 48000 * 6, 0.1f));
    const std::string shortFile = writeWav(dir / "short.wav", constant(2, 48000, 0.1f));
    const std::string out = (dir / "out.wav").string(), outDir = (dir / "many").string();
    const char* const single = "in peak";
    const char* const many = "rendered 2 of 2 files";
    struct Case
    {
        const char* what;
        std::vector<std::string> args;
        bool terminal;
        bool bar;
        // Guards the rows that expect no bar: a run that failed at once would show none either. On
        // a terminal it also takes the place of the exit code, which runOnTerminal() does not
        // report.
        const char* ran; // printed when the render ran
    };
    const Case cases[] = {
        {"long file on a terminal", {"render", longFile, out, "--module", PROBE_MODULE}, true, true, single},
        {"quiet", {"render", longFile, out, "--module", PROBE_MODULE, "--quiet"}, true, false, single},
        {"short file", {"render", shortFile, out, "--module", PROBE_MODULE}, true, false, single},
        {"not a terminal", {"render", longFile, out, "--module", PROBE_MODULE}, false, false, single},
        {"many files on a terminal",
         {"render", longFile, shortFile, "--out-dir", outDir, "--module", PROBE_MODULE},
         true,
         true,
         many},
        {"many files, quiet",
         {"render", longFile, shortFile, "--out-dir", outDir, "--module", PROBE_MODULE, "-q"},
         true,
         false,
         many},
        {"many files, not a terminal",
         {"render", longFile, shortFile, "--out-dir", outDir, "--module", PROBE_MODULE},
         false,
         false,
         many},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string seen;
        if (c.terminal) {
            auto output = runOnTerminal(c.args);
            // Ends the whole test and not just this row. The machine's lack of terminals would
            // stop the other terminal rows as well.
            if (!output)
                GTEST_SKIP() << "no pseudo-terminal";
            seen = *output;
        } else {
            const Result r = run(c.args, dir);
            EXPECT_EQ(r.code, 0);
            seen = r.out + r.err;
        }
        EXPECT_TRUE(contains(seen, c.ran)) << seen;
        EXPECT_EQ(contains(seen, "rendering ["), c.bar) << seen;
        if (c.bar) {
            EXPECT_TRUE(contains(seen, "100%")) << seen;
        }
        // Compares addresses, not text. That is enough because every row takes one of the two
        // pointers defined above.
        if (c.ran == many) {
            // The bar is wiped before each file's line, which starts its own line whole.
            for (const std::string& file : {longFile, shortFile}) {
                const auto at = seen.find("ok     " + file);
                ASSERT_NE(at, std::string::npos) << seen;
                // The character before the line must have brought the cursor to the left edge: a
                // newline, or the carriage return with which a bar is wiped. Anything else means
                // that remains of the bar share the line.
                EXPECT_TRUE(at == 0 || seen[at - 1] == '\n' || seen[at - 1] == '\r') << seen;
            }
            if (c.bar) {
                EXPECT_TRUE(contains(seen, "2 of 2 files")) << seen;
            }
        }
    }
}

// Checks that the demo makes its own directory, stores the input it used, and leaves a WAV and a
// PNG for every program, numbered from 01 and named after the program. The printed table must name
// the same programs.
TEST(Tool, DemoRendersEveryProgram)
{
    const auto dir = scratchDir();
    const fs::path outDir = dir / "demo";
    const Result r = run({"demo", outDir.string(), "--module", PROBE_METERS_MODULE, "--seconds", "1"}, dir);
    ASSERT_EQ(r.code, 0) << r.err;
    for (const char* name :
         {"input.wav", "01-unity.wav", "01-unity.png", "02-half.wav", "02-half.png", "03-muted.wav", "03-muted.png"})
        EXPECT_TRUE(fs::exists(outDir / name)) << name;
    for (const char* row : {"unity", "half", "muted", "comp GR"})
        EXPECT_TRUE(contains(r.out, row)) << r.out;
    const auto input = readPlanar(outDir / "input.wav");
    const auto half = readPlanar(outDir / "02-half.wav");
    ASSERT_EQ(input.size(), 6u);
    ASSERT_EQ(half.size(), 6u);
    // Looks at every 997th frame, which spreads the checks over the file at little cost. The
    // program "half" must halve the stored input, so input.wav is proved to be what the programs
    // were fed.
    for (std::size_t i = 0; i < input[0].size(); i += 997)
        EXPECT_NEAR(half[0][i], 0.5f * input[0][i], 1e-5f);
}

// The material the demo and the bench use promises transients, hot peaks and
// a quiet floor, and never changes.
TEST(Tool, ProgrammeMaterial)
{
    // The result is interleaved: 6 channels × 6 seconds × 48000 frames. Made twice with equal
    // arguments it must be equal, which rules out a seed taken from the clock or kept between
    // calls.
    const auto a = tool::makeProgramme(6, 48000, 6.0);
    EXPECT_EQ(a, tool::makeProgramme(6, 48000, 6.0));
    ASSERT_EQ(a.size(), 6u * 6 * 48000);
    float peak = 0;
    for (float s : a)
        peak = std::max(peak, std::fabs(s));
    // Goes beyond full scale on purpose, so the limiting stages have something to do; an integer
    // file could not hold it.
    EXPECT_GT(peak, 1.0f);
    // The rest after the first phrase (4 s to 5.5 s) is only the noise floor.
    float rest = 0;
    for (std::size_t i = 4 * 48000 + 100; i < 5 * 48000; ++i)
        for (int c = 0; c < 6; ++c)
            rest = std::max(rest, std::fabs(a[i * 6 + c]));
    EXPECT_LT(rest, 0.001f);
    // Above zero, so the rest is a real noise floor and not digital silence, which a gate or a
    // denormal check would treat differently.
    EXPECT_GT(rest, 0.0f);
    // The channels carry different material.
    for (int c = 1; c < 6; ++c)
        EXPECT_NE(a[48000 * 6 + c], a[48000 * 6 + c - 1]);
}

// Checks the form of the report and no speeds, which depend on the machine. Both probes report the
// name Probe, hence the ratio of Probe to Probe.
TEST(Tool, BenchComparesTwoModules)
{
    const auto dir = scratchDir();
    const Result r =
        run({"bench", PROBE_MODULE, "--against", PROBE_MAIN_MODULE, "--seconds", "0.5", "--runs", "3"}, dir);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "s of audio per CPU second")) << r.out;
    EXPECT_TRUE(contains(r.out, "ratio Probe / Probe: median")) << r.out;
    // Both materials by default, one after the other.
    EXPECT_TRUE(contains(r.out, "material: programme")) << r.out;
    EXPECT_TRUE(contains(r.out, "material: sustained")) << r.out;
    // One named material takes the place of the two default ones, and "none" leaves the
    // arrangement out of the call and out of the report.
    const Result one = run({"bench", PROBE_MODULE, "--material", "noise", "--channels", "1", "--arrangement", "none",
                            "--seconds", "0.2", "--runs", "1"},
                           dir);
    ASSERT_EQ(one.code, 0) << one.err;
    EXPECT_TRUE(contains(one.out, "material: noise, 1 channels")) << one.out;
    EXPECT_FALSE(contains(one.out, "material: programme")) << one.out;
    EXPECT_FALSE(contains(one.out, "arrangement")) << one.out;
}

// The other bench materials: deterministic, and what their names promise.
TEST(Tool, BenchMaterials)
{
    using tool::Material;
    // Every material must survive the way from value to name and back, since the command line
    // knows them by name, and must come out the same each time it is made, so that two bench runs
    // compare like with like.
    for (Material m : {Material::programme, Material::sustained, Material::noise, Material::silenceGaps}) {
        Material back{};
        ASSERT_TRUE(tool::parseMaterial(tool::materialName(m), back));
        EXPECT_EQ(back, m);
        EXPECT_EQ(tool::makeMaterialPlanar(m, 2, 48000, 1.0), tool::makeMaterialPlanar(m, 2, 48000, 1.0));
    }
    // The largest magnitude from the first index up to but not including the second. Both must lie
    // within the vector.
    auto peakOf = [](const std::vector<float>& x, std::size_t from, std::size_t to) {
        float peak = 0;
        for (std::size_t i = from; i < to; ++i)
            peak = std::max(peak, std::fabs(x[i]));
        return peak;
    };
    // Sustained: every 300 ms burst peaks between -3 and -0.4 dBFS, every
    // 40 ms link near -9 dBFS; nothing ever falls quiet for long.
    const auto sustained = tool::makeMaterialPlanar(Material::sustained, 6, 48000, 4.0);
    // A burst of 300 ms is 14400 frames and a link of 40 ms is 1920, together 16320. Four seconds
    // hold 11 such periods, and the loop condition leaves out the unfinished twelfth. The limits
    // 0.7 and 0.96 are about -3.1 and -0.35 dBFS, and 0.355 is -9 dBFS.
    for (const auto& channel : sustained)
        for (std::size_t start = 0; start + 16320 <= channel.size(); start += 16320) {
            const float burst = peakOf(channel, start, start + 14400);
            EXPECT_GT(burst, 0.7f);
            EXPECT_LT(burst, 0.96f);
            EXPECT_NEAR(peakOf(channel, start + 14400, start + 16320), 0.355f, 0.01f);
        }
    const auto noise = tool::makeMaterialPlanar(Material::noise, 2, 48000, 1.0);
    // The two limits together fix the scaling: the peak must come close to 0.9 but not pass it.
    EXPECT_LE(peakOf(noise[0], 0, noise[0].size()), 0.9f);
    EXPECT_GT(peakOf(noise[0], 0, noise[0].size()), 0.85f);
    EXPECT_NE(noise[0], noise[1]);
    // Silence gaps: the programme, with 3 s to 4 s all zeros.
    const auto gaps = tool::makeMaterialPlanar(Material::silenceGaps, 2, 48000, 5.0);
    const auto programme = tool::makeProgrammePlanar(2, 48000, 5.0);
    // Exactly zero, without the noise floor the programme has in its rests. Before and after the
    // gap the samples must be those of the programme, so the gap is cut into it and does not shift
    // what follows.
    EXPECT_EQ(peakOf(gaps[1], 3 * 48000, 4 * 48000), 0.0f);
    EXPECT_TRUE(std::equal(gaps[1].begin(), gaps[1].begin() + 3 * 48000, programme[1].begin()));
    EXPECT_TRUE(std::equal(gaps[1].begin() + 4 * 48000, gaps[1].end(), programme[1].begin() + 4 * 48000));
}

// The snapshot idles the editor once per processed block and once more
// before the picture, and writes the picture as the module gave it. The
// probe's editor paints the count of idles into every pixel's blue.
TEST(Tool, SnapshotIdlesPerBlockAndWritesThePicture)
{
    const auto dir = scratchDir();
    const std::string in = writeWav(dir / "in.wav", burst(2, 4800, 48000));
    struct Case
    {
        std::vector<std::string> extra;
        // One idle for every processed block, short last one included, plus the one before the
        // picture. 4800 frames in blocks of 512 make 10 blocks and so 11 idles.
        int idles;
    };
    const Case cases[] = {
        {{}, 1},                                 // the parameters only
        {{"--input", in}, 11},                   // 9 blocks of 512 and one of 192
        {{"--input", in, "--at", "0.05"}, 6},    // 2400 frames: 4 of 512, one of 352
        {{"--input", in, "--block", "1000"}, 6}, // 4 of 1000, one of 800
        {{"--input", in, "--at", "0"}, 1},
        {{"--input", in, "--at", "60"}, 11}, // beyond the end: the whole file
    };
    for (const Case& c : cases) {
        std::string line;
        for (const auto& a : c.extra)
            line += a + " ";
        SCOPED_TRACE(line);
        const std::string png = (dir / "editor.png").string();
        std::vector<std::string> args{"snapshot", png, "--module", PROBE_EDITOR_MODULE};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const Result r = run(args, dir);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_TRUE(contains(r.out, "(320 x 200)")) << r.out;
        int width = 0, height = 0;
        const auto rgba = tool::readRgbaPng(png, width, height);
        ASSERT_EQ(width, 320);
        ASSERT_EQ(height, 200);
        // Two opposite corners and a point inside. The probe paints x into red and y into green,
        // so mirrored rows, swapped colours or a wrong row length show up. Red keeps the low byte
        // only: x = 319 reads as 63.
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{319, 199}, std::pair{77, 150}}) {
            const std::size_t at = (std::size_t(y) * 320 + std::size_t(x)) * 4;
            EXPECT_EQ(rgba[at], x & 255);
            EXPECT_EQ(rgba[at + 1], y);
            EXPECT_EQ(rgba[at + 2], c.idles);
            EXPECT_EQ(rgba[at + 3], 255);
        }
    }
}

// Our own editor through the built module: the background's size for every
// program, an opaque picture that follows the parameters, and the meters
// showing what the audio did.
TEST(Tool, SnapshotOfTheOwnEditor)
{
    const std::string own = ownModule();
    if (own.empty())
        GTEST_SKIP() << "Velmoran6.so did not load";
    // The temporary effect is unloaded at the end of the condition, before the tool starts.
    if (!host::Effect(host::Module::load(own)).editorSize())
        GTEST_SKIP() << "Velmoran6.so has no editor";
    const auto dir = scratchDir();
    struct Shot
    {
        std::vector<std::uint8_t> rgba;
        int width = 0, height = 0;
    };
    // Takes a picture of our module, which the tool finds without --module. A failed run is
    // recorded and answers an empty shot of width 0. The size assertions in the test then stop it
    // before differing() reads pixels that are not there.
    auto shoot = [&](const std::string& name, std::vector<std::string> extra) {
        const std::string png = (dir / (name + ".png")).string();
        std::vector<std::string> args{"snapshot", png, "--quiet"};
        args.insert(args.end(), extra.begin(), extra.end());
        const Result r = run(args, dir);
        EXPECT_EQ(r.code, 0) << r.err;
        Shot s;
        if (r.code == 0)
            s.rgba = tool::readRgbaPng(png, s.width, s.height);
        return s;
    };
    // Counts the pixels inside r that differ in any of their four bytes. It uses the width of a
    // for both pictures, so they must have equal sizes and r must lie within them.
    auto differing = [](const Shot& a, const Shot& b, const uilayout::Rect& r) {
        int n = 0;
        for (int y = r.y; y < r.y + r.height; ++y)
            for (int x = r.x; x < r.x + r.width; ++x) {
                const std::size_t at = (std::size_t(y) * std::size_t(a.width) + std::size_t(x)) * 4;
                n += std::memcmp(&a.rgba[at], &b.rgba[at], 4) != 0;
            }
        return n;
    };

    const Shot soft = shoot("soft", {"--program", "0"});
    const Shot hard = shoot("hard", {"--program", "hard compression"});
    // Starts from program 0 and changes nothing but the threshold, to the value that program "hard
    // compression" has. Its knob must then look like that of hard, while the rest stays as in
    // soft.
    const Shot typed = shoot("typed", {"--program", "0", "--set", "CThresh=-48.67"});
    for (const Shot* s : {&soft, &hard, &typed}) {
        ASSERT_EQ(s->width, 403);
        ASSERT_EQ(s->height, 371);
        std::unordered_set<std::uint32_t> colours;
        for (std::size_t i = 0; i < s->rgba.size(); i += 4) {
            ASSERT_EQ(s->rgba[i + 3], 255) << "pixel " << i / 4 << " is not opaque";
            colours.insert(std::uint32_t(s->rgba[i]) << 16 | std::uint32_t(s->rgba[i + 1]) << 8 | s->rgba[i + 2]);
        }
        EXPECT_GT(colours.size(), 50u) << "a flat picture";
    }
    // The rectangles come from the layout the editor itself is described by, so moving a knob
    // there needs no change here.
    const auto layout = uilayout::readLayout(VELMORAN_UI_XML);
    const auto thresholdKnob = layout.find("KnobCThresh");
    const auto makeUpKnob = layout.find("KnobCMakeUp");
    const auto expanderKnob = layout.find("KnobEThresh");
    const auto reduction = layout.find("MeterReduction1");
    ASSERT_TRUE(thresholdKnob && makeUpKnob && expanderKnob && reduction);
    // The programs differ in the compressor's threshold and make-up, not in the expander's threshold.
    EXPECT_GT(differing(soft, hard, *thresholdKnob), 20);
    EXPECT_GT(differing(soft, hard, *makeUpKnob), 20);
    EXPECT_EQ(differing(soft, hard, *expanderKnob), 0);
    // A value set on the command line shows like the program's own value.
    EXPECT_EQ(differing(typed, hard, *thresholdKnob), 0);
    EXPECT_GT(differing(typed, soft, *thresholdKnob), 20);

    // Loud material through hard compression: the reduction bar shows it;
    // without input, or before the audio starts, it rests.
    const std::string loud = writeWav(dir / "loud.wav", constant(2, 48000, 0.9f));
    // With --at 0 the file is opened but no block is processed, so the meter must look as it does
    // without any input.
    const Shot rest = shoot("rest", {"--program", "hard compression", "--input", loud, "--at", "0"});
    const Shot working = shoot("working", {"--program", "hard compression", "--input", loud});
    ASSERT_EQ(working.width, 403);
    EXPECT_EQ(differing(rest, hard, *reduction), 0);
    EXPECT_GT(differing(working, hard, *reduction), 50) << "the reduction bar did not move";
}

// The own editor at each scale: the picture has the scaled size and shows
// the same editor, drawn at that resolution — the picture at 2, each 2 × 2
// block averaged, is the picture at 1 but for the edges of text and shapes
// (a mean of about 4 per channel; the same picture one pixel aside is 11).
TEST(Tool, SnapshotOfTheOwnEditorAtEachScale)
{
    const std::string own = ownModule();
    // The order matters: without a path there is nothing to load, and the first half of the
    // condition keeps the second from trying.
    if (own.empty() || !host::Effect(host::Module::load(own)).editorSize())
        GTEST_SKIP() << "Velmoran6.so has no editor yet";
    const auto dir = scratchDir();
    struct Case
    {
        const char* scale;
        int width, height;
    };
    // Sizes are rounded up at the half: 403 × 1.5 = 604.5 becomes 605 and 371 × 1.5 = 556.5
    // becomes 557. Scale 2 doubles exactly, which the comparison by blocks relies on.
    const Case cases[] = {{"1", 403, 371}, {"1.5", 605, 557}, {"2", 806, 742}};
    std::vector<std::vector<std::uint8_t>> pictures;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        const std::string png = (dir / (std::string("at") + c.scale + ".png")).string();
        const Result r = run({"snapshot", png, "--scale", c.scale}, dir);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_TRUE(contains(r.out, "(" + std::to_string(c.width) + " x " + std::to_string(c.height) + ")")) << r.out;
        int width = 0, height = 0;
        pictures.push_back(tool::readRgbaPng(png, width, height));
        ASSERT_EQ(width, c.width);
        ASSERT_EQ(height, c.height);
    }
    // Entries 0 and 2 are the scales 1 and 2. The picture at 1.5 is checked for its size only,
    // since its pixels do not fall into whole blocks.
    const auto& one = pictures[0];
    const auto& two = pictures[2];
    double sum = 0;
    for (int y = 0; y < 371; ++y)
        for (int x = 0; x < 403; ++x)
            for (int k = 0; k < 3; ++k) {
                // Adds up one colour channel over the four pixels that cover pixel (x, y) of the
                // small picture. For x = 1, y = 1 these are columns 2 and 3 of rows 2 and 3 in the
                // picture that is 806 wide. Alpha is left out, as k stops at 2.
                int block = 0;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx)
                        block += two[((std::size_t(2 * y + dy) * 806) + std::size_t(2 * x + dx)) * 4 + std::size_t(k)];
                // The division drops the fraction, which shifts a value by less than one step and
                // is small against the limit below.
                const int d =
                    std::abs(block / 4 - int(one[(std::size_t(y) * 403 + std::size_t(x)) * 4 + std::size_t(k)]));
                sum += d;
            }
    // The mean runs over 403 × 371 pixels with 3 channels, 448539 values. The limit of 6 lies
    // between the usual difference of about 4 and the 11 of a picture that is one pixel off, so it
    // lets smoother edges pass and catches a shifted drawing.
    EXPECT_LT(sum / (403.0 * 371.0 * 3.0), 6.0) << "mean difference per channel";
}

// The files in dir, hidden ones too, by name.
std::set<std::string> filesIn(const fs::path& dir)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

// Many files into DIR where DIR already holds links: an output that leads
// to one of the inputs, or two outputs that lead to one file, are refused
// before anything is written, and the inputs stay as they were.
TEST(Tool, OutDirRefusesOutputsThatLeadToAnInputOrToEachOther)
{
    const auto dir = scratchDir();
    const fs::path inputs = dir / "inputs";
    fs::create_directories(inputs);
    const std::string a = writeWav(inputs / "a.wav", burst(2, 4800, 48000));
    const std::string b = writeWav(inputs / "b.wav", constant(2, 4800, 0.25f));
    const std::string bBytes = slurp(b);
    struct Case
    {
        const char* what;
        std::function<void(const fs::path&)> prepare; // makes DIR
        const char* message;
    };
    const Case cases[] = {
        {"a symbolic link to another input",
         [&](const fs::path& d) { fs::create_symlink(fs::absolute(b), d / "a.wav"); }, "would be written over"},
        {"a relative link to another input",
         [&](const fs::path& d) { fs::create_symlink("../inputs/b.wav", d / "a.wav"); }, "would be written over"},
        {"a hard link to another input", [&](const fs::path& d) { fs::create_hard_link(b, d / "a.wav"); },
         "would be written over"},
        {"two outputs leading to one file",
         [&](const fs::path& d) {
             std::ofstream(d / "b.wav") << "someone's file";
             fs::create_symlink("b.wav", d / "a.wav");
         },
         "would both be written to"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path outDir = dir / ("out" + std::to_string(n++));
        fs::create_directories(outDir);
        c.prepare(outDir);
        const auto before = filesIn(outDir);
        const Result r = run({"render", a, b, "--out-dir", outDir.string(), "--module", PROBE_MODULE}, dir);
        EXPECT_EQ(r.code, 2) << r.err;
        EXPECT_TRUE(contains(r.err, c.message)) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_EQ(slurp(b), bBytes);
        EXPECT_EQ(filesIn(outDir), before);
    }
}

// A render that fails part-way or cannot even start its output leaves OUT
// as it was (or absent) and nothing else beside it.
TEST(Tool, FailedRendersLeaveOutAsItWas)
{
    const auto dir = scratchDir();
    const fs::path work = dir / "work";
    fs::create_directories(work);
    const std::string in = writeWav(work / "in.wav", burst(2, 48000, 48000)); // 384 KB
    const fs::path out = work / "out.wav";
    for (const bool existing : {true, false}) {
        for (void (*limit)() : {&limitFilesTo64k, &limitFilesTo16Bytes}) {
            SCOPED_TRACE(std::string(existing ? "existing OUT" : "new OUT") +
                         (limit == &limitFilesTo64k ? ", fails part-way" : ", fails at the header"));
            if (existing)
                std::ofstream(out) << "a user's file";
            const auto before = filesIn(work);
            const Result r = run({"render", in, out.string(), "--module", PROBE_MODULE, "--quiet"}, dir, limit);
            EXPECT_EQ(r.code, 1) << r.err;
            EXPECT_EQ(filesIn(work), before);
            if (existing) {
                EXPECT_EQ(slurp(out), "a user's file");
            }
            fs::remove(out);
        }
    }
    // The same in the many-files form: the failed file's old output stays.
    const fs::path outDir = dir / "many";
    fs::create_directories(outDir);
    std::ofstream(outDir / "in.wav") << "a user's file";
    const Result r = run({"render", in, "--out-dir", outDir.string(), "--module", PROBE_MODULE}, dir, &limitFilesTo64k);
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_TRUE(contains(r.out, "FAILED")) << r.out;
    EXPECT_EQ(filesIn(outDir), std::set<std::string>{"in.wav"});
    EXPECT_EQ(slurp(outDir / "in.wav"), "a user's file");
}

// A finished render takes OUT's place as a user expects of a file written
// over: through a link the link stays and the file it leads to is new, an
// existing file keeps its permissions, a new one gets the umask's, and a
// device is written as it is.
TEST(Tool, OutputTakesThePlaceOfOut)
{
    const auto dir = scratchDir();
    const fs::path work = dir / "work";
    fs::create_directories(work / "elsewhere");
    const std::string in = writeWav(work / "in.wav", constant(2, 480, 0.25f));
    const fs::path linked = work / "elsewhere" / "real.wav", link = work / "link.wav";
    std::ofstream(linked) << "an older render";
    fs::create_symlink("elsewhere/real.wav", link);
    const fs::path kept = work / "kept.wav", fresh = work / "fresh.wav";
    std::ofstream(kept) << "an older render";
    fs::permissions(kept, fs::perms(0640));
    for (const fs::path& out : {link, kept, fresh}) {
        SCOPED_TRACE(out.string());
        const Result r = run({"render", in, out.string(), "--module", PROBE_MODULE, "--quiet"}, dir);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(readPlanar(out), readPlanar(in));
    }
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(readPlanar(linked), readPlanar(in));
    EXPECT_EQ(fs::status(kept).permissions(), fs::perms(0640));
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(fs::status(fresh).permissions(), fs::perms(0666 & ~mask));
    EXPECT_EQ(filesIn(work), (std::set<std::string>{"elsewhere", "in.wav", "link.wav", "kept.wav", "fresh.wav"}));
    const Result levels = run({"render", in, "/dev/null", "--module", PROBE_MODULE, "--quiet"}, dir);
    EXPECT_EQ(levels.code, 0) << levels.err;
    EXPECT_TRUE(contains(levels.out, "out peak")) << levels.out;
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// Writes 16-bit mono material of the given length, quickly, and answers its path.
std::string writeLong16(const fs::path& path, int frames)
{
    tool::AudioFormat f;
    f.channels = 1;
    f.sampleRate = 48000;
    f.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    std::vector<float> samples(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i)
        samples[static_cast<std::size_t>(i)] = 0.5f * std::sin(0.01f * float(i % 628));
    tool::writeAudioFile(path.string(), f, samples);
    return path.string();
}

// Waits until done(), checking every millisecond; false after ten seconds.
bool waitFor(const std::function<bool()>& done)
{
    for (int i = 0; i < 10000; ++i) {
        if (done())
            return true;
        usleep(1000);
    }
    return false;
}

// SIGINT and SIGTERM during a render: the file being rendered is not
// written, what was finished is kept and reported, an existing OUT stays as
// it was, and the exit code tells the signal (130, 143).
TEST(Tool, InterruptedRendersKeepWhatWasFinished)
{
    const auto dir = scratchDir();
    const fs::path inputs = dir / "inputs";
    fs::create_directories(inputs);
    const std::string first = writeWav(inputs / "first.wav", constant(1, 4800, 0.25f));
    const std::string slow = writeLong16(inputs / "slow.wav", 48000 * 60); // a minute in blocks of one frame
    const std::string last = writeWav(inputs / "last.wav", constant(1, 4800, 0.25f));
    for (const auto& [sig, code] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
        SCOPED_TRACE(sig == SIGINT ? "SIGINT" : "SIGTERM");
        const fs::path outDir = dir / ("many-" + std::to_string(sig));
        fs::create_directories(outDir);
        std::ofstream(outDir / "slow.wav") << "a user's file";
        std::ofstream(outDir / "last.wav") << "another of the user's files";
        const std::size_t existing = filesIn(outDir).size();
        const pid_t pid = start({"render", first, slow, last, "--out-dir", outDir.string(), "--jobs", "1", "--block",
                                 "1", "--module", PROBE_MODULE},
                                dir);
        // first.wav is done and slow.wav under way once both have a file there.
        const bool begun = waitFor([&] {
            const auto now = filesIn(outDir);
            return now.count("first.wav") && now.size() >= existing + 2;
        });
        kill(pid, sig);
        const Result r = finish(pid, dir);
        ASSERT_TRUE(begun);
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.code, code) << r.err;
        EXPECT_TRUE(contains(r.out, "ok     " + first)) << r.out;
        EXPECT_FALSE(contains(r.out, "ok     " + slow)) << r.out;
        EXPECT_TRUE(contains(r.out, "interrupted: rendered 1 of 3 files")) << r.out;
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2) << r.out; // first.wav's line, the closing one
        EXPECT_TRUE(contains(r.err, "velmoran: interrupted")) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(filesIn(outDir), (std::set<std::string>{"first.wav", "slow.wav", "last.wav"}));
        EXPECT_EQ(readPlanar(outDir / "first.wav"), readPlanar(first));
        EXPECT_EQ(slurp(outDir / "slow.wav"), "a user's file");
        EXPECT_EQ(slurp(outDir / "last.wav"), "another of the user's files");
    }
    // One file.
    const fs::path work = dir / "one";
    fs::create_directories(work);
    const fs::path out = work / "out.wav";
    std::ofstream(out) << "a user's file";
    const auto before = filesIn(work);
    const pid_t pid = start({"render", slow, out.string(), "--block", "1", "--module", PROBE_MODULE}, dir);
    // The render has begun once its temporary appears (or OUT changes).
    const bool begun = waitFor([&] { return filesIn(work) != before || slurp(out) != "a user's file"; });
    kill(pid, SIGINT);
    const Result r = finish(pid, dir);
    ASSERT_TRUE(begun);
    EXPECT_EQ(r.code, 130) << r.err;
    EXPECT_TRUE(contains(r.err, "velmoran: interrupted")) << r.err;
    EXPECT_EQ(filesIn(work), before);
    EXPECT_EQ(slurp(out), "a user's file");
}

// A module whose output holds infinities and NaNs has failed: the levels
// describe the finite samples, the count of the others is given, the file is
// still written for inspection, and the exit code is 1.
TEST(Tool, NonFiniteOutputIsCountedAndFails)
{
    const auto dir = scratchDir();
    auto material = constant(2, 48000, 0.5f);
    std::fill(material[0].begin(), material[0].begin() + 15000, 0.8f);      // +inf
    std::fill(material[1].begin() + 100, material[1].begin() + 421, -0.8f); // NaN
    const std::string in = writeWav(dir / "in.wav", material);
    const fs::path out = dir / "out.wav";
    const Result r = run({"render", in, out.string(), "--module", PROBE_NONFINITE_MODULE}, dir);
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_TRUE(contains(r.err, "15,321 samples not finite")) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    // Both channels' output peaks are the finite 0.5, not "-inf" or "inf".
    EXPECT_TRUE(contains(r.out, "      1     -1.94     -4.30     -6.02     -6.02")) << r.out;
    EXPECT_TRUE(contains(r.out, "      2     -1.94     -5.98     -6.02     -6.02")) << r.out;
    EXPECT_TRUE(contains(r.out, "15,000 not finite")) << r.out;
    EXPECT_TRUE(contains(r.out, "321 not finite")) << r.out;
    ASSERT_TRUE(fs::exists(out));
    const auto written = readPlanar(out);
    ASSERT_EQ(written[0].size(), 48000u);
    EXPECT_TRUE(std::isinf(written[0][0]));
    EXPECT_TRUE(std::isnan(written[1][100]));

    const fs::path outDir = dir / "many";
    const Result many = run({"render", in, "--out-dir", outDir.string(), "--module", PROBE_NONFINITE_MODULE}, dir);
    EXPECT_EQ(many.code, 1) << many.err;
    EXPECT_EQ(many.out.rfind("FAILED " + in, 0), 0u) << many.out;
    EXPECT_TRUE(contains(many.out, "out peak -6.02 dBFS")) << many.out;
    EXPECT_TRUE(contains(many.out, "15,321 samples not finite")) << many.out;
    EXPECT_TRUE(fs::exists(outDir / "in.wav"));
    EXPECT_TRUE(contains(many.err, "1 of 1 files failed")) << many.err;
}

// Overwrites four bytes of a file at the given offset.
void patch(const fs::path& path, std::streamoff at, const std::string& bytes)
{
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(at);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// An input that holds fewer frames than its header promises (cut short, or
// a header that claims more) is rendered as far as it goes, and says so:
// the frames read against the frames promised, exit code 1.
TEST(Tool, ShortInputSaysHowMuchItHeld)
{
    const auto dir = scratchDir();
    struct Case
    {
        const char* name;
        int format;
        std::uintmax_t keep; // bytes kept of the whole file
    };
    const Case cases[] = {
        {"cut.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 100001},    {"cut16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 50000},
        {"cutx.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 60000}, {"cut.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 50000},
        {"cut.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 20000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path in = dir / c.name;
        writeAs(in, burst(2, 48000, 48000), c.format);
        fs::resize_file(in, c.keep);
        const fs::path out = dir / (std::string("out-") + c.name);
        const Result r = run({"render", in.string(), out.string(), "--module", PROBE_MODULE}, dir);
        EXPECT_EQ(r.code, 1) << r.err;
        ASSERT_TRUE(fs::exists(out));
        const std::size_t frames = readPlanar(out)[0].size();
        EXPECT_LT(frames, 48000u);
        char expected[128];
        std::snprintf(expected, sizeof expected, "read %zu of the 48,000 frames", frames);
        std::string wanted = expected;
        if (frames >= 1000)
            wanted.insert(wanted.find(' ', 5) - 3, ",");
        EXPECT_TRUE(contains(r.err, wanted)) << wanted << " in " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;

        const fs::path outDir = dir / (std::string("many-") + c.name);
        const Result many = run({"render", in.string(), "--out-dir", outDir.string(), "--module", PROBE_MODULE}, dir);
        EXPECT_EQ(many.code, 1) << many.err;
        EXPECT_EQ(many.out.rfind("FAILED", 0), 0u) << many.out;
        EXPECT_TRUE(contains(many.out, wanted)) << many.out;
        EXPECT_EQ(readPlanar(outDir / c.name)[0].size(), frames);
    }
    // A whole file says nothing of the kind.
    const std::string whole = writeAs(dir / "whole.wav", burst(2, 48000, 48000), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const Result r = run({"render", whole, (dir / "out.wav").string(), "--module", PROBE_MODULE}, dir);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(r.err.empty()) << r.err;
}

// A FLAC file whose header promises 2^30 stereo frames of 24 bits: 6 GiB
// once rendered. A WAV OUT becomes RF64, which falls back to a plain
// (extensible) WAV when it stays small; AIFF, which holds at most 4 GiB, is
// refused before anything is written.
TEST(Tool, OutputsTooLargeForTheirContainer)
{
    const auto dir = scratchDir();
    const fs::path in = dir / "claims.flac";
    writeAs(in, constant(2, 4800, 0.25f), SF_FORMAT_FLAC | SF_FORMAT_PCM_24);
    // STREAMINFO's 36-bit total sample count: the low 4 bits of byte 21, then bytes 22 to 25.
    std::string bytes = slurp(in);
    ASSERT_EQ(bytes.substr(0, 4), "fLaC");
    patch(in, 21, std::string(1, static_cast<char>(bytes[21] & 0xf0)) + std::string("\x40\0\0\0", 4));
    tool::AudioFormat claimed;
    {
        tool::AudioReader reader(in.string());
        claimed = reader.format();
    }
    ASSERT_EQ(claimed.frames, std::int64_t(1) << 30);
    // 24-bit samples into WAV stay 24-bit: 2^30 × 2 × 3 bytes, 6 GiB.
    const fs::path wav = dir / "out.wav", aiff = dir / "out.aiff";
    const Result r = run({"render", in.string(), wav.string(), "--module", PROBE_MODULE}, dir);
    EXPECT_EQ(r.code, 1) << r.err; // it holds far less than it promises
    EXPECT_TRUE(contains(r.err, "read 4,800 of the 1,073,741,824 frames")) << r.err;
    EXPECT_TRUE(contains(r.err, "RF64")) << r.err;
    tool::AudioFormat written;
    ASSERT_EQ(tool::readAudioFile(wav.string(), &written).size(), 2u * 4800);
    EXPECT_EQ(written.format & (SF_FORMAT_TYPEMASK | SF_FORMAT_SUBMASK), SF_FORMAT_WAVEX | SF_FORMAT_PCM_24);

    const Result refused = run({"render", in.string(), aiff.string(), "--module", PROBE_MODULE}, dir);
    EXPECT_EQ(refused.code, 1) << refused.err;
    EXPECT_TRUE(contains(refused.err, "AIFF holds at most 4 GiB")) << refused.err;
    EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << refused.err;
    EXPECT_FALSE(fs::exists(aiff));
}

// plot keeps what it draws per column of the picture, not per block: with
// one-frame blocks, eight times the input takes no more memory.
TEST(Tool, PlotMemoryDoesNotGrowWithTheInput)
{
    const auto dir = scratchDir();
    const std::string shorter = writeLong16(dir / "short.wav", 250000);
    const std::string longer = writeLong16(dir / "long.wav", 2000000);
    const Result a = run({"plot", shorter, "--block", "1", "--module", PROBE_METERS_MODULE, "--quiet"}, dir);
    ASSERT_EQ(a.code, 0) << a.err;
    const Result b = run({"plot", longer, "--block", "1", "--module", PROBE_METERS_MODULE, "--quiet"}, dir);
    ASSERT_EQ(b.code, 0) << b.err;
    // One record per block would take some 200 MB more.
    EXPECT_LT(b.maxResidentKb - a.maxResidentKb, 16 * 1024) << a.maxResidentKb << " KB, then " << b.maxResidentKb;
    EXPECT_EQ(inspect(dir / "long.png").width, 1280);
}

// ---------------------------------------------------------------------------
// Loudness: what --report writes, read back by key.

// A sine of the frequency at the level (dBFS of its peak) on the channels
// given, silence on the others.
std::vector<std::vector<float>> sine(int channels, const std::set<int>& on, double seconds, int rate, double dbfs,
                                     double hz = 1000.0, double phase = 0.0)
{
    const auto frames = static_cast<std::size_t>(seconds * rate);
    std::vector<std::vector<float>> out(static_cast<std::size_t>(channels), std::vector<float>(frames, 0.0f));
    const double amplitude = std::pow(10.0, dbfs / 20.0);
    for (int c : on)
        for (std::size_t i = 0; i < frames; ++i)
            out[static_cast<std::size_t>(c)][i] =
                static_cast<float>(amplitude * std::sin(2 * M_PI * hz * double(i) / rate + phase));
    return out;
}

// The text of a value in a JSON report: the nth object's (0 the first
// file's, the last one the totals') value of key, as written.
std::string jsonValue(const std::string& json, const std::string& key, int nth = 0)
{
    std::size_t at = 0;
    for (int i = 0; i <= nth; ++i) {
        at = json.find("\"" + key + "\": ", at);
        if (at == std::string::npos)
            return "(absent)";
        at += key.size() + 4;
    }
    const std::size_t end = json.find_first_of(",\n}", at);
    return json.substr(at, end - at);
}

double jsonNumber(const std::string& json, const std::string& key, int nth = 0)
{
    const std::string text = jsonValue(json, key, nth);
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    return end != text.c_str() && *end == '\0' ? v : NAN;
}

// The EBU's reference levels and BS.1770's weighting through the tool: the
// input side of a one-file report (the output went through the module).
TEST(Tool, LoudnessOfReferenceSignals)
{
    const auto dir = scratchDir();
    struct Case
    {
        const char* name;
        int channels;
        int rate;
        std::set<int> on;
        double dbfs;
        double lufs; // integrated, as BS.1770 weighs the channels
    };
    const Case cases[] = {
        {"stereo -23 dBFS", 2, 48000, {0, 1}, -23.0, -23.0}, // the sine's peak, per channel
        {"stereo -20 dBFS", 2, 48000, {0, 1}, -20.0, -20.0},
        {"stereo -23 dBFS at 44.1 kHz", 2, 44100, {0, 1}, -23.0, -23.0},
        {"mono: one channel", 1, 48000, {0}, -23.0, -26.0},
        {"5.1: left and right", 6, 48000, {0, 1}, -23.0, -23.0},
        {"5.1: the centre", 6, 48000, {2}, -23.0, -26.0},
        {"5.1: a surround, +1.5 dB", 6, 48000, {4}, -23.0, -24.5},
        {"5.1: both surrounds", 6, 48000, {4, 5}, -23.0, -21.5},
        {"5.1: all but the LFE", 6, 48000, {0, 1, 2, 4, 5}, -23.0, -26.0 + 10 * std::log10(3 + 2 * 1.41)},
        {"4 channels: each as a front one", 4, 48000, {3}, -23.0, -26.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string in = writeWav(dir / "in.wav", sine(c.channels, c.on, 10.0, c.rate, c.dbfs), c.rate);
        const fs::path report = dir / "report.json";
        const Result r = run({"render", in, (dir / "out.wav").string(), "--quiet", "--report", report.string()}, dir);
        ASSERT_EQ(r.code, 0) << r.err;
        const std::string json = slurp(report);
        EXPECT_NEAR(jsonNumber(json, "in_integrated_lufs"), c.lufs, 0.1) << json;
        EXPECT_NEAR(jsonNumber(json, "in_sample_peak_dbfs"), c.dbfs, 0.01) << json;
        EXPECT_NEAR(jsonNumber(json, "in_range_lu"), 0.0, 0.1) << json;
    }

    // A sine at a quarter of the rate, sampled 45 degrees off its crests:
    // every sample 3 dB under the peak between them.
    const std::string between = writeWav(dir / "between.wav", sine(2, {0, 1}, 5.0, 48000, -6.0, 12000.0, M_PI / 4));
    const fs::path report = dir / "between.json";
    const Result r = run({"render", between, (dir / "out.wav").string(), "--report", report.string()}, dir);
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string json = slurp(report);
    EXPECT_NEAR(jsonNumber(json, "in_sample_peak_dbfs"), -9.01, 0.05) << json;
    EXPECT_NEAR(jsonNumber(json, "in_true_peak_dbtp"), -6.0, 0.5) << json;
    EXPECT_GT(jsonNumber(json, "in_true_peak_dbtp"), jsonNumber(json, "in_sample_peak_dbfs") + 2.5) << json;
    // The table a single render prints says the same.
    EXPECT_TRUE(contains(r.out, "loudness  integrated     range  true peak  sample peak")) << r.out;
    EXPECT_TRUE(contains(r.out, "gain change ")) << r.out;

    // The highest true peak after louder samples: 2 s of 100 Hz at -3 dBFS,
    // then that sine at -1.5 dB whose samples stay 3 dB lower. The slices
    // that cannot raise the true peak are passed over; these can.
    auto later = sine(2, {0, 1}, 2.0, 48000, -3.0, 100.0);
    const auto burst = sine(2, {0, 1}, 2.0, 48000, -1.5, 12000.0, M_PI / 4);
    for (std::size_t c = 0; c < later.size(); ++c)
        later[c].insert(later[c].end(), burst[c].begin(), burst[c].end());
    const std::string laterPath = writeWav(dir / "later.wav", later);
    const fs::path laterReport = dir / "later.json";
    const Result laterRun =
        run({"render", laterPath, (dir / "out.wav").string(), "--quiet", "--report", laterReport.string()}, dir);
    ASSERT_EQ(laterRun.code, 0) << laterRun.err;
    const std::string laterJson = slurp(laterReport);
    EXPECT_NEAR(jsonNumber(laterJson, "in_sample_peak_dbfs"), -3.0, 0.01) << laterJson;
    EXPECT_NEAR(jsonNumber(laterJson, "in_true_peak_dbtp"), -1.5, 0.5) << laterJson;
    EXPECT_GT(jsonNumber(laterJson, "in_true_peak_dbtp"), -2.5) << laterJson;

    // The last frame counts too: silence but for it, in blocks that fill no
    // whole buffer of the measuring.
    auto last = sine(2, {}, 1.0, 48000, 0.0);
    last[1].back() = 0.5f;
    const std::string lastPath = writeWav(dir / "last.wav", last);
    const fs::path lastReport = dir / "last.json";
    const Result lastRun = run(
        {"render", lastPath, (dir / "out.wav").string(), "--quiet", "--block", "100", "--report", lastReport.string()},
        dir);
    ASSERT_EQ(lastRun.code, 0) << lastRun.err;
    const std::string lastJson = slurp(lastReport);
    EXPECT_NEAR(jsonNumber(lastJson, "in_sample_peak_dbfs"), -6.02, 0.01) << lastJson;
    EXPECT_GE(jsonNumber(lastJson, "in_true_peak_dbtp"), -6.03) << lastJson;
}

// Silence is minus infinity, never a number: "-inf" in JSON and CSV, the
// gain change null (JSON) or empty (CSV). So is the loudness of a file
// shorter than a gating block (400 ms), whose peaks are measured all the same.
TEST(Tool, SilenceReportsMinusInfinity)
{
    const auto dir = scratchDir();
    struct Case
    {
        std::string in;
        double peak; // dBFS, the sample peak of input and output
        const char* csvTail;
    };
    const Case cases[] = {
        {writeWav(dir / "silence.wav", constant(2, 48000, 0.0f)), -INFINITY,
         ",48000,-inf,0,-inf,-inf,-inf,0,-inf,-inf,"}, // the gain change empty
        {writeWav(dir / "short.wav", sine(2, {0, 1}, 0.399, 48000, -23.0)), -23.0,
         ",48000,-inf,0,-23.0000,-23.0000,-inf,0,-23.0000,-23.0000,"},
    };
    for (const Case& c : cases) {
        for (const char* name : {"r.json", "r.csv"}) {
            SCOPED_TRACE(c.in + " " + name);
            const fs::path report = dir / name;
            const Result r =
                run({"render", c.in, (dir / "out.wav").string(), "--module", PROBE_MODULE, "--report", report.string()},
                    dir);
            ASSERT_EQ(r.code, 0) << r.err;
            EXPECT_TRUE(contains(r.out, "\ninput           -inf      0.00")) << r.out;
            EXPECT_TRUE(contains(r.out, "gain change unknown (silence, or under 0.4 s)\n")) << r.out;
            const std::string text = slurp(report);
            if (contains(name, "json")) {
                for (const char* key : {"in_integrated_lufs", "out_integrated_lufs"})
                    EXPECT_EQ(jsonValue(text, key), "\"-inf\"") << key << "\n" << text;
                for (const char* key : {"in_sample_peak_dbfs", "out_sample_peak_dbfs", "out_true_peak_dbtp"}) {
                    if (std::isinf(c.peak))
                        EXPECT_EQ(jsonValue(text, key), "\"-inf\"") << key << "\n" << text;
                    else
                        EXPECT_NEAR(jsonNumber(text, key), c.peak, 0.01) << key << "\n" << text;
                }
                EXPECT_EQ(jsonValue(text, "gain_change_lu"), "null") << text;
                EXPECT_EQ(jsonValue(text, "in_range_lu"), "0") << text;
            } else {
                std::istringstream lines(text);
                std::string header, row;
                std::getline(lines, header);
                std::getline(lines, row);
                const std::string tail = c.csvTail;
                EXPECT_EQ(row.substr(row.size() - std::min(row.size(), tail.size())), tail) << header << "\n" << row;
            }
        }
    }
}

// File names as they come, with commas, quotes, a backslash and a line
// break: JSON escapes them, CSV quotes such a field and doubles its quotes.
TEST(Tool, ReportsQuoteFileNames)
{
    const auto dir = scratchDir();
    const fs::path out = dir / "out";
    struct Name
    {
        std::string file, json, csv; // csv: the quotes doubled
        bool quoted;                 // in CSV
    };
    const Name names[] = {
        {"say \"hi\", then.wav", "say \\\"hi\\\", then.wav", "say \"\"hi\"\", then.wav", true},
        {"line\nbreak \\ x.wav", "line\\u000abreak \\\\ x.wav", "line\nbreak \\ x.wav", true},
        {"plain.wav", "plain.wav", "plain.wav", false},
    };
    std::vector<std::string> args = {"render"};
    for (const Name& n : names)
        args.push_back(writeWav(dir / n.file, sine(2, {0, 1}, 1.0, 48000, -23.0)));
    args.insert(args.end(), {"--out-dir", out.string(), "--module", PROBE_MODULE, "--report"});
    for (const char* name : {"r.json", "r.csv"}) {
        SCOPED_TRACE(name);
        args.push_back((dir / name).string());
        const Result r = run(args, dir);
        args.pop_back();
        ASSERT_EQ(r.code, 0) << r.err;
        const std::string text = slurp(dir / name);
        for (const Name& n : names) {
            SCOPED_TRACE(n.file);
            if (contains(name, "json")) {
                EXPECT_TRUE(contains(text, "\"input\": \"" + (dir / "").string() + n.json + "\",\n")) << text;
                EXPECT_TRUE(contains(text, "\"output\": \"" + (out / "").string() + n.json + "\",\n")) << text;
            } else {
                const std::string q = n.quoted ? "\"" : "";
                std::string row = "\nfile,";
                for (const fs::path& d : {dir, out}) {
                    row += q;
                    row += (d / "").string();
                    row += n.csv;
                    row += q;
                    row += ",";
                }
                row += "true,,1,2,48000,";
                EXPECT_TRUE(contains(text, row)) << text;
            }
        }
    }
}

// The report's fields, for a batch with a file that fails: one object (JSON)
// or row (CSV) per file in the order given, then the totals, the album
// loudness over the files rendered and the highest true peak.
TEST(Tool, LoudnessReportSchema)
{
    const auto dir = scratchDir();
    const std::string quiet = writeWav(dir / "a-quiet.wav", sine(2, {0, 1}, 10.0, 48000, -23.0));
    const std::string loud = writeWav(dir / "b-loud.wav", sine(2, {0, 1}, 10.0, 48000, -13.0));
    const std::string broken = (dir / "c-broken.wav").string();
    std::ofstream(broken) << "not audio";
    const std::vector<std::string> fileKeys = {"kind",
                                               "input",
                                               "output",
                                               "ok",
                                               "seconds",
                                               "channels",
                                               "sample_rate",
                                               "in_integrated_lufs",
                                               "in_range_lu",
                                               "in_true_peak_dbtp",
                                               "in_sample_peak_dbfs",
                                               "out_integrated_lufs",
                                               "out_range_lu",
                                               "out_true_peak_dbtp",
                                               "out_sample_peak_dbfs",
                                               "gain_change_lu",
                                               "target_met"};
    for (const char* name : {"r.json", "r.CSV"}) {
        SCOPED_TRACE(name);
        const fs::path report = dir / ("reports-" + std::string(name)) / name;
        fs::create_directories(report.parent_path());
        const Result r = run({"render", quiet, loud, broken, "--out-dir", (dir / "out").string(), "--module",
                              PROBE_MODULE, "--set", "Gain=-6", "--report", report.string(), "--check-target", "-29"},
                             dir);
        EXPECT_EQ(r.code, 1) << r.err; // the failure outweighs the missed target
        // Nothing beside the report: it was written under a temporary name and renamed.
        EXPECT_EQ(filesIn(report.parent_path()), std::set<std::string>{name});
        const std::string text = slurp(report);
        if (contains(name, "json")) {
            // Files in the order given, then the totals.
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(jsonValue(text, "kind", i), "\"file\"") << text;
            EXPECT_EQ(jsonValue(text, "kind", 3), "\"album\"") << text;
            for (const std::string& key : fileKeys)
                EXPECT_NE(jsonValue(text, key), "(absent)") << key;
            EXPECT_EQ(jsonValue(text, "ok", 2), "false") << text;
            EXPECT_TRUE(contains(jsonValue(text, "error"), "cannot read audio file")) << text;
            EXPECT_NEAR(jsonNumber(text, "gain_change_lu", 0), -6.0, 0.01) << text;
            EXPECT_EQ(jsonValue(text, "target_met", 0), "true") << text; // -29 within 1 LU
            EXPECT_EQ(jsonValue(text, "target_met", 1), "false") << text;
            // The totals: -23 and -13 LUFS for 10 s each, gated together, and the louder one's peak.
            EXPECT_NEAR(jsonNumber(text, "in_integrated_lufs", 2), 10 * std::log10((0.005 + 0.05) / 2), 0.1) << text;
            EXPECT_NEAR(jsonNumber(text, "out_true_peak_dbtp", 2), jsonNumber(text, "out_true_peak_dbtp", 1), 1e-9);
            EXPECT_EQ(jsonNumber(text, "files", 1), 3) << text;
            EXPECT_EQ(jsonNumber(text, "failed"), 1) << text;
            EXPECT_EQ(jsonNumber(text, "target_missed"), 1) << text;
            EXPECT_NEAR(jsonNumber(text, "true_peak_dbtp"), -1.0, 1e-9) << text; // the target's ceiling
        } else {
            std::istringstream lines(text);
            std::string line;
            std::vector<std::string> rows;
            while (std::getline(lines, line))
                rows.push_back(line);
            ASSERT_EQ(rows.size(), 5u) << text; // the header, three files, the totals
            std::string header;
            for (const std::string& key : fileKeys)
                header += (header.empty() ? "" : ",") + key;
            EXPECT_EQ(rows[0],
                      header.substr(0, header.find(",seconds")) + ",error" + header.substr(header.find(",seconds")));
            EXPECT_EQ(
                rows[1].rfind("file," + quiet + "," + (dir / "out" / "a-quiet.wav").string() + ",true,,10,2,48000,", 0),
                0u)
                << rows[1];
            EXPECT_EQ(rows[3].rfind("file," + broken + ",", 0), 0u) << rows[3];
            EXPECT_EQ(rows[4].rfind("album,,,false,1 of 3 files failed,20,,,", 0), 0u) << rows[4];
        }
    }
    const Result refused = run({"render", quiet, (dir / "x.wav").string(), "--report", "r.txt"}, dir);
    EXPECT_EQ(refused.code, 2) << refused.err;
    EXPECT_TRUE(contains(refused.err, "--report writes FILE.json or FILE.csv")) << refused.err;
    EXPECT_FALSE(fs::exists(dir / "x.wav"));

    // An input is read by its content, whatever its name: a report on it, or
    // on an output, is refused before anything is written.
    const fs::path takes = dir / "takes";
    fs::create_directories(takes);
    const std::string take = writeWav(takes / "take.json", sine(2, {0, 1}, 1.0, 48000, -23.0));
    const std::string linked = (takes / "linked.csv").string();
    fs::copy_file(take, linked);
    fs::create_symlink(linked, takes / "link.csv");
    const std::string kept = slurp(take), out = (dir / "y.wav").string(), many = (dir / "many").string();
    const std::vector<std::vector<std::string>> onAudio = {
        {take, out, "--report", take},
        {take, out, "--report", (takes / "." / "take.json").string()},
        {linked, out, "--report", (takes / "link.csv").string()},
        {quiet, take, "--out-dir", many, "--report", take},
        {quiet, take, "--out-dir", many, "--report", (fs::path(many) / "take.json").string()},
    };
    // render ARGS through the probe module.
    auto renderWith = [&](const std::vector<std::string>& args) {
        std::vector<std::string> command = {"render"};
        command.insert(command.end(), args.begin(), args.end());
        command.insert(command.end(), {"--module", PROBE_MODULE});
        return run(command, dir);
    };
    for (const auto& args : onAudio) {
        SCOPED_TRACE(joined(args));
        const Result r = renderWith(args);
        EXPECT_EQ(r.code, 2) << r.err;
        EXPECT_TRUE(contains(r.err, "would be written over")) << r.err;
        EXPECT_TRUE(slurp(take) == kept && slurp(linked) == kept) << "an input was written over";
        EXPECT_FALSE(fs::exists(out));
        EXPECT_FALSE(fs::exists(many));
    }

    // A report may go into the --out-dir the batch makes, beside the outputs.
    const fs::path fresh = dir / "fresh";
    const Result inOutDir = run({"render", quiet, "--out-dir", fresh.string(), "--module", PROBE_MODULE, "--report",
                                 (fresh / "r.csv").string()},
                                dir);
    EXPECT_EQ(inOutDir.code, 0) << inOutDir.err;
    EXPECT_EQ(filesIn(fresh), (std::set<std::string>{"a-quiet.wav", "r.csv"}));
    // Into any other folder that is not there, it fails before a file is rendered.
    const std::string nowhere = (dir / "nowhere" / "r.json").string();
    const std::vector<std::vector<std::string>> toNowhere = {
        {take, out, "--report", nowhere},
        {quiet, "--out-dir", (dir / "other").string(), "--report", nowhere},
    };
    for (const auto& args : toNowhere) {
        SCOPED_TRACE(joined(args));
        const Result r = renderWith(args);
        EXPECT_EQ(r.code, 1) << r.err;
        EXPECT_TRUE(contains(r.err, "there is no folder")) << r.err;
        EXPECT_FALSE(fs::exists(out));
        EXPECT_FALSE(fs::exists(dir / "other"));
    }

    // A file written for inspection (its input ends before its header says)
    // has its measures, and is left out of the totals with the failures.
    const std::string cut = writeWav(dir / "d-cut.wav", sine(2, {0, 1}, 10.0, 48000, -13.0));
    fs::resize_file(cut, fs::file_size(cut) / 2);
    const fs::path cutReport = dir / "cut.json";
    const Result cutRun = run({"render", quiet, cut, "--out-dir", (dir / "cut").string(), "--module", PROBE_MODULE,
                               "--report", cutReport.string()},
                              dir);
    EXPECT_EQ(cutRun.code, 1) << cutRun.err;
    const std::string cutJson = slurp(cutReport);
    EXPECT_EQ(jsonValue(cutJson, "ok", 1), "false") << cutJson;
    EXPECT_TRUE(contains(cutJson, "frames its header promises\",\n")) << cutJson;
    EXPECT_NEAR(jsonNumber(cutJson, "in_integrated_lufs", 1), -13.0, 0.1) << cutJson;
    EXPECT_NEAR(jsonNumber(cutJson, "in_integrated_lufs", 2), -23.0, 0.1) << cutJson; // the quiet file's alone
    EXPECT_NEAR(jsonNumber(cutJson, "in_sample_peak_dbfs", 2), -23.0, 0.01) << cutJson;
    EXPECT_NEAR(jsonNumber(cutJson, "seconds", 2), 10.0, 1e-9) << cutJson;
    EXPECT_EQ(jsonNumber(cutJson, "failed"), 1) << cutJson;
    // So with one file: the totals are over none.
    const Result cutAlone =
        run({"render", cut, (dir / "cut.wav").string(), "--module", PROBE_MODULE, "--report", cutReport.string()}, dir);
    EXPECT_EQ(cutAlone.code, 1) << cutAlone.err;
    const std::string aloneJson = slurp(cutReport);
    EXPECT_NEAR(jsonNumber(aloneJson, "in_integrated_lufs", 0), -13.0, 0.1) << aloneJson;
    for (const char* key : {"in_integrated_lufs", "out_true_peak_dbtp", "out_sample_peak_dbfs"})
        EXPECT_EQ(jsonValue(aloneJson, key, 1), "\"-inf\"") << key << "\n" << aloneJson;
    EXPECT_EQ(jsonNumber(aloneJson, "seconds", 1), 0) << aloneJson;
}

// --check-target: the verdict on each file's line, exit code 3 when an
// output misses it and nothing failed, 2 for a target that is no number.
TEST(Tool, CheckTargetSetsTheExitCode)
{
    const auto dir = scratchDir();
    // -23 LUFS, its peaks at -23 dBFS; the probe module passes it unchanged.
    const std::string in = writeWav(dir / "in.wav", sine(2, {0, 1}, 10.0, 48000, -23.0));
    const std::string other = writeWav(dir / "other.wav", sine(2, {0, 1}, 10.0, 48000, -16.0));
    const std::string same = writeWav(dir / "same.wav", sine(2, {0, 1}, 10.0, 48000, -23.0));
    // -0.5 LUFS, its true peak -0.5 dBTP: over the default ceiling, under 0.
    const std::string hot = writeWav(dir / "hot.wav", sine(2, {0, 1}, 10.0, 48000, -0.5));
    const std::string out = (dir / "out.wav").string();
    struct Case
    {
        std::vector<std::string> files;
        const char* target;
        int code;
        const char* verdict;
    };
    const Case cases[] = {
        {{in, out}, "-23", 0, "target -23.0 LUFS, ceiling -1.0 dBTP: met"},
        {{in, out}, "-22.1", 0, "target -22.1 LUFS, ceiling -1.0 dBTP: met"},
        {{in, out}, "-21.8", 3, "MISSED (integrated -23.0 LUFS)"},
        {{in, out}, "-23:-24", 3, "MISSED (true peak -23.0 dBTP)"},
        {{in, out}, "-14:-24", 3, "MISSED (integrated -23.0 LUFS, true peak -23.0 dBTP)"},
        {{hot, out}, "-0.5", 3, "target -0.5 LUFS, ceiling -1.0 dBTP: MISSED (true peak -0.5 dBTP)"},
        {{hot, out}, "-0.5:0", 0, "target -0.5 LUFS, ceiling 0.0 dBTP: met"},
        {{in, other, "--out-dir", (dir / "both").string()}, "-16", 3, "target -16.0 LUFS, ceiling -1.0 dBTP: met"},
        {{in, other, "--out-dir", (dir / "both").string()}, "-16.5:-5", 3, "MISSED (integrated -23.0 LUFS)"},
        {{in, same, "--out-dir", (dir / "same").string()}, "-23", 0, "target -23.0 LUFS, ceiling -1.0 dBTP: met"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.files) + " --check-target " + c.target);
        std::vector<std::string> args = {"render"};
        args.insert(args.end(), c.files.begin(), c.files.end());
        args.insert(args.end(), {"--module", PROBE_MODULE, "--check-target", c.target});
        const Result r = run(args, dir);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_TRUE(contains(r.out, c.verdict)) << r.out;
    }
    // In a batch the verdict ends each file's line, which starts as before.
    const Result batch = run(
        {"render", in, other, "--out-dir", (dir / "lines").string(), "--module", PROBE_MODULE, "--check-target", "-16"},
        dir);
    std::istringstream lines(batch.out);
    std::string first, second;
    std::getline(lines, first);
    std::getline(lines, second);
    EXPECT_EQ(first.rfind("ok     " + in + " -> ", 0), 0u) << first;
    EXPECT_TRUE(contains(first, "; target -16.0 LUFS, ceiling -1.0 dBTP: MISSED (integrated -23.0 LUFS)")) << first;
    EXPECT_TRUE(contains(second, "; target -16.0 LUFS, ceiling -1.0 dBTP: met")) << second;
    for (const char* bad : {"loud", "abc", "-14:", ":-1", "-14:-1:0", "-14::-1", "nan", "-14:NaN", "inf", "-23:inf",
                            "-1e400", "-200", " -14", "-14 ", "0x10", "-14,5"}) {
        SCOPED_TRACE(bad);
        const Result r = run({"render", in, out, "--module", PROBE_MODULE, "--check-target", bad}, dir);
        EXPECT_EQ(r.code, 2) << r.err;
        EXPECT_TRUE(contains(r.err, "--check-target takes LUFS[:TP]")) << r.err;
    }
}

// The plot's loudness panel: a steady tone through a gain of -12 dB, then
// silence. While the tone lasts the input's short-term trace (dark grey,
// found nowhere else) lies 12 LU over the output's (blue); in the silence
// the momentary loudness is gone to the floor while the short-term one
// decays, from 3 to 20 LU under the tone's.
TEST(Tool, PlotDrawsTheLoudnessOfInputAndOutput)
{
    const auto dir = scratchDir();
    auto tone = sine(2, {0, 1}, 6.0, 48000, -20.0);
    for (auto& channel : tone)
        channel.resize(channel.size() + 3 * 48000, 0.0f); // then 3 s of silence
    const std::string in = writeWav(dir / "tone.wav", tone);
    const fs::path png = dir / "tone.png";
    const Result r = run({"plot", in, png.string(), "--module", PROBE_MODULE, "--set", "Gain=-12"}, dir);
    ASSERT_EQ(r.code, 0) << r.err;
    cairo_surface_t* s = cairo_image_surface_create_from_png(png.c_str());
    ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
    const int width = cairo_image_surface_get_width(s), height = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    auto near = [&](int x, int y, int red, int green, int blue) {
        const std::uint32_t px = reinterpret_cast<const std::uint32_t*>(data + y * stride)[x];
        return std::abs(int((px >> 16) & 0xff) - red) < 8 && std::abs(int((px >> 8) & 0xff) - green) < 8 &&
               std::abs(int(px & 0xff) - blue) < 8;
    };
    // The rows of a colour in a column, from top to bottom.
    auto rows = [&](int x, int from, int red, int green, int blue) {
        std::vector<int> found;
        for (int y = from; y < height; ++y)
            if (near(x, y, red, green, blue))
                found.push_back(y);
        return found;
    };
    const int steady = width * 4 / 10; // 4 s of 9: every window full of the tone
    const std::vector<int> input = rows(steady, 0, 77, 77, 87);
    ASSERT_EQ(input.size(), 1u);
    const std::vector<int> output = rows(steady, input[0] + 1, 26, 89, 204);
    ASSERT_FALSE(output.empty());
    const double lu = double(output[0] - input[0]) / 12.0; // pixels per LU
    EXPECT_GT(lu, 1.5) << input[0] << " " << output[0];
    const int silent = width * 95 / 100;
    const std::vector<int> decaying = rows(silent, 0, 77, 77, 87);
    ASSERT_EQ(decaying.size(), 1u);
    EXPECT_GT(decaying[0], input[0] + 3 * lu);
    EXPECT_LT(decaying[0], input[0] + 20 * lu);
    // The input's momentary trace (light grey) is nowhere above the floor
    // but at the short-term trace's edges.
    for (const int y : rows(silent, input[0] - 10, 158, 158, 168))
        EXPECT_TRUE(std::abs(y - decaying[0]) <= 2 || y > input[0] + 38 * lu) << y;
    cairo_surface_destroy(s);
}

} // namespace
