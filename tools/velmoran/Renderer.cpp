/*
 * Feeds interleaved audio through an effect block by block and measures what goes in and comes
 * out. The constructor allocates the channel buffers and starts the effect; process() cuts its
 * input into blocks, and processBlock() splits the channels, runs the effect, joins the channels
 * again and gathers levels and meter values. The totals keep growing over successive process()
 * calls, and printSummary() and summaryLine() report them as they stand.
 */
#include "tools/velmoran/Renderer.h"

#include <algorithm>
#include <cmath>

namespace tool {

namespace {

// Zero becomes minus infinity, which the printing code below tests for and shows as "-inf".
double toDb(double linear)
{
    return linear > 0 ? 20.0 * std::log10(linear) : -INFINITY;
}

} // namespace

// Adds a block to the running peak, sum of squares and frame count, but returns the peak of this
// block alone, which the block records need.
float ChannelStats::addBlock(const float* samples, int count)
{
    // Eight independent lanes: one running sum would make every sample wait
    // for the addition before it.
    constexpr int kLanes = 8;
    float lanePeak[kLanes] = {};
    // Squares are summed as doubles, since a float sum would lose small samples once it has grown
    // large.
    double laneSum[kLanes] = {};
    int i = 0;
    for (; i + kLanes <= count; i += kLanes)
        for (int k = 0; k < kLanes; ++k) {
            const float s = samples[i + k];
            lanePeak[k] = std::max(lanePeak[k], std::fabs(s));
            laneSum[k] += double(s) * double(s);
        }
    // The samples left over after the last full eight go to lane 0: of 20 samples, 16 are spread
    // over the lanes and 4 end up here.
    for (; i < count; ++i) {
        const float s = samples[i];
        lanePeak[0] = std::max(lanePeak[0], std::fabs(s));
        laneSum[0] += double(s) * double(s);
    }
    float blockPeak = 0;
    double blockSum = 0;
    for (int k = 0; k < kLanes; ++k) {
        blockPeak = std::max(blockPeak, lanePeak[k]);
        blockSum += laneSum[k];
    }
    peak = std::max(peak, double(blockPeak));
    sumSquares += blockSum;
    frames += count;
    return blockPeak;
}

// The frames still count, so silence lowers the RMS just as a block of zeros would.
float ChannelStats::addSilence(int count)
{
    frames += count;
    return 0.0f;
}

double ChannelStats::peakDb() const
{
    return toDb(peak);
}

// A full-scale sine has a mean square of 0.5 and reads about -3.01 dB. With no frames there is
// nothing to divide by, so the result is minus infinity.
double ChannelStats::rmsDb() const
{
    return frames > 0 ? toDb(std::sqrt(sumSquares / double(frames))) : -INFINITY;
}

Renderer::Renderer(host::Effect& effect, int channels, int blockSize, bool keepBlocks)
    : m_effect(effect), m_channels(channels), m_blockSize(blockSize), m_keepBlocks(keepBlocks), m_meters(false),
      m_inputStats(static_cast<std::size_t>(channels)), m_outputStats(static_cast<std::size_t>(channels))
{
    // Every input and output the module declares gets a buffer; those the file
    // does not fill stay silent.
    const int inputs = std::max(effect.numInputs(), channels);
    // At least one output buffer must exist, because processBlock() forms the index outputs - 1.
    const int outputs = std::max(effect.numOutputs(), 1);
    m_inputBuffers.assign(static_cast<std::size_t>(inputs), std::vector<float>(static_cast<std::size_t>(blockSize)));
    m_outputBuffers.assign(static_cast<std::size_t>(outputs), std::vector<float>(static_cast<std::size_t>(blockSize)));
    // The pointers stay valid only while the buffers are not resized, so the buffers are complete
    // before the pointers are taken.
    for (auto& b : m_inputBuffers)
        m_inputs.push_back(b.data());
    for (auto& b : m_outputBuffers)
        m_outputs.push_back(b.data());
    // Block size and speaker arrangement are set before resume(), as a VST effect expects such
    // changes while it is suspended.
    effect.setBlockSize(blockSize);
    if (channels < effect.numInputs())
        effect.setSpeakerArrangement(channels, channels);
    effect.resume();
    m_meters = hasMeters(effect);
}

// Both buffers hold m_channels samples per frame. With a block size of 512, 1000 frames are
// processed as 512 and then 488.
void Renderer::process(const float* input, float* output, int frames)
{
    while (frames > 0) {
        const int n = std::min(frames, m_blockSize);
        processBlock(input, output, n);
        input += static_cast<std::ptrdiff_t>(n) * m_channels;
        output += static_cast<std::ptrdiff_t>(n) * m_channels;
        frames -= n;
    }
}

// frames must not exceed m_blockSize, the length of the channel buffers.
void Renderer::processBlock(const float* input, float* output, int frames)
{
    const int outputs = static_cast<int>(m_outputBuffers.size());
    BlockRecord record;
    if (m_keepBlocks) {
        // m_framesDone is raised only at the end, so this is the time at which the block starts.
        record.time = double(m_framesDone) / double(m_effect.sampleRate());
        record.frames = frames;
        record.inputPeak.assign(static_cast<std::size_t>(m_channels), 0.0f);
        record.outputPeak.assign(static_cast<std::size_t>(m_channels), 0.0f);
    }
    for (int c = 0; c < m_channels; ++c) {
        float* in = m_inputBuffers[static_cast<std::size_t>(c)].data();
        for (int i = 0; i < frames; ++i)
            in[i] = input[static_cast<std::ptrdiff_t>(i) * m_channels + c];
        const float peak = m_inputStats[static_cast<std::size_t>(c)].addBlock(in, frames);
        if (m_keepBlocks)
            record.inputPeak[static_cast<std::size_t>(c)] = peak;
    }
    // Cleared so that an output the effect does not write, or only adds to, carries nothing over
    // from the block before.
    for (auto& b : m_outputBuffers)
        std::fill(b.begin(), b.begin() + frames, 0.0f);

    // The request goes out ahead of the block, and the meter parameters are read once the block
    // has been processed.
    if (m_meters)
        m_effect.dispatch(vst::effVendorSpecific, kMeterRequest);
    m_effect.process(m_inputs.data(), m_outputs.data(), frames);

    for (int c = 0; c < m_channels; ++c) {
        // A module with fewer outputs than the file has channels leaves the rest silent.
        const float* out = m_outputBuffers[static_cast<std::size_t>(std::min(c, outputs - 1))].data();
        const bool silent = c >= outputs;
        for (int i = 0; i < frames; ++i)
            output[static_cast<std::ptrdiff_t>(i) * m_channels + c] = silent ? 0.0f : out[i];
        // A channel without an output still advances its frame count, so its RMS covers the same
        // time as the others.
        const float peak = silent ? m_outputStats[static_cast<std::size_t>(c)].addSilence(frames)
                                  : m_outputStats[static_cast<std::size_t>(c)].addBlock(out, frames);
        if (m_keepBlocks)
            record.outputPeak[static_cast<std::size_t>(c)] = peak;
    }

    if (m_meters) {
        MeterValues& m = record.meters;
        m.compressorReduction = m_effect.getParameter(kMeterFirst);
        m.expanderGain = m_effect.getParameter(kMeterFirst + 1);
        m.gateState = m_effect.getParameter(kMeterFirst + 2);
        m.limiterFlag = m_effect.getParameter(kMeterFirst + 3);
        // Compares magnitudes but stores the signed value, so -8 replaces -3 as the deepest.
        if (std::fabs(m.compressorReduction) > std::fabs(m_deepestReduction))
            m_deepestReduction = m.compressorReduction;
        m_deepestExpanderGain = std::min(m_deepestExpanderGain, m.expanderGain);
        // Only the closed state, 0, counts here; moving and open do not. The state is read once
        // per block, so a block counts as closed in full or not at all.
        if (m.gateState < 0.5f)
            m_gateClosedFrames += frames;
        if (m.limiterFlag >= 0.5f)
            ++m_limitedBlocks;
    }
    ++m_blockCount;
    m_framesDone += frames;
    // The record is moved, so it must not be used after this point.
    if (m_keepBlocks)
        m_blocks.push_back(std::move(record));
}

double Renderer::gateClosedSeconds() const
{
    return double(m_gateClosedFrames) / double(m_effect.sampleRate());
}

// Both branches print the same width, which keeps the columns of the table aligned.
static void printDb(std::FILE* out, double db)
{
    if (std::isfinite(db))
        std::fprintf(out, " %9.2f", db);
    else
        std::fprintf(out, " %9s", "-inf");
}

void Renderer::printSummary(std::FILE* out) const
{
    std::fprintf(out, "channel   in peak    in RMS  out peak   out RMS   (dBFS)\n");
    for (int c = 0; c < m_channels; ++c) {
        std::fprintf(out, "%7d", c + 1);
        printDb(out, m_inputStats[static_cast<std::size_t>(c)].peakDb());
        printDb(out, m_inputStats[static_cast<std::size_t>(c)].rmsDb());
        printDb(out, m_outputStats[static_cast<std::size_t>(c)].peakDb());
        printDb(out, m_outputStats[static_cast<std::size_t>(c)].rmsDb());
        std::fprintf(out, "\n");
    }
    if (!m_meters)
        return;
    const double seconds = double(m_framesDone) / double(m_effect.sampleRate());
    std::fprintf(out, "compressor: deepest gain reduction %.2f dB\n", m_deepestReduction);
    std::fprintf(out, "expander:   deepest gain %.2f dB\n", m_deepestExpanderGain);
    std::fprintf(out, "gate:       closed %.2f s of %.2f s\n", gateClosedSeconds(), seconds);
    std::fprintf(out, "limiter:    limited %d of %d blocks\n", m_limitedBlocks, m_blockCount);
}

// The peak is the highest of all output channels, while the RMS averages the channels' mean
// squares. Two channels with mean squares 0.5 and 0 give 0.25, about -6.02 dB.
std::string Renderer::summaryLine() const
{
    double peak = 0, power = 0;
    for (const ChannelStats& s : m_outputStats) {
        peak = std::max(peak, s.peak);
        power += s.frames > 0 ? s.sumSquares / double(s.frames) : 0.0;
    }
    power /= std::max(m_channels, 1);
    auto db = [](double value) {
        char text[32];
        if (std::isfinite(value))
            std::snprintf(text, sizeof text, "%.2f", value);
        else
            std::snprintf(text, sizeof text, "-inf");
        return std::string(text);
    };
    // The averaged value is a power, hence 10 times the logarithm and not the 20 that toDb() uses
    // for amplitudes.
    std::string line =
        "out peak " + db(toDb(peak)) + " dBFS, RMS " + db(power > 0 ? 10 * std::log10(power) : -INFINITY) + " dBFS";
    if (m_meters) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "; compressor %.2f dB, expander %.2f dB, gate closed %.2f s, limited %d of %d blocks",
                      m_deepestReduction, m_deepestExpanderGain, gateClosedSeconds(), m_limitedBlocks, m_blockCount);
        line += text;
    }
    return line;
}

} // namespace tool
