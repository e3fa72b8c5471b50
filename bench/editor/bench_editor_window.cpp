// The editor's idle as a host under X11 meets it: the built module loaded by
// our host library, its editor opened into a real window (a top-level window
// of the host's own xcb connection), effEditIdle timed with the process's CPU
// clock around each call, as a host profiling its main thread sees it. The
// X server is the one DISPLAY names, else an Xvfb started for the run; with
// neither every case is skipped.
//
// VELMORAN_BENCH_BASELINE_MODULE may name another build of the module (main's,
// say): its editor then opens beside this build's in a window of its own and
// takes its idle in the same iteration, under the same conditions; "x main"
// is this build's idle over the other's.
//
// Baselines of the same run, timed the same way: an empty dispatcher call
// (effGetVstVersion) and one xcb_poll_for_event on the host's connection,
// which every host makes per idle anyway; with meters moving, the host's own
// put_image of as many bytes as the idle sent, flushed.
//
// The socket calls of the idle are counted (tests/module/SocketCalls.h):
// "sent B/idle" is what it sends to the X server (requests), "writes/idle"
// the calls that send it, "reads/idle" and "polls/idle" what it asks of the
// kernel to take events.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/Effect.h"
#include "host/Module.h"
#include "tests/module/SocketCalls.h"

extern char** environ;

namespace {

double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

template <typename F> double timed(F&& f)
{
    const double start = cpuSeconds();
    f();
    return cpuSeconds() - start;
}

// An X server for the run: DISPLAY's, else an Xvfb of our own, which picks a
// free display and tells its number once it takes connections.
class Display
{
public:
    Display()
    {
        if (const char* name = std::getenv("DISPLAY"); name && *name && tryConnect())
            return;
        startXvfb();
    }
    ~Display()
    {
        if (connection)
            xcb_disconnect(connection);
        if (server > 0) {
            kill(server, SIGTERM);
            waitpid(server, nullptr, 0);
        }
    }
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    xcb_connection_t* get() const { return connection; }
    xcb_screen_t* screen() const { return xcb_setup_roots_iterator(xcb_get_setup(connection)).data; }
    const std::string& problem() const { return why; }

private:
    bool tryConnect()
    {
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c)) {
            xcb_disconnect(c);
            return false;
        }
        connection = c;
        return true;
    }

    void startXvfb()
    {
        int ready[2];
        if (pipe(ready) != 0) {
            why = "no pipe for Xvfb";
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, ready[0]);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const std::string fd = std::to_string(ready[1]);
        const char* argv[] = {"Xvfb",    "-displayfd", fd.c_str(),     "-nolisten", "tcp",
                              "-screen", "0",          "1280x1024x24", nullptr};
        const int spawned = posix_spawnp(&server, "Xvfb", &actions, nullptr, const_cast<char* const*>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(ready[1]);
        if (spawned != 0) {
            server = 0;
            close(ready[0]);
            why = "neither DISPLAY nor Xvfb";
            return;
        }
        char number[32] = {};
        std::size_t got = 0;
        pollfd p{ready[0], POLLIN, 0};
        while (got + 1 < sizeof number && ::poll(&p, 1, 10000) > 0) {
            const ssize_t n = ::read(ready[0], number + got, sizeof number - 1 - got);
            if (n <= 0)
                break;
            got += static_cast<std::size_t>(n);
            if (std::memchr(number, '\n', got))
                break;
        }
        close(ready[0]);
        std::string display(":");
        display.append(number, std::strcspn(number, "\n"));
        if (display.size() < 2 || setenv("DISPLAY", display.c_str(), 1) != 0 || !tryConnect())
            why = "Xvfb did not start";
    }

    xcb_connection_t* connection = nullptr;
    pid_t server = 0;
    std::string why;
};

Display& display()
{
    static Display d;
    return d;
}

constexpr int kFrames = 512;
constexpr int kCompOn = 5, kExpOn = 12;

// A build's editor open in a mapped top-level window of the host, the effect
// resumed so that the host's audio blocks may run between idles.
struct OpenEditor
{
    OpenEditor(xcb_connection_t* c, const char* modulePath, int x) : connection(c)
    {
        effect = std::make_unique<host::Effect>(host::Module::load(modulePath), 48000.0f, kFrames);
        const auto size = effect->editorSize();
        const int w = size ? size->width : 400, h = size ? size->height : 400;
        xcb_screen_t* screen = display().screen();
        parent = xcb_generate_id(c);
        const std::uint32_t events = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_create_window(c, XCB_COPY_FROM_PARENT, parent, screen->root, static_cast<std::int16_t>(x), 0,
                          static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK, &events);
        gc = xcb_generate_id(c);
        xcb_create_gc(c, gc, parent, 0, nullptr);
        xcb_map_window(c, parent);
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); // the window exists
        effect->resume();
        // NOLINTNEXTLINE(performance-no-int-to-ptr): the host interface passes the X11 window id as a pointer
        open = effect->openEditor(reinterpret_cast<void*>(static_cast<std::uintptr_t>(parent)));
        inputs.assign(static_cast<std::size_t>(effect->numInputs()), std::vector<float>(kFrames, 0.0f));
        outputs.assign(static_cast<std::size_t>(effect->numOutputs()), std::vector<float>(kFrames, 0.0f));
        for (auto& b : inputs)
            in.push_back(b.data());
        for (auto& b : outputs)
            out.push_back(b.data());
        // The first picture goes out and the window's expose is answered:
        // idle until idles send nothing (or long enough for any editor).
        for (int quiet = 0, k = 0; quiet < 20 && k < 500; ++k) {
            const socketcalls::Counts counts = socketcalls::during([&] { effect->idleEditor(); });
            quiet = counts.bytesSent == 0 ? quiet + 1 : 0;
            while (xcb_generic_event_t* e = xcb_poll_for_event(connection))
                std::free(e);
        }
    }
    ~OpenEditor()
    {
        effect.reset();
        xcb_free_gc(connection, gc);
        xcb_destroy_window(connection, parent);
        xcb_flush(connection);
    }
    OpenEditor(const OpenEditor&) = delete;
    OpenEditor& operator=(const OpenEditor&) = delete;

    // One audio block at level (a sine, 0 for silence) on every input.
    void process(float level)
    {
        for (auto& b : inputs)
            for (int i = 0; i < kFrames; ++i)
                b[static_cast<std::size_t>(i)] = level * std::sin(0.05f * static_cast<float>(phase + i));
        phase = (phase + kFrames) % 100000;
        effect->process(in.data(), out.data(), kFrames);
        ++blocks;
    }
    void setParameter(int index, float value) { effect->setParameter(index, value); }

    // One idle as the host calls it: the time it takes, its socket calls added up.
    double idle()
    {
        vst::AEffect* raw = effect->raw();
        double t = 0;
        const socketcalls::Counts c = socketcalls::during(
            [&] { t = timed([&] { raw->dispatcher(raw, vst::effEditIdle, 0, 0, nullptr, 0.0f); }); });
        calls.writes += c.writes;
        calls.bytesSent += c.bytesSent;
        calls.reads += c.reads;
        calls.polls += c.polls;
        lastSent = c.bytesSent;
        cpu += t;
        ++idles;
        return t;
    }

    xcb_connection_t* connection;
    std::unique_ptr<host::Effect> effect;
    xcb_window_t parent = 0;
    xcb_gcontext_t gc = 0;
    bool open = false;
    std::vector<std::vector<float>> inputs, outputs;
    std::vector<float*> in, out;
    int phase = 0;
    long blocks = 0;
    socketcalls::Counts calls;
    long lastSent = 0;
    double cpu = 0;
    long idles = 0;
};

const char* baselineModule()
{
    const char* path = std::getenv("VELMORAN_BENCH_BASELINE_MODULE");
    return path && *path ? path : nullptr;
}

// This build's editor and, when given, the baseline build's, side by side.
struct Editors
{
    explicit Editors(benchmark::State& state)
    {
        if (!display().get()) {
            state.SkipWithError(("no X server: " + display().problem()).c_str());
            return;
        }
        mine = std::make_unique<OpenEditor>(display().get(), VELMORAN_MODULE_PATH, 0);
        if (const char* path = baselineModule())
            main = std::make_unique<OpenEditor>(display().get(), path, 640);
        if (!mine->open || (main && !main->open)) {
            state.SkipWithError("the editor did not open");
            mine.reset();
        }
    }
    explicit operator bool() const { return mine != nullptr; }

    // f on each editor. The first to send to the X server wakes it, which
    // costs the sender more than the next: the order alternates per turn.
    void nextTurn() { mainFirst = !mainFirst; }
    template <typename F> void each(F&& f)
    {
        if (main && mainFirst)
            f(*main);
        f(*mine);
        if (main && !mainFirst)
            f(*main);
    }

    void report(benchmark::State& state, double emptyCall, double hostPoll) const
    {
        const auto n = static_cast<double>(mine->idles);
        auto perIdle = [n](double v) { return v / n; };
        state.counters["idle us"] = perIdle(mine->cpu) * 1e6;
        state.counters["empty call us"] = perIdle(emptyCall) * 1e6;
        state.counters["host poll us"] = perIdle(hostPoll) * 1e6;
        state.counters["x empty call"] = mine->cpu / emptyCall;
        state.counters["x host poll"] = mine->cpu / hostPoll;
        state.counters["sent B/idle"] = perIdle(static_cast<double>(mine->calls.bytesSent));
        state.counters["writes/idle"] = perIdle(static_cast<double>(mine->calls.writes));
        state.counters["reads/idle"] = perIdle(static_cast<double>(mine->calls.reads));
        state.counters["polls/idle"] = perIdle(static_cast<double>(mine->calls.polls));
        if (main) {
            state.counters["main idle us"] = perIdle(main->cpu) * 1e6;
            state.counters["main sent B/idle"] = perIdle(static_cast<double>(main->calls.bytesSent));
            state.counters["x main"] = mine->cpu / main->cpu;
        }
    }

    std::unique_ptr<OpenEditor> mine, main;
    bool mainFirst = false;
};

// Idles of the editors, each after what the host does before it
// (between(editor)), with the baselines timed on this build's; after(editor)
// follows this build's idle.
template <typename Between, typename After>
void runIdles(benchmark::State& state, Editors& editors, Between&& between, After&& after)
{
    double emptyCall = 0, hostPoll = 0;
    OpenEditor& mine = *editors.mine;
    vst::AEffect* raw = mine.effect->raw();
    xcb_connection_t* c = display().get();
    for ([[maybe_unused]] auto _ : state) {
        editors.nextTurn();
        editors.each(between);
        emptyCall += timed([&] { raw->dispatcher(raw, vst::effGetVstVersion, 0, 0, nullptr, 0.0f); });
        hostPoll += timed([&] { std::free(xcb_poll_for_event(c)); });
        double t = 0;
        editors.each([&](OpenEditor& e) {
            const double spent = e.idle();
            if (&e == &mine) {
                t = spent;
                after(e);
            }
        });
        state.SetIterationTime(t);
    }
    editors.report(state, emptyCall, hostPoll);
}

// The host's audio blocks, then idles until the meters have taken them.
template <typename Block> void settle(Editors& editors, Block&& block)
{
    for (int k = 0; k < 200; ++k)
        editors.each([&](OpenEditor& e) {
            block(e);
            e.effect->idleEditor();
        });
}

// Nothing changes: no audio runs, no value moves.
void BM_IdleAtRest(benchmark::State& state)
{
    Editors editors(state);
    if (editors)
        runIdles(
            state, editors, [](OpenEditor&) {}, [](OpenEditor&) {});
}
BENCHMARK(BM_IdleAtRest)->UseManualTime()->Iterations(20000)->Repetitions(5)->ReportAggregatesOnly(true);

// The host plays silence between idles, as a transport at rest does: the
// meters are asked for and answered, but none of them changes.
void BM_IdleAtRestWithSilence(benchmark::State& state)
{
    Editors editors(state);
    if (!editors)
        return;
    auto silence = [](OpenEditor& e) { e.process(0.0f); };
    settle(editors, silence);
    runIdles(state, editors, silence, [](OpenEditor&) {});
}
BENCHMARK(BM_IdleAtRestWithSilence)->UseManualTime()->Iterations(20000)->Repetitions(5)->ReportAggregatesOnly(true);

// The compressor and expander work on a tone that jumps between loud and
// quiet every 20 blocks, so the meters move at every idle; baseline: the
// host's own put_image of as many bytes as this build's idle sent, flushed,
// after an audio block as the idle comes (the server asleep again: the
// first request after a pause costs the sender its wake-up).
void BM_IdleMetersMoving(benchmark::State& state)
{
    Editors editors(state);
    if (!editors)
        return;
    editors.each([](OpenEditor& e) {
        e.setParameter(kCompOn, 1.0f);
        e.setParameter(kExpOn, 1.0f);
    });
    auto tone = [](OpenEditor& e) { e.process(e.blocks % 40 < 20 ? 0.03f : 0.9f); };
    settle(editors, tone);
    double present = 0;
    std::vector<std::uint32_t> pixels(16384, 0x336699u);
    xcb_connection_t* c = display().get();
    // The same number of bytes in rows of 64 pixels from the host.
    auto hostPresent = [&](OpenEditor& e) {
        tone(e);
        const long rows = std::min<long>(e.lastSent / 256, static_cast<long>(pixels.size()) / 64);
        if (rows > 0)
            present += timed([&] {
                xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, e.parent, e.gc, 64, static_cast<std::uint16_t>(rows), 0, 0,
                              0, 24, static_cast<std::uint32_t>(rows * 256),
                              reinterpret_cast<const std::uint8_t*>(pixels.data()));
                xcb_flush(c);
            });
    };
    runIdles(state, editors, tone, hostPresent);
    state.counters["host present us"] = present / static_cast<double>(editors.mine->idles) * 1e6;
    state.counters["x host present"] = present > 0 ? editors.mine->cpu / present : 0.0;
}
BENCHMARK(BM_IdleMetersMoving)->UseManualTime()->Iterations(20000)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
