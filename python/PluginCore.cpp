/*
 * Runs one opened effect for callers that hold audio as separate channel planes. Each public call
 * after construction takes the object's lock for its whole length; the private helpers take none
 * and rely on the caller holding it. Parameter, program and state calls go straight to the effect
 * and leave a running renderer in place. Audio goes through a renderer that process has built on
 * first need by prepare, with interleaved scratch buffers sized for it. A new rate, a new channel
 * count or a reset drops that renderer through stop, so the next process call builds another.
 */
#include "python/PluginCore.h"

#include "host/Preset.h"
#include "tools/velmoran/FileRender.h"
#include "tools/velmoran/Options.h"
#include "tools/velmoran/OwnModule.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace pyhost {

namespace {

// Frames interleaved and handed to the renderer at a time: whole blocks, so
// that the module sees full blocks until the last, with scratch bounded
// whatever the length of the array.
constexpr int kSliceFrames = 8192;

// Strips spaces and tabs from both ends only, so "  -6.0 dB " becomes "-6.0 dB"; text that is
// empty or all blanks gives an empty string.
std::string trim(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

} // namespace

// Block size and rate are checked before the module is opened, while the module's own rate limits
// can only be asked of an open effect and so come last. If that last check throws, m_effect is
// already a complete member and its destruction releases the effect.
PluginCore::PluginCore(const std::string& path, double sampleRate, int blockSize)
{
    if (blockSize < 1 || blockSize > kMaxBlock)
        throw std::invalid_argument("block_size must be from 1 to " + std::to_string(kMaxBlock) + ", not " +
                                    std::to_string(blockSize));
    if (!std::isfinite(sampleRate) || sampleRate <= 0)
        throw std::invalid_argument("sample_rate must be a positive number");
    m_effect = tool::openEffect(path, static_cast<float>(sampleRate), blockSize);
    // Starting at the full width means a first stream that uses every input needs no speaker
    // arrangement call.
    m_arranged = m_effect->numInputs();
    checkRate(sampleRate);
}

PluginCore::~PluginCore() = default;

std::string PluginCore::path()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_effect->module().path();
}

std::string PluginCore::effectName()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_effect->effectName();
}

double PluginCore::sampleRate()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_effect->sampleRate();
}

int PluginCore::blockSize()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_effect->blockSize();
}

int PluginCore::inputs()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_effect->numInputs();
}

int PluginCore::outputs()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_effect->numOutputs();
}

bool PluginCore::usesChunks()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_effect->hasFlag(vst::effFlagsProgramChunks);
}

// Takes no lock itself: its callers already hold m_lock, and a std::mutex must not be locked twice
// by one thread.
void PluginCore::checkIndex(int index) const
{
    if (index < 0 || index >= m_effect->numParams())
        throw std::out_of_range("no parameter " + std::to_string(index));
}

int PluginCore::parameterCount()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_effect->numParams();
}

std::string PluginCore::parameterName(int index)
{
    std::lock_guard<std::mutex> guard(m_lock);
    checkIndex(index);
    return trim(m_effect->parameterName(index));
}

std::string PluginCore::parameterLabel(int index)
{
    std::lock_guard<std::mutex> guard(m_lock);
    checkIndex(index);
    return trim(m_effect->parameterLabel(index));
}

std::string PluginCore::parameterDisplay(int index)
{
    std::lock_guard<std::mutex> guard(m_lock);
    checkIndex(index);
    return trim(m_effect->parameterDisplay(index));
}

float PluginCore::normalized(int index)
{
    std::lock_guard<std::mutex> guard(m_lock);
    checkIndex(index);
    return m_effect->getParameter(index);
}

void PluginCore::setNormalized(int index, float value)
{
    std::lock_guard<std::mutex> guard(m_lock);
    checkIndex(index);
    // The finite test is needed for NaN, which would pass both range comparisons.
    if (!std::isfinite(value) || value < 0.0f || value > 1.0f)
        throw std::invalid_argument("a normalized value is from 0 to 1");
    m_effect->setParameter(index, value);
}

int PluginCore::findParameter(const std::string& name)
{
    std::lock_guard<std::mutex> guard(m_lock);
    return tool::findParameter(*m_effect, name);
}

// The lock is held from the first read to the restore, so no other call on this object can see the
// parameter at a temporary end value.
ParameterEnds PluginCore::ends(int index)
{
    std::lock_guard<std::mutex> guard(m_lock);
    checkIndex(index);
    // Read as the tool's range check reads them: each end set in turn, the
    // value restored.
    const float before = m_effect->getParameter(index);
    ParameterEnds ends;
    m_effect->setParameter(index, 0.0f);
    ends.low = trim(m_effect->parameterDisplay(index));
    m_effect->setParameter(index, 1.0f);
    ends.high = trim(m_effect->parameterDisplay(index));
    m_effect->setParameter(index, before);
    ends.unit = trim(m_effect->parameterLabel(index));
    return ends;
}

void PluginCore::set(const std::string& name, const std::string& value)
{
    std::lock_guard<std::mutex> guard(m_lock);
    tool::applySet(*m_effect, name + "=" + value, true);
}

std::vector<std::string> PluginCore::programNames()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return tool::programNames(*m_effect);
}

int PluginCore::program()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_effect->program();
}

void PluginCore::selectProgram(const std::string& program)
{
    std::lock_guard<std::mutex> guard(m_lock);
    tool::selectProgram(*m_effect, program);
}

int PluginCore::latency()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return tool::alignmentDelay(*m_effect);
}

std::vector<std::uint8_t> PluginCore::chunk()
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_effect->hasFlag(vst::effFlagsProgramChunks))
        return {};
    return m_effect->getChunk(false);
}

// False covers three cases: no bytes, an effect without chunk support, and a PresetError from
// applying the bank. Other exceptions pass through to the caller.
bool PluginCore::setChunk(const std::vector<std::uint8_t>& bytes)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (bytes.empty() || !m_effect->hasFlag(vst::effFlagsProgramChunks))
        return false;
    // As a bank preset: the module's answer tells nothing, its state does.
    host::Preset bank;
    bank.kind = host::Preset::Kind::Bank;
    bank.fxId = m_effect->uniqueId();
    bank.chunk = bytes;
    try {
        host::applyPreset(*m_effect, bank);
    } catch (const host::PresetError&) {
        return false;
    }
    return true;
}

// Expects m_lock to be held. The renderer was built on the effect, so it goes before the effect is
// suspended; with it gone, process must call prepare again.
void PluginCore::stop()
{
    m_renderer.reset();
    m_effect->suspend();
    m_channels = 0;
}

void PluginCore::reset()
{
    std::lock_guard<std::mutex> guard(m_lock);
    stop();
}

void PluginCore::checkRate(double rate)
{
    if (!std::isfinite(rate) || rate <= 0)
        throw std::invalid_argument("sample_rate must be a positive number");
    // Both limits are themselves accepted, and an effect that reports no range is held only to the
    // finite and positive test.
    if (const auto rates = tool::acceptedSampleRates(*m_effect); rates && (rate < rates->low || rate > rates->high))
        throw std::invalid_argument("the module takes sample rates from " + std::to_string(rates->low) + " to " +
                                    std::to_string(rates->high) + " Hz, not " + std::to_string(rate));
}

void PluginCore::prepare(int channels)
{
    stop();
    // The renderer tells a wider module how many channels are in use; a
    // module told fewer before is told its full width again.
    if (channels == m_effect->numInputs() && m_arranged != channels)
        m_effect->setSpeakerArrangement(channels, channels);
    m_arranged = channels;
    m_renderer = std::make_unique<tool::Renderer>(*m_effect, channels, m_effect->blockSize());
    m_channels = channels;
    // The largest whole number of blocks within kSliceFrames, but at least one block: 512 gives
    // 8192 frames, 3000 gives 6000, and 10000 divides to 0 and so gives 10000.
    const int slice = std::max(m_effect->blockSize(), kSliceFrames / m_effect->blockSize() * m_effect->blockSize());
    m_in.assign(static_cast<std::size_t>(slice) * static_cast<std::size_t>(channels), 0.0f);
    m_out.assign(m_in.size(), 0.0f);
}

void PluginCore::process(const float* input, float* output, int channels, std::int64_t frames, double sampleRate)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Comes first because the slice length below is found by dividing by channels.
    if (channels < 1)
        throw std::invalid_argument("audio needs at least one channel");
    if (channels > m_effect->numInputs())
        throw std::invalid_argument("audio has " + std::to_string(channels) + " channels; the module takes at most " +
                                    std::to_string(m_effect->numInputs()));
    // Compared as float because the effect was given a float: a rate such as 44100.1 has no exact
    // float, and comparing doubles would restart the stream on every call. The new rate is checked
    // before stop, so a refused one leaves the running stream untouched.
    if (static_cast<float>(sampleRate) != m_effect->sampleRate()) {
        checkRate(sampleRate);
        stop();
        m_effect->setSampleRate(static_cast<float>(sampleRate));
    }
    if (!m_renderer || m_channels != channels)
        prepare(channels);
    const auto stride = static_cast<std::size_t>(frames);
    const std::int64_t slice = static_cast<std::int64_t>(m_in.size()) / channels;
    // With a slice of 8192, 20000 frames go as 8192, 8192 and 3616. Zero frames skip the loop,
    // though a new rate or channel count has by then taken effect.
    for (std::int64_t done = 0; done < frames;) {
        const int n = static_cast<int>(std::min(slice, frames - done));
        for (int c = 0; c < channels; ++c) {
            // Planes lie one after another, frames samples apart: with 1000 frames, channel 1
            // starts at sample 1000, and its sample i goes to i * channels + 1 in the scratch.
            const float* from = input + static_cast<std::size_t>(c) * stride + static_cast<std::size_t>(done);
            for (int i = 0; i < n; ++i)
                m_in[static_cast<std::size_t>(i) * channels + c] = from[i];
        }
        m_renderer->process(m_in.data(), m_out.data(), n);
        for (int c = 0; c < channels; ++c) {
            float* to = output + static_cast<std::size_t>(c) * stride + static_cast<std::size_t>(done);
            for (int i = 0; i < n; ++i)
                to[i] = m_out[static_cast<std::size_t>(i) * channels + c];
        }
        done += n;
    }
}

} // namespace pyhost
