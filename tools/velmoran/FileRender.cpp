#include "tools/velmoran/FileRender.h"

#include "tools/velmoran/Options.h"
#include "tools/velmoran/StopSignals.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <pthread.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tool {

void checkInput(const AudioFormat& format, host::Effect& effect, const std::string& path)
{
    if (format.channels > effect.numInputs())
        throw Failure(path + " has " + std::to_string(format.channels) + " channels; the module takes at most " +
                      std::to_string(effect.numInputs()));
    if (auto rates = acceptedSampleRates(effect);
        rates && (format.sampleRate < rates->low || format.sampleRate > rates->high))
        throw Failure(path + " is sampled at " + std::to_string(format.sampleRate) + " Hz; the module takes " +
                      std::to_string(rates->low) + " to " + std::to_string(rates->high) + " Hz");
}

namespace {

void stopWhenAsked()
{
    if (const int signal = StopSignals::received())
        throw Interrupted(signal, "interrupted by " + signalName(signal));
}

// Samples in each buffer of a chunk: enough that handing chunks between
// threads costs little against the work on them, few enough to stay in the
// caches while they pass.
constexpr std::size_t kChunkSamples = std::size_t(1) << 16;
constexpr std::size_t kRingChunks = 4;

// A run of frames on its way from the file to OUT.
struct Chunk
{
    std::vector<float> in, out;
    int frames = 0;   // processed
    int fromFile = 0; // of them read from the file; the others flush the delay
    int skip = 0;     // output frames left out at the start, for the alignment
};

// What happens to every chunk, in this order.
enum Stage
{
    kRead,
    kProcess,
    kWrite,
    kObserve, // the levels and the observers
    kStages,
};
constexpr const char* kThreadNames[kStages] = {"velmoran read", "velmoran", "velmoran write", "velmoran levels"};

// The file's chunks through the stages, each stage on a thread of its own
// but processing, which stays on the caller's with the module. Chunks go
// round a ring of a few; a stage waits for the one before it, reading for
// the last to give a chunk back.
class Stream
{
public:
    Stream(AudioReader& reader, Renderer& renderer, AudioWriter* writer, int blockSize, int delay,
           const std::function<void(std::int64_t)>& progressed, RenderObserver* observer)
        : m_reader(reader), m_renderer(renderer), m_writer(writer), m_progressed(progressed), m_observer(observer),
          m_observeInStep(observer != nullptr && renderer.timeline() != nullptr),
          m_channels(static_cast<std::size_t>(reader.format().channels)), m_tail(std::max(delay, 0)), m_skip(m_tail)
    {
        // Whole blocks per chunk, so that the module sees full blocks until the last.
        m_frames = std::max(blockSize, static_cast<int>(kChunkSamples / m_channels) / blockSize * blockSize);
        const std::size_t samples = static_cast<std::size_t>(m_frames) * m_channels;
        // Fewer chunks when blocks beyond the usual size make them large already.
        m_ring.resize(samples > kChunkSamples ? 2 : kRingChunks);
        for (Chunk& c : m_ring) {
            c.in.resize(samples);
            c.out.resize(samples);
        }
        m_renderer.setLevelsApart(true);
    }
    ~Stream() { m_renderer.setLevelsApart(false); }
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    std::int64_t run()
    {
        stopWhenAsked();
        std::vector<std::jthread> threads;
        try {
            for (Stage stage : {kRead, kWrite, kObserve})
                if (used(stage))
                    threads.emplace_back([this, stage] {
                        // Named for whoever profiles a render.
                        pthread_setname_np(pthread_self(), kThreadNames[stage]);
                        loop(stage);
                    });
        } catch (const std::system_error&) {
            // No threads to be had: one stage after the other, as the threads would have.
            stop();
            threads.clear();
            return runInTurn();
        }
        start();
        loop(kProcess);
        threads.clear(); // joined, once they are through or told to stop
        if (m_fault)
            std::rethrow_exception(m_fault->error);
        return m_framesDone;
    }

private:
    bool used(Stage stage) const
    {
        switch (stage) {
        case kWrite:
            return m_writer != nullptr;
        case kObserve:
            return m_renderer.levelsApart() || (m_observer != nullptr && !m_observeInStep);
        default:
            return true;
        }
    }

    Chunk& chunk(std::int64_t k) { return m_ring[static_cast<std::size_t>(k % std::int64_t(m_ring.size()))]; }

    // Where the output that is kept begins.
    std::size_t skipped(const Chunk& c) const { return static_cast<std::size_t>(c.skip) * m_channels; }

    // Once c is processed: the timeline then has the columns that what the
    // observer adds to it falls into, whatever the chunks' size.
    void observe(const Chunk& c)
    {
        if (c.fromFile > 0)
            m_observer->input(c.in.data(), c.fromFile);
        if (c.frames > c.skip)
            m_observer->output(c.out.data() + skipped(c), c.frames - c.skip);
    }

    // Stage's work on chunk k; false when there is no chunk k (the end).
    bool step(Stage stage, std::int64_t k)
    {
        Chunk& c = chunk(k);
        switch (stage) {
        case kRead:
            return read(c, k);
        case kProcess:
            m_renderer.process(c.in.data(), c.out.data(), c.frames);
            c.skip = static_cast<int>(std::min<std::int64_t>(m_skip, c.frames));
            m_skip -= c.skip;
            if (m_observeInStep)
                observe(c);
            if (c.fromFile > 0) {
                m_framesDone += c.fromFile;
                if (m_progressed)
                    m_progressed(m_framesDone);
                stopWhenAsked();
            }
            return true;
        case kWrite:
            if (c.frames > c.skip)
                m_writer->write(c.out.data() + skipped(c), c.frames - c.skip);
            return true;
        case kObserve:
            if (m_renderer.levelsApart())
                m_renderer.addLevels(c.in.data(), c.out.data(), c.frames);
            if (m_observer && !m_observeInStep)
                observe(c);
            return true;
        default:
            return false;
        }
    }

    // The file's next frames, or after them the silence that pushes out
    // what the delay still holds.
    bool read(Chunk& c, std::int64_t k)
    {
        c.frames = c.fromFile = m_fileDone ? 0 : m_reader.read(c.in.data(), m_frames);
        m_fileDone = c.frames == 0;
        if (m_fileDone && m_tail > 0) {
            c.frames = static_cast<int>(std::min<std::int64_t>(m_tail, m_frames));
            std::fill(c.in.begin(), c.in.begin() + static_cast<std::ptrdiff_t>(c.frames * m_channels), 0.0f);
            m_tail -= c.frames;
        }
        if (c.frames > 0)
            return true;
        std::lock_guard<std::mutex> lock(m_lock);
        m_chunks = k;
        m_moved.notify_all();
        return false;
    }

    std::int64_t runInTurn()
    {
        m_stop = false;
        for (std::int64_t k = 0; step(kRead, k); ++k)
            for (Stage stage : {kProcess, kWrite, kObserve})
                if (used(stage))
                    step(stage, k);
        return m_framesDone;
    }

    // Runs stage over the chunks as the stages before it let it.
    void loop(Stage stage)
    {
        for (std::int64_t k = 0; waitFor(stage, k); ++k) {
            try {
                if (!step(stage, k))
                    return;
            } catch (...) {
                fail(stage, k, std::current_exception());
                return;
            }
            std::lock_guard<std::mutex> lock(m_lock);
            m_done[stage] = k + 1;
            m_moved.notify_all();
        }
    }

    // True once stage may take chunk k; false when the stream ends before
    // it or stops.
    bool waitFor(Stage stage, std::int64_t k)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        bool ready = false;
        m_moved.wait(lock, [&] {
            const bool ended = m_chunks >= 0 && k >= m_chunks;
            if (stage == kRead) {
                // The chunk comes free when every later stage is through with it.
                std::int64_t given = m_done[kProcess];
                for (Stage later : {kWrite, kObserve})
                    if (used(later))
                        given = std::min(given, m_done[later]);
                ready = m_started && k - given < std::int64_t(m_ring.size());
            } else {
                ready = m_done[stage == kProcess ? kRead : kProcess] > k;
            }
            return m_stop || ended || ready;
        });
        return ready && !m_stop;
    }

    void start()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_started = true;
        m_moved.notify_all();
    }

    void stop()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stop = true;
        m_moved.notify_all();
    }

    // Stops every stage; of several faults the one met first block after
    // block is told.
    void fail(Stage stage, std::int64_t k, std::exception_ptr error)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_fault || std::pair(k, stage) < std::pair(m_fault->chunk, m_fault->stage))
            m_fault = Fault{k, stage, std::move(error)};
        m_stop = true;
        m_moved.notify_all();
    }

    struct Fault
    {
        std::int64_t chunk;
        Stage stage;
        std::exception_ptr error;
    };

    AudioReader& m_reader;
    Renderer& m_renderer;
    AudioWriter* m_writer;
    const std::function<void(std::int64_t)>& m_progressed;
    RenderObserver* m_observer;
    const bool m_observeInStep; // with the timeline, into which it adds
    const std::size_t m_channels;
    int m_frames = 0; // per chunk at most
    std::vector<Chunk> m_ring;
    // Reading's own.
    bool m_fileDone = false;
    std::int64_t m_tail; // frames of silence still to follow the file
    // Processing's own.
    std::int64_t m_skip;           // output frames still to leave out
    std::int64_t m_framesDone = 0; // from the file

    std::mutex m_lock;
    std::condition_variable m_moved;
    std::array<std::int64_t, kStages> m_done{}; // chunks each stage is through with
    std::int64_t m_chunks = -1;                 // how many there are, once reading has come to the end
    bool m_started = false;
    bool m_stop = false;
    std::optional<Fault> m_fault;
};

} // namespace

std::int64_t streamFile(AudioReader& reader, Renderer& renderer, AudioWriter* writer, int blockSize,
                        const std::function<void(std::int64_t)>& progressed, int delay, RenderObserver* observer)
{
    Stream stream(reader, renderer, writer, blockSize, delay, progressed, observer);
    return stream.run();
}

std::string renderFaults(const AudioReader& reader, std::int64_t framesRead, const Renderer& renderer,
                         bool withNonFinite)
{
    std::vector<std::string> faults;
    if (framesRead < reader.promisedFrames())
        faults.push_back("read " + countText(framesRead) + " of the " + countText(reader.promisedFrames()) +
                         " frames its header promises");
    if (withNonFinite && renderer.nonFiniteOutput() > 0)
        faults.push_back(countText(renderer.nonFiniteOutput()) + " samples not finite");
    std::string text;
    for (const std::string& fault : faults)
        text.append(text.empty() ? "" : "; ").append(fault);
    return text;
}

bool samePath(const std::string& a, const std::string& b)
{
    std::error_code ec;
    return std::filesystem::exists(b, ec) && std::filesystem::equivalent(a, b, ec);
}

std::string writeTarget(const std::string& path)
{
    std::error_code ec;
    const std::filesystem::path target = std::filesystem::weakly_canonical(path, ec);
    return ec ? path : target.string();
}

namespace {

std::string errnoText()
{
    return std::error_code(errno, std::generic_category()).message();
}

// The process's umask, read without changing it (umask() would, for every thread).
mode_t currentUmask()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
    return 022;
}

} // namespace

PendingOutput::PendingOutput(const std::string& out) : m_out(out), m_target(writeTarget(out))
{
    struct stat replaced = {};
    const bool exists = stat(m_target.c_str(), &replaced) == 0;
    if (exists && !S_ISREG(replaced.st_mode)) {
        // A device or a pipe (/dev/null for the levels alone) is written as it is, never replaced.
        m_temporary = m_target;
        m_direct = true;
        return;
    }
    const std::filesystem::path target(m_target);
    // Hidden beside the target, in the same file system, so that the rename
    // is one step; named after the writing process, so that what a killed
    // worker left is told from what a live one is writing.
    std::string name = (target.parent_path() / std::string(".")
                                                   .append(target.filename().string())
                                                   .append(".velmoran-")
                                                   .append(std::to_string(getpid()))
                                                   .append("-XXXXXX.tmp"))
                           .string();
    const int fd = mkostemps(name.data(), 4, O_CLOEXEC);
    if (fd < 0)
        throw Failure("cannot write " + out + ": " + errnoText());
    m_temporary = name;
    const mode_t mode = exists ? replaced.st_mode & 07777 : 0666 & ~currentUmask();
    fchmod(fd, mode);
    close(fd);
}

PendingOutput::~PendingOutput()
{
    if (!m_committed && !m_direct)
        unlink(m_temporary.c_str());
}

void PendingOutput::commit()
{
    if (m_direct)
        return;
    // On the disk before it takes OUT's place, so that a crash cannot leave an empty OUT.
    const int fd = open(m_temporary.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || fsync(fd) != 0) {
        const std::string reason = errnoText();
        if (fd >= 0)
            close(fd);
        throw Failure("cannot write " + m_out + ": " + reason);
    }
    close(fd);
    if (rename(m_temporary.c_str(), m_target.c_str()) != 0)
        throw Failure("cannot write " + m_out + ": " + errnoText());
    m_committed = true;
}

} // namespace tool
