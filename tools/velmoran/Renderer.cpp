#include "tools/velmoran/Renderer.h"

#include <algorithm>
#include <cmath>

namespace tool {

namespace {

double toDb(double linear)
{
    return linear > 0 ? 20.0 * std::log10(linear) : -INFINITY;
}

} // namespace

float ChannelStats::addBlock(const float* samples, int count)
{
    // Eight independent lanes: one running sum would make every sample wait
    // for the addition before it.
    constexpr int kLanes = 8;
    float lanePeak[kLanes] = {};
    double laneSum[kLanes] = {};
    int i = 0;
    for (; i + kLanes <= count; i += kLanes)
        for (int k = 0; k < kLanes; ++k) {
            const float s = samples[i + k];
            lanePeak[k] = std::max(lanePeak[k], std::fabs(s));
            laneSum[k] += double(s) * double(s);
        }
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
    // An infinity or a NaN anywhere makes the sum one: count those apart
    // and keep the levels of the others.
    if (!std::isfinite(blockSum)) {
        blockPeak = 0;
        blockSum = 0;
        for (i = 0; i < count; ++i) {
            const float s = samples[i];
            if (!std::isfinite(s)) {
                ++nonFinite;
                continue;
            }
            blockPeak = std::max(blockPeak, std::fabs(s));
            blockSum += double(s) * double(s);
        }
    }
    peak = std::max(peak, double(blockPeak));
    sumSquares += blockSum;
    frames += count;
    return blockPeak;
}

float ChannelStats::addSilence(int count)
{
    frames += count;
    return 0.0f;
}

double ChannelStats::peakDb() const
{
    return toDb(peak);
}

double ChannelStats::meanSquare() const
{
    return frames > nonFinite ? sumSquares / double(frames - nonFinite) : 0.0;
}

double ChannelStats::rmsDb() const
{
    return toDb(std::sqrt(meanSquare()));
}

void BlockRecord::merge(const BlockRecord& later)
{
    frames += later.frames;
    for (std::size_t c = 0; c < inputPeak.size(); ++c) {
        inputPeak[c] = std::max(inputPeak[c], later.inputPeak[c]);
        outputPeak[c] = std::max(outputPeak[c], later.outputPeak[c]);
    }
    const MeterValues& m = later.meters;
    if (std::fabs(m.compressorReduction) > std::fabs(meters.compressorReduction))
        meters.compressorReduction = m.compressorReduction;
    meters.expanderGain = std::min(meters.expanderGain, m.expanderGain);
    meters.gateState = std::min(meters.gateState, m.gateState);
    meters.limiterFlag = std::max(meters.limiterFlag, m.limiterFlag);
    for (std::size_t i = 0; i < loudness.size(); ++i)
        loudness[i] = std::fmax(loudness[i], later.loudness[i]);
}

namespace {

void foldInto(BlockRecord& into, const BlockRecord& record)
{
    if (into.frames > 0)
        into.merge(record);
    else
        into = record;
}

} // namespace

Timeline::Timeline(int columns, int channels, std::int64_t expectedFrames, double sampleRate)
    : m_span(durationOf(expectedFrames, sampleRate))
{
    m_empty.inputPeak.assign(static_cast<std::size_t>(channels), 0.0f);
    m_empty.outputPeak = m_empty.inputPeak;
    m_columns.assign(static_cast<std::size_t>(std::max(columns, 1)), m_empty);
    // A length libsndfile does not know: start small and widen as the input runs on.
    if (expectedFrames <= 0 || expectedFrames >= (std::int64_t(1) << 50))
        m_span = 1.0;
}

std::size_t Timeline::columnOf(double time, double duration, std::size_t columns)
{
    return std::min(columns - 1, static_cast<std::size_t>(std::max(0.0, time / duration * double(columns))));
}

double Timeline::durationOf(std::int64_t frames, double sampleRate)
{
    return std::max(1e-3, double(frames) / sampleRate);
}

void Timeline::add(const BlockRecord& block)
{
    while (block.time >= m_span) {
        // Twice as long: neighbouring columns fold into one.
        std::vector<BlockRecord> wider(m_columns.size(), m_empty);
        for (std::size_t x = 0; x < m_columns.size(); ++x)
            if (m_columns[x].frames > 0)
                foldInto(wider[x / 2], m_columns[x]);
        m_columns.swap(wider);
        m_span *= 2;
    }
    foldInto(m_columns[columnOf(block.time, m_span, m_columns.size())], block);
}

void Timeline::addLoudness(double time, bool output, float momentary, float shortTerm)
{
    std::size_t x = columnOf(time, m_span, m_columns.size());
    while (x > 0 && m_columns[x].frames == 0)
        --x;
    BlockRecord& column = m_columns[x];
    const std::size_t at = output ? 2 : 0;
    column.loudness[at] = std::fmax(column.loudness[at], momentary);
    column.loudness[at + 1] = std::fmax(column.loudness[at + 1], shortTerm);
}

std::vector<BlockRecord> Timeline::columnsFor(double duration) const
{
    if (duration == m_span)
        return m_columns;
    // The input ended early or ran on: each column goes where its first block falls.
    std::vector<BlockRecord> out(m_columns.size(), m_empty);
    for (const BlockRecord& r : m_columns)
        if (r.frames > 0)
            foldInto(out[columnOf(r.time, duration, out.size())], r);
    return out;
}

Renderer::Renderer(host::Effect& effect, int channels, int blockSize, Timeline* timeline)
    : m_effect(effect), m_channels(channels), m_blockSize(blockSize), m_timeline(timeline), m_meters(false),
      m_inputStats(static_cast<std::size_t>(channels)), m_outputStats(static_cast<std::size_t>(channels))
{
    m_record.inputPeak.assign(static_cast<std::size_t>(channels), 0.0f);
    m_record.outputPeak.assign(static_cast<std::size_t>(channels), 0.0f);
    // Every input and output the module declares gets a buffer; those the file
    // does not fill stay silent.
    const int inputs = std::max(effect.numInputs(), channels);
    const int outputs = std::max(effect.numOutputs(), 1);
    m_inputBuffers.assign(static_cast<std::size_t>(inputs), std::vector<float>(static_cast<std::size_t>(blockSize)));
    m_outputBuffers.assign(static_cast<std::size_t>(outputs), std::vector<float>(static_cast<std::size_t>(blockSize)));
    for (auto& b : m_inputBuffers)
        m_inputs.push_back(b.data());
    for (auto& b : m_outputBuffers)
        m_outputs.push_back(b.data());
    effect.setBlockSize(blockSize);
    if (channels < effect.numInputs())
        effect.setSpeakerArrangement(channels, channels);
    effect.resume();
    m_meters = hasMeters(effect);
}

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

void Renderer::processBlock(const float* input, float* output, int frames)
{
    const int outputs = static_cast<int>(m_outputBuffers.size());
    BlockRecord& record = m_record;
    record.time = double(m_framesDone) / double(m_effect.sampleRate());
    record.frames = frames;
    for (int c = 0; c < m_channels; ++c) {
        float* in = m_inputBuffers[static_cast<std::size_t>(c)].data();
        for (int i = 0; i < frames; ++i)
            in[i] = input[static_cast<std::ptrdiff_t>(i) * m_channels + c];
        record.inputPeak[static_cast<std::size_t>(c)] = m_inputStats[static_cast<std::size_t>(c)].addBlock(in, frames);
    }
    for (auto& b : m_outputBuffers)
        std::fill(b.begin(), b.begin() + frames, 0.0f);

    if (m_meters)
        m_effect.dispatch(vst::effVendorSpecific, kMeterRequest);
    m_effect.process(m_inputs.data(), m_outputs.data(), frames);

    for (int c = 0; c < m_channels; ++c) {
        // A module with fewer outputs than the file has channels leaves the rest silent.
        const float* out = m_outputBuffers[static_cast<std::size_t>(std::min(c, outputs - 1))].data();
        const bool silent = c >= outputs;
        for (int i = 0; i < frames; ++i)
            output[static_cast<std::ptrdiff_t>(i) * m_channels + c] = silent ? 0.0f : out[i];
        record.outputPeak[static_cast<std::size_t>(c)] =
            silent ? m_outputStats[static_cast<std::size_t>(c)].addSilence(frames)
                   : m_outputStats[static_cast<std::size_t>(c)].addBlock(out, frames);
    }

    if (m_meters) {
        MeterValues& m = record.meters;
        m.compressorReduction = m_effect.getParameter(velmoran::kCompReduction);
        m.expanderGain = m_effect.getParameter(velmoran::kExpGain);
        m.gateState = m_effect.getParameter(velmoran::kGateState);
        m.limiterFlag = m_effect.getParameter(velmoran::kLimitActive);
        if (std::fabs(m.compressorReduction) > std::fabs(m_deepestReduction))
            m_deepestReduction = m.compressorReduction;
        m_deepestExpanderGain = std::min(m_deepestExpanderGain, m.expanderGain);
        if (m.gateState < 0.5f)
            m_gateClosedFrames += frames;
        if (m.limiterFlag >= 0.5f)
            ++m_limitedBlocks;
    }
    ++m_blockCount;
    m_framesDone += frames;
    if (m_timeline)
        m_timeline->add(record);
}

std::int64_t Renderer::nonFiniteOutput() const
{
    std::int64_t count = 0;
    for (const ChannelStats& s : m_outputStats)
        count += s.nonFinite;
    return count;
}

double Renderer::gateClosedSeconds() const
{
    return double(m_gateClosedFrames) / double(m_effect.sampleRate());
}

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
    for (int c = 0; c < m_channels; ++c)
        for (const auto& [stats, where] : {std::pair{&m_inputStats, "input"}, std::pair{&m_outputStats, "output"}})
            if (const std::int64_t n = (*stats)[static_cast<std::size_t>(c)].nonFinite)
                std::fprintf(out, "channel %d: %s not finite in the %s, left out of its levels\n", c + 1,
                             countText(n).c_str(), where);
    if (!m_meters)
        return;
    const double seconds = double(m_framesDone) / double(m_effect.sampleRate());
    std::fprintf(out, "compressor: deepest gain reduction %.2f dB\n", m_deepestReduction);
    std::fprintf(out, "expander:   deepest gain %.2f dB\n", m_deepestExpanderGain);
    std::fprintf(out, "gate:       closed %.2f s of %.2f s\n", gateClosedSeconds(), seconds);
    std::fprintf(out, "limiter:    limited %d of %d blocks\n", m_limitedBlocks, m_blockCount);
}

std::string Renderer::summaryLine() const
{
    double peak = 0, power = 0;
    for (const ChannelStats& s : m_outputStats) {
        peak = std::max(peak, s.peak);
        power += s.meanSquare();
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
    std::string line =
        "out peak " + db(toDb(peak)) + " dBFS, RMS " + db(power > 0 ? 10 * std::log10(power) : -INFINITY) + " dBFS";
    if (const std::int64_t n = nonFiniteOutput())
        line += "; " + countText(n) + " samples not finite";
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
