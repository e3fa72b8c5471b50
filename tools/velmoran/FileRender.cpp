#include "tools/velmoran/FileRender.h"

#include "tools/velmoran/Options.h"
#include "tools/velmoran/StopSignals.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace tool {

namespace {

constexpr int kReadFrames = 8192;

} // namespace

std::optional<RateRange> acceptedSampleRates(host::Effect& effect)
{
    // Other modules may give the call another meaning.
    if (!isOwnModule(effect))
        return std::nullopt;
    const vst::VstIntPtr low = effect.dispatch(vst::effVendorSpecific, kSampleRateRange, 0);
    const vst::VstIntPtr high = effect.dispatch(vst::effVendorSpecific, kSampleRateRange, 1);
    if (low <= 0 || high < low || high > (vst::VstIntPtr(1) << 30))
        return std::nullopt;
    return RateRange{static_cast<int>(low), static_cast<int>(high)};
}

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

} // namespace

std::int64_t streamFile(AudioReader& reader, Renderer& renderer, AudioWriter* writer, int blockSize,
                        const std::function<void(std::int64_t)>& progressed, int delay, RenderObserver* observer)
{
    const int channels = reader.format().channels;
    // Whole blocks per read, so that the module sees full blocks until the last.
    const int readFrames = std::max(blockSize, kReadFrames / blockSize * blockSize);
    std::vector<float> in(static_cast<std::size_t>(readFrames) * static_cast<std::size_t>(channels));
    std::vector<float> out(in.size());
    std::int64_t skip = std::max(delay, 0); // output frames still to leave out
    // Writes the part of out that lies past the delay.
    auto write = [&](int frames) {
        const int skipped = static_cast<int>(std::min<std::int64_t>(skip, frames));
        skip -= skipped;
        if (frames == skipped)
            return;
        const float* kept = out.data() + static_cast<std::size_t>(skipped) * static_cast<std::size_t>(channels);
        if (writer)
            writer->write(kept, frames - skipped);
        if (observer)
            observer->output(kept, frames - skipped);
    };
    std::int64_t done = 0;
    stopWhenAsked();
    while (int got = reader.read(in.data(), readFrames)) {
        if (observer)
            observer->input(in.data(), got);
        renderer.process(in.data(), out.data(), got);
        write(got);
        done += got;
        if (progressed)
            progressed(done);
        stopWhenAsked();
    }
    // The tail: what the delay still holds, pushed out by silence.
    std::fill(in.begin(), in.end(), 0.0f);
    for (std::int64_t tail = std::max(delay, 0); tail > 0;) {
        const int frames = static_cast<int>(std::min<std::int64_t>(tail, readFrames));
        renderer.process(in.data(), out.data(), frames);
        write(frames);
        tail -= frames;
    }
    return done;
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
