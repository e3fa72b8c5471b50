/*
 * Renders many files into one directory on several threads, reporting them in the order they were
 * given. renderBatch first checks names, outputs and settings, then starts threads that draw file
 * indices from a shared counter. A thread keeps one module instance for as long as rate and
 * channel count stay the same and leaves its result in the file's own slot. The calling thread
 * waits on a condition variable, prints the slots that are ready, redraws the bar, and adds up the
 * totals after joining the threads.
 */
#include "tools/velmoran/Batch.h"

#include "host/Module.h"
#include "tools/velmoran/AudioFile.h"
#include "tools/velmoran/FileRender.h"
#include "tools/velmoran/OwnModule.h"
#include "tools/velmoran/Progress.h"
#include "tools/velmoran/Renderer.h"
#include "tools/velmoran/StopSignals.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sched.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace tool {

namespace {

namespace fs = std::filesystem;

// As for a single file: shorter work renders without a bar.
constexpr double kProgressSeconds = 5.0;
// The longest the calling thread sleeps between looks at the results, so the bar moves even while
// no file finishes.
constexpr auto kRedraw = std::chrono::milliseconds(100);
// Failed inputs named in the closing message; the lines above name them all.
constexpr std::size_t kNamedFailures = 3;

// Instances are created, configured and closed one at a time.
std::mutex g_instanceLock;

// One worker's instance of the module and the configuration it was made for.
class Worker
{
public:
    // Options are copied, so changing quiet here does not reach the other workers. No instance is
    // made yet; that waits for the first file's format.
    Worker(std::shared_ptr<host::Module> module, const ProcessOptions& options)
        : m_module(std::move(module)), m_options(options)
    {
        m_options.quiet = true; // the notes were given when the settings were checked
    }
    ~Worker() { discard(); }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Renders in into out and answers the file's line; throws when it fails.
    // A render that is written but failed all the same (an input shorter
    // than its header promises, output not finite) answers ok false.
    // measure and loudness receive what was measured.
    std::string render(const std::string& in, const std::string& out,
                       const std::function<void(std::int64_t)>& progressed, double& seconds, bool& ok,
                       const std::optional<LoudnessTarget>& target, FileMeasure& measure,
                       std::unique_ptr<RenderLoudness>& loudness)
    {
        // The input is opened and checked against the instance before the output is created, so an
        // input that cannot be rendered fails before there is anything to write.
        AudioReader reader(in);
        const AudioFormat format = reader.format();
        host::Effect& effect = instanceFor(format);
        checkInput(format, effect, in);
        const OutputFormat output = outputFormatFor(format, out);
        Renderer renderer(effect, format.channels, m_options.block);
        // Declared before the writer, so that on an exception the writer is destroyed, and its
        // file closed, first.
        PendingOutput pending(out);
        AudioWriter writer(pending.path(), output.format, output.plainWavWhenSmall);
        loudness = std::make_unique<RenderLoudness>(format.channels, format.sampleRate);
        const std::int64_t read = streamFile(reader, renderer, &writer, m_options.block, progressed,
                                             m_options.align ? alignmentDelay(effect) : 0, loudness.get());
        // The writer is closed before commit(): a failure to finish the file throws here, and the
        // output is not committed.
        writer.close();
        loudness->finish();
        pending.commit();
        effect.suspend();
        seconds = double(renderer.framesDone()) / format.sampleRate;
        measure = measureOf(in, out, format, renderer, *loudness, target);

        char head[96];
        std::snprintf(head, sizeof head, ": %.2f s, %d ch at %d Hz; ", seconds, format.channels, format.sampleRate);
        std::string line = in + " -> " + out + head + renderer.summaryLine();
        const std::string faults = renderFaults(reader, read, renderer, false);
        if (!faults.empty())
            line += "; " + faults;
        // Faults and non-finite samples do not throw: the file is already committed by now, so the
        // caller learns of them through ok and the line.
        ok = faults.empty() && renderer.nonFiniteOutput() == 0;
        if (!ok)
            line += " (written, for inspection)";
        if (!output.note.empty())
            line += "; " + output.note;
        measure.ok = ok;
        if (!ok)
            measure.error = renderFaults(reader, read, renderer);
        if (measure.verdict)
            line += "; " + targetText(*target, *measure.verdict, measure.out);
        return line;
    }

    // Closes the instance, which may have stopped part-way through a file.
    void discard()
    {
        std::lock_guard<std::mutex> lock(g_instanceLock);
        m_effect.reset();
    }

private:
    // Reuses the instance when rate and channels match the previous file; block size and settings
    // are the same throughout a worker. Files at 48, 48 and 44.1 kHz with equal channels need two
    // instances.
    host::Effect& instanceFor(const AudioFormat& format)
    {
        if (m_effect && m_rate == format.sampleRate && m_channels == format.channels)
            return *m_effect;
        // Held from closing the old instance to configuring the new one, so no other worker
        // creates, configures or closes one in between.
        std::lock_guard<std::mutex> lock(g_instanceLock);
        m_effect.reset();
        // Kept in a local until configure() has succeeded. If it throws, m_effect stays null, so
        // the next file starts afresh instead of meeting a half-configured instance.
        auto effect = std::make_unique<host::Effect>(m_module, static_cast<float>(format.sampleRate), m_options.block);
        configure(*effect, m_options);
        m_effect = std::move(effect);
        m_rate = format.sampleRate;
        m_channels = format.channels;
        return *m_effect;
    }

    std::shared_ptr<host::Module> m_module;
    ProcessOptions m_options;
    std::unique_ptr<host::Effect> m_effect;
    // Rate and channels describe m_effect and mean nothing while it is null, so discard() need not
    // reset them.
    int m_rate = 0;
    int m_channels = 0;
};

// A file's slot in the results. The defaults describe a file no worker has finished, which is how
// files left over after a signal are recognised.
struct Outcome
{
    bool done = false;
    bool interrupted = false; // stopped by a signal, nothing written
    bool ok = false;
    std::string line;
    double audioSeconds = 0;
    FileMeasure measure;
    std::unique_ptr<RenderLoudness> loudness; // only what the album loudness needs, once done
};

std::string collision(const std::string& first, const std::string& second, const std::string& output)
{
    return first + " and " + second + " would both be written to " + output;
}

std::string overwrite(const std::string& input, const std::string& outDir)
{
    return input + " is in " + outDir + " already and would be written over (choose another --out-dir)";
}

// The file a path leads to (through links, hard ones too), when it exists.
std::optional<std::pair<dev_t, ino_t>> fileIdentity(const std::string& path)
{
    // stat follows symbolic links, and hard links share device and inode, so two paths to one file
    // compare equal. A failed stat counts as no file.
    struct stat st = {};
    if (stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return std::pair{st.st_dev, st.st_ino};
}

// Refuses outputs that would land on an input or on each other, whichever
// links in DIR lead there.
void checkOutputs(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs,
                  const std::string& outDir)
{
    // If two inputs are the same file, emplace keeps the first index; that is enough to name one
    // of them.
    std::map<std::pair<dev_t, ino_t>, std::size_t> inputFiles;
    for (std::size_t i = 0; i < inputs.size(); ++i)
        if (auto id = fileIdentity(inputs[i]))
            inputFiles.emplace(*id, i);
    std::map<std::string, std::size_t> targets;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        if (auto id = fileIdentity(outputs[i])) {
            if (auto hit = inputFiles.find(*id); hit != inputFiles.end()) {
                // An output that is its own input usually means that --out-dir is the directory
                // the input lies in; one that leads to another input needs a different message.
                if (hit->second == i)
                    throw UsageError(overwrite(inputs[i], outDir));
                throw UsageError(outputs[i] + " leads to the input " + inputs[hit->second] +
                                 ", which would be written over (choose another --out-dir)");
            }
        }
        // Keyed by what writeTarget answers rather than by the output's name, and also for outputs
        // that do not exist yet, which have no identity to compare.
        auto [seen, fresh] = targets.emplace(writeTarget(outputs[i]), i);
        if (!fresh)
            throw UsageError(collision(inputs[seen->second], inputs[i], seen->first));
    }
}

} // namespace

// Counts the cores this process may run on, which can be fewer than the machine has.
// hardware_concurrency may answer 0 when it does not know, hence the floor of 1.
int availableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
    return std::max(1u, std::thread::hardware_concurrency());
}

// Keeps the file name with its extension and drops the directories: "takes/a.wav" with "out" gives
// "out/a.wav". Inputs from different directories can therefore collide, which renderBatch checks
// for.
std::string batchOutputPath(const std::string& input, const std::string& outDir)
{
    return (fs::path(outDir) / fs::path(input).filename()).string();
}

BatchReport renderBatch(const std::vector<std::string>& inputs, const std::string& outDir,
                        const ProcessOptions& options, int jobs, std::FILE* report, bool progressBar,
                        const std::optional<LoudnessTarget>& target)
{
    if (inputs.empty())
        throw UsageError("render --out-dir DIR takes at least one IN");
    const std::size_t count = inputs.size();
    std::vector<std::string> outputs;
    std::map<std::string, std::string> byName;
    for (const std::string& in : inputs) {
        const std::string name = fs::path(in).filename().string();
        // A path such as "takes/" has an empty file name and would make the output directory
        // itself the target.
        if (name.empty() || name == "." || name == "..")
            throw UsageError("'" + in + "' names no file");
        auto [seen, fresh] = byName.emplace(name, in);
        if (!fresh)
            throw UsageError(collision(seen->second, in, batchOutputPath(in, outDir)));
        outputs.push_back(batchOutputPath(in, outDir));
    }
    checkOutputs(inputs, outputs, outDir);

    // The settings are checked once, before any file is touched.
    std::shared_ptr<host::Module> module = host::Module::load(resolveModule(options.module));
    {
        // The probe is declared after the guard, so it is closed before the lock is released.
        // Settings it rejects end the batch before the output directory is created.
        std::lock_guard<std::mutex> lock(g_instanceLock);
        host::Effect probe(module, 48000.0f, options.block);
        configure(probe, options);
    }
    std::error_code ec;
    // A directory that already exists is no error here.
    fs::create_directories(outDir, ec);
    if (ec)
        throw Failure("cannot create " + outDir + ": " + ec.message());

    // The bar's whole: the frames every readable file promises, read only
    // when a bar may be drawn.
    const bool mayDraw = progressBar && isatty(STDERR_FILENO);
    // Stays 0 for unreadable files, and for the whole batch when no bar may be drawn; the workers'
    // arithmetic on framesDone holds either way.
    std::vector<std::int64_t> expected(count, 0);
    std::int64_t totalFrames = 0;
    double totalSeconds = 0;
    for (std::size_t i = 0; i < count && mayDraw; ++i) {
        try {
            AudioReader reader(inputs[i]);
            expected[i] = std::max<std::int64_t>(reader.format().frames, 0);
            totalFrames += expected[i];
            totalSeconds += double(expected[i]) / reader.format().sampleRate;
        } catch (const std::exception&) {
            // Reported when its worker comes to it.
        }
    }

    const int wanted = jobs > 0 ? jobs : availableCores();
    // No more workers than files: on 8 cores with jobs 0, three files get three workers.
    const int workers = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(std::max(wanted, 1)), count));

    // Guards outcomes, finished and workersDone. The vector keeps its size from here on, so
    // pointers into its slots remain valid.
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Outcome> outcomes(count);
    std::size_t finished = 0;
    std::atomic<std::size_t> next{0};
    std::atomic<std::int64_t> framesDone{0};

    std::size_t workersDone = 0;
    // Run by every thread, each with a Worker of its own. The captures are references to locals of
    // renderBatch, so the threads must be joined before it returns.
    auto work = [&]() {
        Worker worker(module, options);
        while (!StopSignals::requested()) {
            // fetch_add hands an index to one thread alone, in input order. Counting past the end
            // is harmless, as the thread then leaves the loop.
            const std::size_t i = next.fetch_add(1);
            if (i >= count)
                break;
            Outcome outcome;
            std::int64_t reported = 0;
            auto progressed = [&](std::int64_t done) {
                // done is the total for this file, so just the increase is added: reports of 4096
                // and then 8192 add 4096 twice.
                framesDone.fetch_add(done - reported, std::memory_order_relaxed);
                reported = done;
            };
            try {
                outcome.line = worker.render(inputs[i], outputs[i], progressed, outcome.audioSeconds, outcome.ok,
                                             target, outcome.measure, outcome.loudness);
                outcome.loudness->keepOnlyForAlbum();
            } catch (const Interrupted&) {
                worker.discard();
                outcome.interrupted = true;
            } catch (const std::exception& e) {
                // The instance may be in any state after a failure, so it is closed and the next
                // file gets a new one. One bad file does not stop the batch.
                worker.discard();
                outcome.line = e.what();
                outcome.measure.error = e.what();
            } catch (...) {
                // Catching everything is needed because an exception that leaves a thread function
                // ends the whole process.
                worker.discard();
                outcome.line = inputs[i] + ": failed for an unknown reason";
            }
            // A file ends at its share of the bar, however far it got.
            framesDone.fetch_add(expected[i] - reported, std::memory_order_relaxed);
            // An interrupted file leaves its slot not done, a gap that the printing loop below
            // stops at.
            outcome.done = !outcome.interrupted;
            {
                std::lock_guard<std::mutex> guard(lock);
                outcomes[i] = std::move(outcome);
                ++finished;
            }
            changed.notify_one();
        }
        {
            // Changed under the lock so that the waiting thread sees the count together with the
            // slots written before it.
            std::lock_guard<std::mutex> guard(lock);
            ++workersDone;
        }
        changed.notify_one();
    };

    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int k = 0; k < workers; ++k) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error&) {
            // Throwing is possible just while no thread runs: destroying a joinable std::thread
            // would end the process.
            if (threads.empty())
                throw Failure("cannot start a worker thread");
            break; // fewer workers, same work
        }
    }

    Progress bar(totalFrames, mayDraw && totalSeconds > kProgressSeconds);
    BatchReport result;
    result.files = static_cast<int>(count);
    result.workers = static_cast<int>(threads.size());
    std::size_t printed = 0;
    std::vector<const RenderLoudness*> rendered;
    // Called with the lock held, once per finished file. It fills the report's lists in input
    // order, whatever order the files finished in.
    auto print = [&](std::size_t i) {
        Outcome& o = outcomes[i];
        ++result.finished;
        o.measure.input = inputs[i];
        o.measure.output = outputs[i];
        result.measures.push_back(o.measure);
        if (o.measure.verdict && !o.measure.verdict->met())
            ++result.missedTarget;
        // A file written with faults counts as failed and stays out of the audio time and the
        // totals. The pointer remains owned by the slot in outcomes, which outlives totalsOf
        // below.
        if (o.ok) {
            result.audioSeconds += o.audioSeconds;
            rendered.push_back(o.loudness.get());
        } else {
            ++result.failed;
            result.failedInputs.push_back(inputs[i]);
        }
        if (report) {
            bar.clear();
            std::fprintf(report, "%-6s %s\n", o.ok ? "ok" : "FAILED", o.line.c_str());
            std::fflush(report);
        }
    };
    {
        std::unique_lock<std::mutex> guard(lock);
        while (printed < count) {
            // Releases the lock while waiting. A missed or spurious wake-up does no harm, since
            // the state is looked at again each time round.
            changed.wait_for(guard, kRedraw);
            // Stops at the first file not done: if file 2 finishes before file 1, its line waits
            // and both are then printed together.
            for (; printed < count && outcomes[printed].done; ++printed)
                print(printed);
            // With every worker gone no gap can still fill, so waiting on would not end.
            if (workersDone == threads.size() && printed < count) {
                // Stopped by a signal: what was finished after the file that was not.
                result.interruptedBy = StopSignals::received();
                for (; printed < count; ++printed)
                    if (outcomes[printed].done)
                        print(printed);
                break;
            }
            bar.update(framesDone.load(std::memory_order_relaxed),
                       std::to_string(finished) + " of " + std::to_string(count) + " files");
        }
    }
    // The lock was released with the block above. Joining while holding it would deadlock, as a
    // worker may still need it to count itself out.
    for (std::thread& t : threads)
        t.join();
    bar.finish();
    result.totals = totalsOf(rendered);
    result.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (report) {
        // With 9 of 10 files finished and 1 of those failed, the line says 8 of 10.
        std::fprintf(report, "%s%d of %d files, %.2f s of audio in %.2f s with %d worker%s%s\n",
                     result.interruptedBy ? "interrupted: rendered " : "rendered ", result.finished - result.failed,
                     result.files, result.audioSeconds, result.wallSeconds, result.workers,
                     result.workers == 1 ? "" : "s", result.interruptedBy ? "; the others are not written" : "");
        std::fflush(report);
    }
    return result;
}

// Counts every failure but names at most three: five failures among twelve files give "5 of 12
// files failed (a.wav, b.wav, c.wav, ...)".
std::string failureSummary(const BatchReport& report)
{
    std::string names;
    for (std::size_t i = 0; i < report.failedInputs.size() && i < kNamedFailures; ++i)
        names += (i ? ", " : "") + report.failedInputs[i];
    if (report.failedInputs.size() > kNamedFailures)
        names += ", ...";
    return std::to_string(report.failed) + " of " + std::to_string(report.files) + " files failed (" + names + ")";
}

} // namespace tool
