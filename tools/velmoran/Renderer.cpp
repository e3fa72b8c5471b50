/*
 * Feeds interleaved audio to an effect block by block and gathers levels, meter values and a
 * picture's columns on the way. Renderer::process cuts the input into blocks; processBlock splits
 * each into planar buffers, runs the effect, joins the outputs again and hands one reused
 * BlockRecord to the Timeline, if there is one. Levels reduces each block to a peak and a sum of
 * squares per channel, from which ChannelStats derives decibels when asked. The meters have to be
 * requested before the effect runs and read after it.
 */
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

namespace {

constexpr int kLanes = 8;

// Frame by frame over all channels, with the count known to the compiler
// for the usual ones, so that the copies become shuffles of whole vectors.
template <int Channels> void deinterleaveAs(const float* from, float* const* to, int frames)
{
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < Channels; ++c)
            to[c][i] = from[i * Channels + c];
}

template <int Channels> void interleaveAs(const float* const* from, float* to, int frames)
{
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < Channels; ++c)
            to[i * Channels + c] = from[c][i];
}

void deinterleave(const float* from, float* const* to, int channels, int frames)
{
    // The result is the same in each case; only the loop differs. Three or five channels, for
    // example, take the default, which fills one channel at a time with a stride known only at run
    // time.
    switch (channels) {
    case 1:
        return deinterleaveAs<1>(from, to, frames);
    case 2:
        return deinterleaveAs<2>(from, to, frames);
    case 4:
        return deinterleaveAs<4>(from, to, frames);
    case 6:
        return deinterleaveAs<6>(from, to, frames);
    default:
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < frames; ++i)
                to[c][i] = from[static_cast<std::ptrdiff_t>(i) * channels + c];
    }
}

void interleave(const float* const* from, float* to, int channels, int frames)
{
    switch (channels) {
    case 1:
        return interleaveAs<1>(from, to, frames);
    case 2:
        return interleaveAs<2>(from, to, frames);
    case 4:
        return interleaveAs<4>(from, to, frames);
    case 6:
        return interleaveAs<6>(from, to, frames);
    default:
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < frames; ++i)
                to[static_cast<std::ptrdiff_t>(i) * channels + c] = from[c][i];
    }
}

} // namespace

Levels::Levels(int channels)
    : m_channels(static_cast<std::size_t>(channels)),
      m_lanePeak(static_cast<std::size_t>(kLanes) * static_cast<std::size_t>(channels)), m_laneSum(m_lanePeak.size())
{
}

void Levels::add(const float* interleaved, int frames, float* peaks)
{
    const int channels = static_cast<int>(m_channels.size());
    // Eight frames of all channels lie side by side: sample p of such a
    // group goes to lane p, that is lane p / channels of channel p % channels.
    const std::size_t group = m_lanePeak.size();
    float* lanePeak = m_lanePeak.data();
    double* laneSum = m_laneSum.data();
    // The lanes are scratch for one block: without the reset, peaks would report an earlier
    // block's maximum and the sums would be counted again.
    std::fill(m_lanePeak.begin(), m_lanePeak.end(), 0.0f);
    std::fill(m_laneSum.begin(), m_laneSum.end(), 0.0);
    int i = 0;
    // With two channels and 20 frames a group is 16 samples, and its sample 5 belongs to lane 2 of
    // channel 1. Two groups take 16 frames and the loop below takes the other 4.
    for (; i + kLanes <= frames; i += kLanes) {
        const float* from = interleaved + static_cast<std::size_t>(i) * static_cast<std::size_t>(channels);
        for (std::size_t p = 0; p < group; ++p) {
            const float s = from[p];
            // std::max keeps its first argument when the second is a NaN, so a NaN leaves no trace
            // in the peak; the sum is what reveals it.
            lanePeak[p] = std::max(lanePeak[p], std::fabs(s));
            laneSum[p] += double(s) * double(s);
        }
    }
    // The frames after the last group of eight go to each channel's first lane.
    for (; i < frames; ++i)
        for (int c = 0; c < channels; ++c) {
            const float s = interleaved[static_cast<std::size_t>(i) * static_cast<std::size_t>(channels) +
                                        static_cast<std::size_t>(c)];
            lanePeak[c] = std::max(lanePeak[c], std::fabs(s));
            laneSum[c] += double(s) * double(s);
        }
    for (int c = 0; c < channels; ++c) {
        ChannelStats& stats = m_channels[static_cast<std::size_t>(c)];
        float blockPeak = 0;
        double blockSum = 0;
        for (int k = 0; k < kLanes; ++k) {
            blockPeak = std::max(blockPeak, lanePeak[k * channels + c]);
            blockSum += laneSum[k * channels + c];
        }
        // An infinity or a NaN anywhere makes the sum one: count those apart
        // and keep the levels of the others.
        if (!std::isfinite(blockSum)) {
            // Squares of finite floats cannot overflow a double here (each is at most about
            // 1.2e77), so a sum that is not finite proves a bad sample. The peak is taken again as
            // well, since an infinity would have become the maximum.
            blockPeak = 0;
            blockSum = 0;
            for (int j = 0; j < frames; ++j) {
                const float s = interleaved[static_cast<std::size_t>(j) * static_cast<std::size_t>(channels) +
                                            static_cast<std::size_t>(c)];
                if (!std::isfinite(s)) {
                    ++stats.nonFinite;
                    continue;
                }
                blockPeak = std::max(blockPeak, std::fabs(s));
                blockSum += double(s) * double(s);
            }
        }
        stats.peak = std::max(stats.peak, double(blockPeak));
        stats.sumSquares += blockSum;
        stats.frames += frames;
        if (peaks)
            peaks[c] = blockPeak;
    }
}

double ChannelStats::peakDb() const
{
    return toDb(peak);
}

double ChannelStats::meanSquare() const
{
    // A channel with no finite sample, or no frame yet, has no mean; zero stands in, which rmsDb
    // turns into minus infinity. With 1000 frames of which 10 are not finite, the sum is divided
    // by 990.
    return frames > nonFinite ? sumSquares / double(frames - nonFinite) : 0.0;
}

double ChannelStats::rmsDb() const
{
    return toDb(std::sqrt(meanSquare()));
}

void BlockRecord::merge(const BlockRecord& later)
{
    // The time stays as it is, which is the earlier start as long as records are folded in order.
    // Both records need the same number of channels, since the size of inputPeak governs the loop
    // over all the peaks.
    frames += later.frames;
    for (std::size_t c = 0; c < inputPeak.size(); ++c) {
        inputPeak[c] = std::max(inputPeak[c], later.inputPeak[c]);
        outputPeak[c] = std::max(outputPeak[c], later.outputPeak[c]);
    }
    const MeterValues& m = later.meters;
    if (std::fabs(m.compressorReduction) > std::fabs(meters.compressorReduction))
        meters.compressorReduction = m.compressorReduction;
    // The smallest value is the deepest here: a gain of -12 dB wins over -3 dB, and a gate closed
    // in one block (0) wins over open ones (2).
    meters.expanderGain = std::min(meters.expanderGain, m.expanderGain);
    meters.gateState = std::min(meters.gateState, m.gateState);
    meters.limiterFlag = std::max(meters.limiterFlag, m.limiterFlag);
    // std::fmax returns the other argument when one is a NaN, so a place without a loudness point
    // takes the later record's and stays NaN only when both are.
    for (std::size_t i = 0; i < loudness.size(); ++i)
        loudness[i] = std::fmax(loudness[i], later.loudness[i]);
}

namespace {

void foldInto(BlockRecord& into, const BlockRecord& record)
{
    // An empty column is replaced, not merged: merge keeps the time of the record it is called on,
    // and the empty record's time of 0 would move the column's start to the beginning of the run.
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
    // Times before the start go to the first column, times at or past the end to the last. With
    // 800 columns over 10 s, 2.5 s falls in column 200, while 10 s would give 800 and is held at
    // 799.
    return std::min(columns - 1, static_cast<std::size_t>(std::max(0.0, time / duration * double(columns))));
}

double Timeline::durationOf(std::int64_t frames, double sampleRate)
{
    // The floor of a millisecond keeps the divisor in columnOf above zero for an empty run.
    return std::max(1e-3, double(frames) / sampleRate);
}

void Timeline::add(const BlockRecord& block)
{
    // A block far past the end may need several doublings: with a span of 1 s, one that starts at
    // 5 s widens it to 2, 4 and then 8 s.
    while (block.time >= m_span) {
        // Twice as long: neighbouring columns fold into one.
        std::vector<BlockRecord> wider(m_columns.size(), m_empty);
        // Columns 6 and 7 become column 3, and the upper half is left empty for what is to come.
        // Going from left to right makes the earlier record the one merged into, which keeps its
        // start time.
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
    // A column's blocks may all begin after time; then the point is the earlier column's.
    std::size_t x = columnOf(time, m_span, m_columns.size());
    // Steps left past columns that are empty or begin after the point; the first column ends the
    // search whatever it holds.
    while (x > 0 && (m_columns[x].frames == 0 || m_columns[x].time > time))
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
    // Columns move whole and are not split again. With half the span as the duration, a record
    // from column 3 lands in 6 or 7, depending on where its first block starts, and the other
    // stays empty.
    for (const BlockRecord& r : m_columns)
        if (r.frames > 0)
            foldInto(out[columnOf(r.time, duration, out.size())], r);
    return out;
}

Renderer::Renderer(host::Effect& effect, int channels, int blockSize, Timeline* timeline)
    : m_effect(effect), m_channels(channels), m_blockSize(blockSize), m_timeline(timeline), m_meters(false),
      m_silence(static_cast<std::size_t>(blockSize)), m_inputLevels(channels), m_outputLevels(channels)
{
    m_record.inputPeak.assign(static_cast<std::size_t>(channels), 0.0f);
    m_record.outputPeak.assign(static_cast<std::size_t>(channels), 0.0f);
    // Every input and output the module declares gets a buffer; those the file
    // does not fill stay silent.
    const int inputs = std::max(effect.numInputs(), channels);
    const int outputs = std::max(effect.numOutputs(), 1);
    // The pointers taken below refer into these vectors, so neither the buffers nor their number
    // may change afterwards.
    m_inputBuffers.assign(static_cast<std::size_t>(inputs), std::vector<float>(static_cast<std::size_t>(blockSize)));
    m_outputBuffers.assign(static_cast<std::size_t>(outputs), std::vector<float>(static_cast<std::size_t>(blockSize)));
    for (auto& b : m_inputBuffers)
        m_inputs.push_back(b.data());
    for (auto& b : m_outputBuffers)
        m_outputs.push_back(b.data());
    // A module with fewer outputs than the file has channels leaves the rest silent.
    for (int c = 0; c < channels; ++c)
        m_interleaveFrom.push_back(c < outputs ? m_outputs[static_cast<std::size_t>(c)] : m_silence.data());
    effect.setBlockSize(blockSize);
    if (channels < effect.numInputs())
        effect.setSpeakerArrangement(channels, channels);
    effect.resume();
    m_meters = hasMeters(effect);
}

void Renderer::process(const float* input, float* output, int frames)
{
    // Blocks of 512 cut 1200 frames into 512, 512 and 176. The remainder is not held back for the
    // next call, so the output is complete on return.
    while (frames > 0) {
        const int n = std::min(frames, m_blockSize);
        processBlock(input, output, n);
        input += static_cast<std::ptrdiff_t>(n) * m_channels;
        output += static_cast<std::ptrdiff_t>(n) * m_channels;
        frames -= n;
    }
}

void Renderer::addLevels(const float* input, const float* output, int frames)
{
    // Cuts the frames as process does; the sums are rounded per block, so other cuts could change
    // the last digits.
    while (frames > 0) {
        const int n = std::min(frames, m_blockSize);
        m_inputLevels.add(input, n);
        m_outputLevels.add(output, n);
        input += static_cast<std::ptrdiff_t>(n) * m_channels;
        output += static_cast<std::ptrdiff_t>(n) * m_channels;
        frames -= n;
    }
}

void Renderer::processBlock(const float* input, float* output, int frames)
{
    BlockRecord& record = m_record;
    record.time = double(m_framesDone) / double(m_effect.sampleRate());
    record.frames = frames;
    // The effect sees copies, and input is last read by the level statistics before output is
    // written, so within this method both may be the same buffer.
    deinterleave(input, m_inputs.data(), m_channels, frames);
    if (!m_levelsApart)
        m_inputLevels.add(input, frames, record.inputPeak.data());
    // An output that the effect leaves unwritten is then silent and does not repeat the block
    // before.
    for (auto& b : m_outputBuffers)
        std::fill(b.begin(), b.begin() + frames, 0.0f);

    if (m_meters)
        m_effect.dispatch(vst::effVendorSpecific, kMeterRequest);
    m_effect.process(m_inputs.data(), m_outputs.data(), frames);

    interleave(m_interleaveFrom.data(), output, m_channels, frames);
    if (!m_levelsApart)
        m_outputLevels.add(output, frames, record.outputPeak.data());

    if (m_meters) {
        MeterValues& m = record.meters;
        m.compressorReduction = m_effect.getParameter(velmoran::kCompReduction);
        m.expanderGain = m_effect.getParameter(velmoran::kExpGain);
        m.gateState = m_effect.getParameter(velmoran::kGateState);
        m.limiterFlag = m_effect.getParameter(velmoran::kLimitActive);
        if (std::fabs(m.compressorReduction) > std::fabs(m_deepestReduction))
            m_deepestReduction = m.compressorReduction;
        m_deepestExpanderGain = std::min(m_deepestExpanderGain, m.expanderGain);
        // The states are 0, 1 and 2, so below 0.5 is closed alone; a gate on the move does not
        // count. There is one reading per block, so the block counts with all its frames.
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
    for (const ChannelStats& s : outputStats())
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
        const auto channel = static_cast<std::size_t>(c);
        printDb(out, inputStats()[channel].peakDb());
        printDb(out, inputStats()[channel].rmsDb());
        printDb(out, outputStats()[channel].peakDb());
        printDb(out, outputStats()[channel].rmsDb());
        std::fprintf(out, "\n");
    }
    for (int c = 0; c < m_channels; ++c)
        for (const auto& [stats, where] : {std::pair{&inputStats(), "input"}, std::pair{&outputStats(), "output"}})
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
    for (const ChannelStats& s : outputStats()) {
        peak = std::max(peak, s.peak);
        power += s.meanSquare();
    }
    // The channels' mean squares are averaged, not their decibels: 0.01 in one of two channels and
    // silence in the other make 0.005, which is -23.01 dB. The max avoids a division by zero.
    power /= std::max(m_channels, 1);
    auto db = [](double value) {
        char text[32];
        if (std::isfinite(value))
            std::snprintf(text, sizeof text, "%.2f", value);
        else
            std::snprintf(text, sizeof text, "-inf");
        return std::string(text);
    };
    // power is already a square, hence 10 times the logarithm where toDb, given an amplitude,
    // takes 20.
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
