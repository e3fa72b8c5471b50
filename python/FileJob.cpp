#include "python/FileJob.h"

#include "host/Effect.h"
#include "tools/velmoran/AudioFile.h"
#include "tools/velmoran/FileRender.h"
#include "tools/velmoran/Renderer.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace pyhost {

namespace fs = std::filesystem;

namespace {

std::atomic<unsigned> g_temporaries{0};

// Moves the finished temporary over the target; the temporary goes when
// anything before that fails.
void renameOver(const std::string& temporary, const std::string& target)
{
    std::error_code ec;
    fs::rename(temporary, target, ec);
    if (ec)
        throw tool::Failure("cannot rename " + temporary + " to " + target + ": " + ec.message());
}

} // namespace

std::string temporaryBeside(const std::string& path)
{
    const fs::path target(path);
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Appended piece by piece: GCC 12 takes the chain of + for overlapping copies (-Wrestrict).
        std::string name(".");
        name.append(target.filename().string())
            .append(".velmoran-")
            .append(std::to_string(getpid()))
            .append("-")
            .append(std::to_string(g_temporaries.fetch_add(1)))
            .append(".tmp");
        std::string candidate = (target.parent_path() / name).string();
        // Created here, exclusively and with the permissions a new output
        // gets; the writer then opens it again.
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return candidate;
        }
        if (errno != EEXIST)
            throw tool::Failure("cannot write beside " + path + ": " + std::strerror(errno));
    }
    throw tool::Failure("cannot find a free temporary name beside " + path);
}

FileRenderer::FileRenderer(tool::ProcessOptions options) : m_options(std::move(options))
{
    m_options.quiet = true; // nothing goes to the terminal of a worker
    m_module = host::Module::load(tool::resolveModule(m_options.module));
    host::Effect probe(m_module, 48000.0f, m_options.block);
    tool::configure(probe, m_options);
}

FileRenderer::~FileRenderer() = default;

host::Effect& FileRenderer::instanceFor(int sampleRate, int channels)
{
    auto& slot = m_instances[{sampleRate, channels}];
    if (!slot) {
        auto effect = std::make_unique<host::Effect>(m_module, static_cast<float>(sampleRate), m_options.block);
        tool::configure(*effect, m_options);
        slot = std::move(effect);
    }
    return *slot;
}

FileRecord FileRenderer::render(const std::string& in, const std::string& out)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const auto start = std::chrono::steady_clock::now();
    if (tool::samePath(in, out))
        throw tool::UsageError("the output must not be the input: " + in);
    tool::AudioReader reader(in);
    const tool::AudioFormat format = reader.format();
    const std::pair<int, int> key{format.sampleRate, format.channels};
    try {
        host::Effect& effect = instanceFor(format.sampleRate, format.channels);
        tool::checkInput(format, effect, in);
        const tool::OutputFormat target = tool::outputFormatFor(format, out);
        tool::Renderer renderer(effect, format.channels, m_options.block, false);
        const int delay = m_options.align ? tool::alignmentDelay(effect) : 0;
        const std::string temporary = temporaryBeside(out);
        tool::RemoveUnlessKept unfinished(temporary);
        {
            tool::AudioWriter writer(temporary, target.format);
            tool::streamFile(reader, renderer, &writer, m_options.block, {}, delay);
            writer.close();
        }
        renameOver(temporary, out);
        unfinished.keep();
        effect.suspend();

        FileRecord record;
        record.input = in;
        record.output = out;
        record.channels = format.channels;
        record.sampleRate = format.sampleRate;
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
        record.renderSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return record;
    } catch (...) {
        // The instance may have stopped part-way through the file.
        m_instances.erase(key);
        throw;
    }
}

void writeAudio(const std::string& path, int channels, int sampleRate, const std::vector<float>& interleaved)
{
    const tool::OutputFormat target = tool::outputFormatFor(tool::floatWav(channels, sampleRate), path);
    const std::string temporary = temporaryBeside(path);
    tool::RemoveUnlessKept unfinished(temporary);
    {
        tool::AudioWriter writer(temporary, target.format);
        constexpr std::size_t kFrames = 1 << 16;
        const std::size_t frames = interleaved.size() / static_cast<std::size_t>(channels);
        for (std::size_t done = 0; done < frames; done += kFrames)
            writer.write(interleaved.data() + done * static_cast<std::size_t>(channels),
                         static_cast<int>(std::min(kFrames, frames - done)));
        writer.close();
    }
    renameOver(temporary, path);
    unfinished.keep();
}

} // namespace pyhost
