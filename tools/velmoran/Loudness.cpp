#include "tools/velmoran/Loudness.h"

#include "tools/velmoran/Options.h"
#include "tools/velmoran/Renderer.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <ebur128.h>
#include <system_error>

namespace tool {

namespace {

// The true peak is measured per channel on slices of this many frames; a
// slice whose oversampled points cannot make a new highest true peak is
// left out, as measuring it in the library costs far more than the render.
constexpr std::size_t kSlice = 1024;
// The library's interpolator below 96 kHz: 49 taps at four times, 13 input
// samples per phase, its delay line as long; a slice fed after a gap is
// preceded by as many samples, which fill the delay line as the whole
// stream would have.
constexpr int kTaps = 49;
constexpr int kFactor = 4;
constexpr std::size_t kReach = (kTaps + kFactor - 1) / kFactor;
constexpr int kFourTimesBelow = 96000;
// How far our estimate of a slice's highest point (in floats, summed in
// another order) may lie from the library's (in doubles): far more than it can.
constexpr double kEstimateMargin = 1e-4;

// No oversampled point exceeds the highest of the samples it is made of by
// more than the sum of the magnitudes of a phase's coefficients (1.8642).
constexpr double kOvershoot = 1.87;

// Four floats, one per phase, in one register (SSE2, which every x86-64 has).
using Phases = float __attribute__((vector_size(16)));

// The interpolator's coefficients as the library makes them (a Hann-windowed
// sinc), by the age of the input sample they weigh, each with its four phases.
std::array<Phases, kReach> interpolatorCoefficients()
{
    std::array<Phases, kReach> c{};
    for (int j = 0; j < kTaps; ++j) {
        const double m = double(j) - double(kTaps - 1) / 2.0;
        double v = 1.0;
        if (std::fabs(m) > 1e-6)
            v = std::sin(m * M_PI / kFactor) / (m * M_PI / kFactor);
        v *= 0.5 * (1 - std::cos(2 * M_PI * j / (kTaps - 1)));
        if (std::fabs(v) > 1e-6)
            c[static_cast<std::size_t>(j / kFactor)][j % kFactor] = static_cast<float>(v);
    }
    return c;
}

// The highest magnitude of the oversampled points the library makes while
// the count samples at lane[kReach] on go in, lane holding the kReach
// samples before them.
float estimatedPeak(const float* lane, std::size_t count)
{
    static const std::array<Phases, kReach> c = interpolatorCoefficients();
    Phases high = {0, 0, 0, 0};
    for (std::size_t n = kReach; n < kReach + count; ++n) {
        Phases y = {0, 0, 0, 0};
        for (std::size_t age = 0; age < kReach; ++age)
            y += c[age] * lane[n - age];
        const Phases magnitude = y < 0 ? -y : y;
        high = high > magnitude ? high : magnitude;
    }
    return std::max(std::max(high[0], high[1]), std::max(high[2], high[3]));
}

struct StateDeleter
{
    void operator()(ebur128_state* st) const { ebur128_destroy(&st); }
};
using StatePtr = std::unique_ptr<ebur128_state, StateDeleter>;

void checkFormat(int channels, int sampleRate)
{
    if (channels < 1 || sampleRate < 16 || sampleRate > 2822400)
        throw Failure("loudness cannot be measured at " + std::to_string(sampleRate) + " Hz with " +
                      std::to_string(channels) + " channels");
}

StatePtr makeState(int channels, int sampleRate, int mode)
{
    checkFormat(channels, sampleRate);
    StatePtr st(ebur128_init(static_cast<unsigned>(channels), static_cast<unsigned long>(sampleRate), mode));
    if (!st)
        throw Failure("out of memory for the loudness meter");
    return st;
}

double toDb(double linear)
{
    return linear > 0 ? 20.0 * std::log10(linear) : -INFINITY;
}

// One channel's true peak, from a state of its own.
class TruePeak
{
public:
    explicit TruePeak(int sampleRate)
        : m_state(makeState(1, sampleRate, EBUR128_MODE_TRUE_PEAK)), m_skips(sampleRate < kFourTimesBelow)
    {
    }

    // lane: the kReach samples before a slice of this channel (zeros before
    // the stream), then the count samples of the slice; lanePeak the highest
    // magnitude in all of the lane.
    void add(const float* lane, std::size_t count, float lanePeak)
    {
        if (m_skips && (double(lanePeak) * kOvershoot < m_peak ||
                        double(estimatedPeak(lane, count)) * (1 + kEstimateMargin) < m_peak)) {
            m_fedLast = false;
            return;
        }
        if (!m_fedLast) {
            // The points made while the samples before go in mix in older ones: not counted.
            ebur128_add_frames_float(m_state.get(), lane, kReach);
        }
        ebur128_add_frames_float(m_state.get(), lane + kReach, count);
        double p = 0;
        if (ebur128_prev_true_peak(m_state.get(), 0, &p) == EBUR128_SUCCESS)
            m_peak = std::max(m_peak, p);
        m_fedLast = true;
    }

    double peak() const { return m_peak; }

private:
    StatePtr m_state;
    bool m_skips;
    bool m_fedLast = true; // the stream starts from silence, as the library's state does
    double m_peak = 0;
};

} // namespace

// ---------------------------------------------------------------------------

namespace {

// The absolute gate of BS.1770 (-70 LUFS) as an energy; the relative gates
// are -10 LU (integrated) and -20 LU (loudness range) under the mean.
const double kAbsoluteGate = std::pow(10.0, (-70.0 + 0.691) / 10.0);
constexpr double kIntegratedGate = 0.1;
constexpr double kRangeGate = 0.01;

double toLoudness(double energy)
{
    return energy > 0 ? 10.0 * std::log10(energy) - 0.691 : -INFINITY;
}

double toEnergy(double loudness)
{
    return std::isfinite(loudness) ? std::pow(10.0, (loudness + 0.691) / 10.0) : 0.0;
}

// The gated mean of blocks' energies as a loudness (LUFS).
double gatedLoudness(const std::vector<double>& blocks)
{
    double sum = 0;
    std::size_t count = 0;
    for (double e : blocks)
        if (e >= kAbsoluteGate) {
            sum += e;
            ++count;
        }
    if (count == 0)
        return -INFINITY;
    const double gate = kIntegratedGate * sum / double(count);
    sum = 0;
    count = 0;
    for (double e : blocks)
        if (e >= kAbsoluteGate && e >= gate) {
            sum += e;
            ++count;
        }
    return count ? toLoudness(sum / double(count)) : -INFINITY;
}

// The loudness range (LU) of short-term energies: the 10th to the 95th
// percentile of those above both gates, each the nearest rank.
double loudnessRange(std::vector<double> blocks)
{
    blocks.erase(std::remove_if(blocks.begin(), blocks.end(), [](double e) { return e < kAbsoluteGate; }),
                 blocks.end());
    if (blocks.empty())
        return 0;
    std::sort(blocks.begin(), blocks.end());
    double sum = 0;
    for (double e : blocks)
        sum += e;
    const double gate = kRangeGate * sum / double(blocks.size());
    const auto first = std::lower_bound(blocks.begin(), blocks.end(), gate);
    const auto n = static_cast<std::size_t>(blocks.end() - first);
    if (n == 0)
        return 0;
    auto at = [&](double fraction) { return first[std::lround(double(n - 1) * fraction)]; };
    return toLoudness(at(0.95)) - toLoudness(at(0.1));
}

} // namespace

struct ProgrammeLoudness::State
{
    // One channel that weighs, filtered by a state of its own.
    struct Channel
    {
        StatePtr loudness;
        std::size_t index = 0; // in the frames
        std::vector<float> samples;
        std::size_t stepLeft = 0;
        std::size_t steps = 0;
        double momentary = 0; // the energies at the last step
        double shortTerm = 0;
        std::vector<double> blocks;     // momentary energy every 100 ms from 400 ms on
        std::vector<double> shortTerms; // short-term energy every second from 3 s on
    };
    std::vector<Channel> channels;
    std::size_t frameChannels = 0;
    Sink sink;
    int sampleRate = 0;
    std::size_t stepFrames = 0; // frames in 100 ms
    std::int64_t frames = 0;
    bool albumOnly = false;
    double integrated = -INFINITY;
    double range = 0;
    std::vector<double> albumBlocks; // the gating blocks that pass the absolute gate

    // Every channel's energies summed, block by block.
    std::vector<double> sum(std::vector<double> Channel::*list) const
    {
        std::vector<double> out;
        for (const Channel& c : channels) {
            const std::vector<double>& v = c.*list;
            if (out.size() < v.size())
                out.resize(v.size(), 0.0);
            for (std::size_t k = 0; k < v.size(); ++k)
                out[k] += v[k];
        }
        return out;
    }
};

ProgrammeLoudness::ProgrammeLoudness(int channels, int sampleRate, Sink sink) : m_state(std::make_unique<State>())
{
    State& s = *m_state;
    s.frameChannels = static_cast<std::size_t>(std::max(channels, 0));
    s.sampleRate = sampleRate;
    s.stepFrames = static_cast<std::size_t>(std::max(1, (sampleRate + 5) / 10));
    // 5.1 in the order of WAV files; other counts (mono, stereo, and those
    // with no layout BS.1770 names) weigh every channel as a front one.
    const int map51[6] = {EBUR128_LEFT,   EBUR128_RIGHT,         EBUR128_CENTER,
                          EBUR128_UNUSED, EBUR128_LEFT_SURROUND, EBUR128_RIGHT_SURROUND};
    checkFormat(channels, sampleRate);
    for (std::size_t c = 0; c < s.frameChannels; ++c) {
        const int role = s.frameChannels == 6 ? map51[c] : EBUR128_CENTER;
        if (role == EBUR128_UNUSED)
            continue;
        State::Channel channel;
        channel.loudness = makeState(1, sampleRate, EBUR128_MODE_S);
        ebur128_set_channel(channel.loudness.get(), 0, role);
        channel.index = c;
        channel.samples.resize(s.stepFrames);
        channel.stepLeft = s.stepFrames;
        s.channels.push_back(std::move(channel));
    }
    s.sink = std::move(sink);
}

ProgrammeLoudness::~ProgrammeLoudness() = default;

std::size_t ProgrammeLoudness::measuredChannels() const
{
    return m_state->channels.size();
}

void ProgrammeLoudness::addChannel(std::size_t measured, const float* interleaved, std::size_t frames)
{
    State& s = *m_state;
    if (s.albumOnly || measured >= s.channels.size())
        return;
    State::Channel& c = s.channels[measured];
    const float* from = interleaved + c.index;
    for (std::size_t done = 0; done < frames;) {
        const std::size_t n = std::min(frames - done, c.stepLeft);
        for (std::size_t i = 0; i < n; ++i)
            c.samples[i] = from[(done + i) * s.frameChannels];
        ebur128_add_frames_float(c.loudness.get(), c.samples.data(), n);
        done += n;
        c.stepLeft -= n;
        if (c.stepLeft > 0)
            break;
        c.stepLeft = s.stepFrames;
        ++c.steps;
        // The library's own blocks: the first gating block once 400 ms are
        // in, the first short-term one once 3 s are, then every 1 s (the
        // short-term loudness sums 3 s: not more often than it is wanted).
        double momentary = -INFINITY, shortTerm = -INFINITY;
        ebur128_loudness_momentary(c.loudness.get(), &momentary);
        c.momentary = toEnergy(momentary);
        if (c.steps >= 4)
            c.blocks.push_back(c.momentary);
        const bool shortTermBlock = c.steps >= 30 && c.steps % 10 == 0;
        if (shortTermBlock || s.sink) {
            ebur128_loudness_shortterm(c.loudness.get(), &shortTerm);
            c.shortTerm = toEnergy(shortTerm);
        }
        if (shortTermBlock)
            c.shortTerms.push_back(c.shortTerm);
    }
}

void ProgrammeLoudness::add(const float* interleaved, std::size_t frames)
{
    State& s = *m_state;
    if (s.albumOnly || frames == 0 || s.channels.empty())
        return;
    // In steps of 100 ms, a point after each.
    for (std::size_t done = 0; done < frames;) {
        const std::size_t n = std::min(frames - done, s.channels[0].stepLeft);
        const std::size_t steps = s.channels[0].steps;
        for (std::size_t c = 0; c < s.channels.size(); ++c)
            addChannel(c, interleaved + done * s.frameChannels, n);
        done += n;
        s.frames += static_cast<std::int64_t>(n);
        if (s.sink && s.channels[0].steps != steps) {
            double momentary = 0, shortTerm = 0;
            for (const State::Channel& c : s.channels) {
                momentary += c.momentary;
                shortTerm += c.shortTerm;
            }
            s.sink(double(s.frames - 1) / s.sampleRate, toLoudness(momentary), toLoudness(shortTerm));
        }
    }
}

double ProgrammeLoudness::integrated() const
{
    const State& s = *m_state;
    return s.albumOnly ? s.integrated : gatedLoudness(s.sum(&State::Channel::blocks));
}

double ProgrammeLoudness::range() const
{
    const State& s = *m_state;
    return s.albumOnly ? s.range : loudnessRange(s.sum(&State::Channel::shortTerms));
}

void ProgrammeLoudness::keepOnlyForAlbum()
{
    State& s = *m_state;
    if (s.albumOnly)
        return;
    s.integrated = integrated();
    s.range = range();
    for (double e : s.sum(&State::Channel::blocks))
        if (e >= kAbsoluteGate)
            s.albumBlocks.push_back(e);
    s.albumBlocks.shrink_to_fit();
    s.channels.clear();
    s.sink = {};
    s.albumOnly = true;
}

double ProgrammeLoudness::album(const std::vector<const ProgrammeLoudness*>& programmes)
{
    std::vector<double> blocks;
    for (const ProgrammeLoudness* p : programmes) {
        const State& s = *p->m_state;
        const std::vector<double> own = s.albumOnly ? s.albumBlocks : s.sum(&State::Channel::blocks);
        blocks.insert(blocks.end(), own.begin(), own.end());
    }
    return gatedLoudness(blocks);
}

// ---------------------------------------------------------------------------

struct PeakMeter::State
{
    std::vector<TruePeak> truePeaks;
    std::vector<float> samplePeaks;
    // Per channel: the kReach samples seen last, then room for a slice.
    std::vector<std::vector<float>> lanes;
};

PeakMeter::PeakMeter(int channels, int sampleRate) : m_state(std::make_unique<State>())
{
    State& s = *m_state;
    for (int c = 0; c < channels; ++c)
        s.truePeaks.emplace_back(sampleRate);
    s.samplePeaks.assign(static_cast<std::size_t>(channels), 0.0f);
    s.lanes.assign(static_cast<std::size_t>(channels), std::vector<float>(kReach + kSlice, 0.0f));
}

PeakMeter::~PeakMeter() = default;

void PeakMeter::add(const float* interleaved, std::size_t frames)
{
    State& s = *m_state;
    const std::size_t channels = s.truePeaks.size();
    for (std::size_t start = 0; start < frames; start += kSlice) {
        const std::size_t n = std::min(kSlice, frames - start);
        for (std::size_t c = 0; c < channels; ++c) {
            float* lane = s.lanes[c].data();
            float* slice = lane + kReach;
            const float* from = interleaved + start * channels + c;
            float peak = 0;
            for (std::size_t i = 0; i < n; ++i) {
                const float v = from[i * channels];
                slice[i] = v;
                peak = std::max(peak, std::fabs(v));
            }
            s.samplePeaks[c] = std::max(s.samplePeaks[c], peak);
            float before = 0;
            for (std::size_t i = 0; i < kReach; ++i)
                before = std::max(before, std::fabs(lane[i]));
            s.truePeaks[c].add(lane, n, std::max(peak, before));
            // The slice's last samples go before the next one.
            std::memmove(lane, slice + n - kReach, kReach * sizeof(float));
        }
    }
}

double PeakMeter::truePeakDb() const
{
    // Never below the sample peak, which the library's measure at high rates may miss.
    double peak = 0;
    for (std::size_t c = 0; c < m_state->truePeaks.size(); ++c)
        peak = std::max({peak, m_state->truePeaks[c].peak(), double(m_state->samplePeaks[c])});
    return toDb(peak);
}

double PeakMeter::samplePeakDb() const
{
    double peak = 0;
    for (float p : m_state->samplePeaks)
        peak = std::max(peak, double(p));
    return toDb(peak);
}

// ---------------------------------------------------------------------------

FramePipe::FramePipe(int channels, std::vector<Consumer> consumers, bool threaded)
    : m_channels(static_cast<std::size_t>(channels)), m_consumers(std::move(consumers)),
      m_consumed(m_consumers.size(), 0)
{
    if (!threaded || m_consumers.empty())
        return;
    m_slots.resize(kSlots);
    for (Slot& slot : m_slots)
        slot.samples.resize(kSlotFrames * m_channels);
    try {
        for (std::size_t i = 0; i < m_consumers.size(); ++i)
            m_threads.emplace_back([this, i] { run(i); });
    } catch (const std::system_error&) {
        // Measured in place: the threads started have had nothing yet.
        stopThreads();
        m_closed = false;
        m_slots.clear();
    }
}

FramePipe::~FramePipe()
{
    finish();
}

std::size_t FramePipe::leastConsumed() const
{
    return *std::min_element(m_consumed.begin(), m_consumed.end());
}

void FramePipe::push(const float* interleaved, std::size_t frames)
{
    if (m_closed)
        return;
    if (m_threads.empty()) {
        for (const Consumer& consumer : m_consumers)
            consumer(interleaved, frames);
        return;
    }
    // Blocks are gathered into whole slots, so that the consumers wake once
    // per slot, not once per block of the render.
    for (std::size_t done = 0; done < frames;) {
        if (!m_current) {
            std::unique_lock<std::mutex> guard(m_lock);
            m_changed.wait(guard, [&] { return m_filled - leastConsumed() < kSlots; });
            // No consumer touches this slot until it is counted as filled.
            m_current = &m_slots[m_filled % kSlots];
            m_current->frames = 0;
        }
        const std::size_t n = std::min(kSlotFrames - m_current->frames, frames - done);
        std::memcpy(m_current->samples.data() + m_current->frames * m_channels, interleaved + done * m_channels,
                    n * m_channels * sizeof(float));
        m_current->frames += n;
        done += n;
        if (m_current->frames == kSlotFrames)
            handOver();
    }
}

void FramePipe::handOver()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        ++m_filled;
    }
    m_current = nullptr;
    m_changed.notify_all();
}

void FramePipe::run(std::size_t consumer)
{
    for (;;) {
        Slot* slot = nullptr;
        {
            std::unique_lock<std::mutex> guard(m_lock);
            m_changed.wait(guard, [&] { return m_consumed[consumer] < m_filled || m_closed; });
            if (m_consumed[consumer] == m_filled)
                return;
            slot = &m_slots[m_consumed[consumer] % kSlots];
        }
        m_consumers[consumer](slot->samples.data(), slot->frames);
        {
            std::lock_guard<std::mutex> guard(m_lock);
            ++m_consumed[consumer];
        }
        m_changed.notify_all();
    }
}

void FramePipe::stopThreads()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_closed = true;
    }
    m_changed.notify_all();
    for (std::thread& t : m_threads)
        t.join();
    m_threads.clear();
}

void FramePipe::finish()
{
    if (m_current && m_current->frames > 0 && !m_closed)
        handOver();
    m_current = nullptr;
    stopThreads();
}

// ---------------------------------------------------------------------------

RenderLoudness::Side::Side(int channels, int sampleRate, const ProgrammeLoudness::Sink& sink, bool threaded)
    : programme(channels, sampleRate, sink), peaks(std::make_unique<PeakMeter>(channels, sampleRate))
{
    // On threads each channel's loudness apart; in step, all of them with
    // the sink's points.
    std::vector<FramePipe::Consumer> consumers;
    consumers.emplace_back([this](const float* x, std::size_t n) { peaks->add(x, n); });
    if (threaded)
        for (std::size_t c = 0; c < programme.measuredChannels(); ++c)
            consumers.emplace_back([this, c](const float* x, std::size_t n) { programme.addChannel(c, x, n); });
    else
        consumers.emplace_back([this](const float* x, std::size_t n) { programme.add(x, n); });
    pipe = std::make_unique<FramePipe>(channels, std::move(consumers), threaded);
}

void RenderLoudness::Side::push(const float* interleaved, int frames)
{
    if (frames <= 0 || !pipe)
        return;
    pipe->push(interleaved, static_cast<std::size_t>(frames));
}

void RenderLoudness::Side::finish()
{
    if (!pipe)
        return;
    pipe->finish();
    result.integrated = programme.integrated();
    result.range = programme.range();
    result.truePeak = peaks->truePeakDb();
    result.samplePeak = peaks->samplePeakDb();
}

namespace {

ProgrammeLoudness::Sink sinkInto(Timeline* timeline, bool output)
{
    if (!timeline)
        return {};
    return [timeline, output](double seconds, double momentary, double shortTerm) {
        timeline->addLoudness(seconds, output, static_cast<float>(momentary), static_cast<float>(shortTerm));
    };
}

} // namespace

RenderLoudness::RenderLoudness(int channels, int sampleRate, Timeline* timeline)
    : m_input(channels, sampleRate, sinkInto(timeline, false), timeline == nullptr),
      m_output(channels, sampleRate, sinkInto(timeline, true), timeline == nullptr)
{
}

RenderLoudness::~RenderLoudness() = default;

void RenderLoudness::input(const float* interleaved, int frames)
{
    m_input.push(interleaved, frames);
}

void RenderLoudness::output(const float* interleaved, int frames)
{
    m_output.push(interleaved, frames);
}

void RenderLoudness::finish()
{
    m_input.finish();
    m_output.finish();
    m_finished = true;
}

void RenderLoudness::keepOnlyForAlbum()
{
    if (!m_finished)
        finish();
    for (Side* side : {&m_input, &m_output}) {
        side->pipe.reset();
        side->peaks.reset();
        side->programme.keepOnlyForAlbum();
    }
}

double RenderLoudness::album(const std::vector<const RenderLoudness*>& renders, bool outputs)
{
    std::vector<const ProgrammeLoudness*> programmes;
    programmes.reserve(renders.size());
    for (const RenderLoudness* r : renders)
        programmes.push_back(outputs ? &r->m_output.programme : &r->m_input.programme);
    return ProgrammeLoudness::album(programmes);
}

std::string levelText(double db, int decimals)
{
    if (std::isnan(db))
        return "nan";
    if (std::isinf(db))
        return db < 0 ? "-inf" : "inf";
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, std::fabs(db) < 0.5 * std::pow(10.0, -decimals) ? 0.0 : db);
    return text;
}

} // namespace tool
