/*
 * Renders audio files through one effect module with options fixed at construction, and writes
 * samples held in memory to a file. A render picks the effect instance for the file's rate and
 * channel count, streams the file through it while levels and loudness are measured, and returns
 * them as a record. Instances are kept between files under one lock, and one whose render throws
 * is dropped. Both writers fill a pending output and commit it only after closing it.
 */
#include "python/FileJob.h"

#include "host/Effect.h"
#include "tools/velmoran/AudioFile.h"
#include "tools/velmoran/FileRender.h"
#include "tools/velmoran/OwnModule.h"
#include "tools/velmoran/Renderer.h"

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace pyhost {

FileRenderer::FileRenderer(tool::ProcessOptions options) : m_options(std::move(options))
{
    m_options.quiet = true; // nothing goes to the terminal of a worker
    m_module = host::Module::load(tool::resolveModule(m_options.module));
    // A trial instance, gone when the constructor ends: options that configure rejects throw here
    // instead of at the first file.
    host::Effect probe(m_module, 48000.0f, m_options.block);
    tool::configure(probe, m_options);
}

FileRenderer::~FileRenderer() = default;

// The caller must hold m_lock. Mono and stereo files at 44100 Hz get separate instances.
host::Effect& FileRenderer::instanceFor(int sampleRate, int channels)
{
    auto& slot = m_instances[{sampleRate, channels}];
    if (!slot) {
        auto effect = std::make_unique<host::Effect>(m_module, static_cast<float>(sampleRate), m_options.block);
        tool::configure(*effect, m_options);
        // Stored only once configured, so a throw above leaves the slot empty, never half set up.
        slot = std::move(effect);
    }
    return *slot;
}

FileRecord FileRenderer::render(const std::string& in, const std::string& out)
{
    // Held for the whole render: threads sharing one renderer take turns, and the time spent
    // waiting isn't in renderSeconds.
    std::lock_guard<std::mutex> guard(m_lock);
    const auto start = std::chrono::steady_clock::now();
    if (tool::samePath(in, out))
        throw tool::UsageError("the output must not be the input: " + in);
    tool::AudioReader reader(in);
    const tool::AudioFormat format = reader.format();
    // Taken outside the try, so an input that can't be opened leaves the kept instances alone.
    const std::pair<int, int> key{format.sampleRate, format.channels};
    try {
        host::Effect& effect = instanceFor(format.sampleRate, format.channels);
        tool::checkInput(format, effect, in);
        const tool::OutputFormat target = tool::outputFormatFor(format, out);
        tool::Renderer renderer(effect, format.channels, m_options.block);
        const int delay = m_options.align ? tool::alignmentDelay(effect) : 0;
        tool::PendingOutput pending(out);
        tool::AudioWriter writer(pending.path(), target.format, target.plainWavWhenSmall);
        tool::RenderLoudness loudness(format.channels, format.sampleRate);
        const std::int64_t read = tool::streamFile(reader, renderer, &writer, m_options.block, {}, delay, &loudness);
        // The file must be complete before commit. If anything throws earlier, commit is never
        // reached, and the writer is destroyed before pending.
        writer.close();
        loudness.finish();
        pending.commit();
        effect.suspend();

        FileRecord record;
        record.input = in;
        record.output = out;
        record.channels = format.channels;
        record.sampleRate = format.sampleRate;
        // With align the delay is taken off: 48441 frames done at a delay of 441 are recorded as
        // 48000.
        record.frames = renderer.framesDone() - delay;
        for (int c = 0; c < format.channels; ++c) {
            const auto& i = renderer.inputStats()[static_cast<std::size_t>(c)];
            const auto& o = renderer.outputStats()[static_cast<std::size_t>(c)];
            record.levels.push_back({i.peakDb(), i.rmsDb(), o.peakDb(), o.rmsDb()});
        }
        record.meters = renderer.metersAvailable();
        record.deepestReduction = renderer.deepestReduction();
        record.deepestExpanderGain = renderer.deepestExpanderGain();
        record.gateClosedSeconds = renderer.gateClosedSeconds();
        record.limitedBlocks = renderer.limitedBlocks();
        record.blocks = renderer.blockCount();
        record.summary = renderer.summaryLine();
        record.note = target.note;
        record.inLoudness = loudness.inputLoudness();
        record.outLoudness = loudness.outputLoudness();
        record.renderSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Written but failed all the same, as the command line counts it.
        const std::string faults = tool::renderFaults(reader, read, renderer);
        // Thrown after the commit, so the output stays on disk, but the caller gets no record and
        // the instance is dropped.
        if (!faults.empty())
            throw tool::Failure(out + ": " + faults + " (written, for inspection)");
        return record;
    } catch (...) {
        // The instance may have stopped part-way through the file.
        m_instances.erase(key);
        // Rethrows the same exception, so its type still decides which Python error is raised.
        throw;
    }
}

void writeAudio(const std::string& path, int channels, int sampleRate, const std::vector<float>& interleaved)
{
    // Needs at least one channel because of the division below. Empty audio writes no block, yet
    // the file is still closed and committed.
    const tool::OutputFormat target = tool::outputFormatFor(tool::floatWav(channels, sampleRate), path);
    tool::PendingOutput pending(path);
    tool::AudioWriter writer(pending.path(), target.format, target.plainWavWhenSmall);
    constexpr std::size_t kFrames = 1 << 16;
    const std::size_t frames = interleaved.size() / static_cast<std::size_t>(channels);
    // Blocks keep each count within int: 150000 frames go out as 65536, 65536 and 18928.
    for (std::size_t done = 0; done < frames; done += kFrames)
        writer.write(interleaved.data() + done * static_cast<std::size_t>(channels),
                     static_cast<int>(std::min(kFrames, frames - done)));
    writer.close();
    pending.commit();
}

} // namespace pyhost
