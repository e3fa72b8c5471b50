// velmoran gui: the module's editor in a window of the tool's own, embedded
// as a DAW embeds it, with audio processed in a loop at real-time pace.
//
// Threads: the main thread makes the window, opens, idles and closes the
// editor; one audio thread calls the effect's process entry and nothing else.
#include "tools/velmoran/Commands.h"

#include "toolkit/CPlatformWindow.h"
#include "tools/velmoran/AudioFile.h"
#include "tools/velmoran/CallLog.h"
#include "tools/velmoran/FileRender.h"
#include "tools/velmoran/Renderer.h"
#include "tools/velmoran/StopSignals.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <thread>

namespace tool {

namespace {

using Clock = std::chrono::steady_clock;

// Editor idles per second, as hosts run them.
constexpr double kIdleRate = 30.0;

// The tool's own window draws nothing: the editor's child window covers it,
// and only the close box matters.
class IgnoredEvents final : public CPlatformWindowEvents
{
public:
    void platformMouseDown(const CPoint&, long) override {}
    void platformMouseMoved(const CPoint&, long) override {}
    void platformMouseUp(const CPoint&, long) override {}
    void platformMouseExited() override {}
    void platformWheel(const CPoint&, float, long) override {}
    bool platformKeyDown(CKeyCode&) override { return false; }
    void platformExpose(const CRect&) override {}
    void platformFocusLost() override {}
};

// The material, interleaved, played in a loop block by block on a thread of
// its own, each block at the time its frames are due. Everything is sized
// before the thread starts; the loop allocates nothing.
class AudioLoop
{
public:
    AudioLoop(host::Effect& effect, std::vector<float> material, int channels, int block)
        : m_renderer(effect, channels, block), m_material(std::move(material)), m_channels(channels), m_block(block),
          m_rate(effect.sampleRate()),
          m_output(static_cast<std::size_t>(block) * static_cast<std::size_t>(std::max(channels, 1)))
    {
        // The open editor asks for the meters; the host does not.
        m_renderer.setMeterReading(false);
        const std::size_t needed = static_cast<std::size_t>(block) * static_cast<std::size_t>(channels);
        if (m_material.size() < needed)
            m_material.resize(needed, 0.0f); // silence, or a file shorter than one block padded
        m_frames = static_cast<std::int64_t>(m_material.size() / static_cast<std::size_t>(std::max(channels, 1)));
        m_thread = std::thread([this] { run(); });
    }
    ~AudioLoop() { stop(); }
    AudioLoop(const AudioLoop&) = delete;
    AudioLoop& operator=(const AudioLoop&) = delete;

    void stop()
    {
        m_stop.store(true, std::memory_order_relaxed);
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    void run()
    {
        std::int64_t position = 0;
        auto due = Clock::now();
        while (!m_stop.load(std::memory_order_relaxed)) {
            const int n = static_cast<int>(std::min<std::int64_t>(m_block, m_frames - position));
            m_renderer.process(m_material.data() + position * m_channels, m_output.data(), n);
            position += n;
            if (position >= m_frames)
                position = 0;
            due += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(double(n) / m_rate));
            // A thread that fell far behind (a stopped process) starts again
            // from now instead of catching up at full speed.
            const auto now = Clock::now();
            if (now - due > std::chrono::seconds(1))
                due = now;
            std::this_thread::sleep_until(due);
        }
    }

    Renderer m_renderer;
    std::vector<float> m_material;
    int m_channels;
    int m_block;
    double m_rate;
    std::vector<float> m_output;
    std::int64_t m_frames = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace

int runGui(const GuiArgs& args)
{
    if (args.modules.size() > 1 || (!args.modules.empty() && !args.options.module.empty()))
        throw UsageError("gui takes one MODULE");
    ProcessOptions options = args.options;
    if (!args.modules.empty())
        options.module = args.modules.front();
    const std::string& input = args.input;
    const std::string& logPath = args.logPath;
    const std::optional<double>& seconds = args.seconds;
    const std::optional<double>& scale = args.scale;

    AudioFormat format;
    std::vector<float> material;
    if (!input.empty())
        material = readAudioFile(input, &format);
    const float rate = input.empty() ? 48000.0f : static_cast<float>(format.sampleRate);
    std::optional<CallLog> log;
    if (!logPath.empty())
        log.emplace(logPath);

    auto effect = openEffect(options.module, rate, options.block);
    if (scale && effect->hasEditor())
        applyEditorScale(*effect, *scale);
    const std::optional<host::EditorSize> size = effect->editorSize();
    if (!size)
        throw Failure("the module has no editor: " + effect->module().path());
    if (!input.empty())
        checkInput(format, *effect, input);
    if (log)
        effect->observeCalls([&log](const host::HostCall& call) { log->write(call); });
    configure(*effect, options);

    const std::string title = "velmoran: " + effect->effectName();
    std::unique_ptr<CPlatformWindow> window = createPlatformWindow(nullptr, size->width, size->height, title.c_str());
    if (!window)
        throw Failure("no X display to open a window on (is DISPLAY set?)");
    std::printf("window 0x%lx\n", window->getNativeHandle());
    std::fflush(stdout);

    // The parent as a DAW hands it over: the X11 window id in the pointer.
    void* parent = reinterpret_cast<void*>(static_cast<std::uintptr_t>(window->getNativeHandle())); // NOLINT
    if (!effect->openEditor(parent))
        throw Failure("the module's editor did not open in the window");
    const int channels = input.empty() ? std::max(effect->numInputs(), 1) : format.channels;
    std::optional<AudioLoop> audio;
    audio.emplace(*effect, std::move(material), channels, options.block);

    StopSignals signals;
    IgnoredEvents ignored;
    const auto start = Clock::now();
    const auto tick = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / kIdleRate));
    auto due = start;
    int status = 0;
    for (;;) {
        if (StopSignals::requested() || window->closeRequested())
            break;
        if (seconds && Clock::now() - start >= std::chrono::duration<double>(*seconds))
            break;
        if (!window->dispatchEvents(ignored)) {
            std::fprintf(stderr, "velmoran: the connection to the display is gone\n");
            status = 1;
            break;
        }
        effect->idleEditor();
        due += tick;
        const auto now = Clock::now();
        if (now > due)
            due = now;
        std::this_thread::sleep_until(due);
    }
    // As a DAW closes a plug-in's window: the editor goes while the audio
    // still runs, then the audio stops, then the module closes.
    effect->closeEditor();
    audio.reset();
    effect.reset();
    window.reset();
    return status;
}

} // namespace tool
