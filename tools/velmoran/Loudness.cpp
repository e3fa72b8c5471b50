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

StatePtr makeState(int channels, int sampleRate, int mode)
{
    if (channels < 1 || sampleRate < 16 || sampleRate > 2822400)
        throw Failure("loudness cannot be measured at " + std::to_string(sampleRate) + " Hz with " +
                      std::to_string(channels) + " channels");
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

struct ProgrammeLoudness::State
{
    StatePtr loudness;
    Sink sink;
    int channels = 0;
    int sampleRate = 0;
    std::size_t stepFrames = 0; // frames in 100 ms
    std::size_t stepLeft = 0;   // frames to the next point
    std::int64_t frames = 0;
    bool albumOnly = false;
    double integrated = -INFINITY;
    double range = 0;
};

ProgrammeLoudness::ProgrammeLoudness(int channels, int sampleRate, Sink sink) : m_state(std::make_unique<State>())
{
    State& s = *m_state;
    s.channels = channels;
    s.sampleRate = sampleRate;
    s.loudness = makeState(channels, sampleRate, EBUR128_MODE_I | EBUR128_MODE_LRA);
    if (channels == 6) {
        // 5.1 in the order of WAV files.
        const int map[6] = {EBUR128_LEFT,   EBUR128_RIGHT,         EBUR128_CENTER,
                            EBUR128_UNUSED, EBUR128_LEFT_SURROUND, EBUR128_RIGHT_SURROUND};
        for (unsigned c = 0; c < 6; ++c)
            ebur128_set_channel(s.loudness.get(), c, map[c]);
    } else if (channels > 2) {
        // No layout BS.1770 names (the library would leave a fourth channel
        // out as an LFE): every channel weighs as a front one.
        for (unsigned c = 0; c < static_cast<unsigned>(channels); ++c)
            ebur128_set_channel(s.loudness.get(), c, EBUR128_CENTER);
    }
    s.sink = std::move(sink);
    s.stepFrames = static_cast<std::size_t>(std::max(1, (sampleRate + 5) / 10));
    s.stepLeft = s.stepFrames;
}

ProgrammeLoudness::~ProgrammeLoudness() = default;

void ProgrammeLoudness::add(const float* interleaved, std::size_t frames)
{
    State& s = *m_state;
    if (s.albumOnly || frames == 0)
        return;
    if (!s.sink) {
        ebur128_add_frames_float(s.loudness.get(), interleaved, frames);
        return;
    }
    // In steps of 100 ms, a point after each.
    const auto channels = static_cast<std::size_t>(s.channels);
    for (std::size_t done = 0; done < frames;) {
        const std::size_t n = std::min(frames - done, s.stepLeft);
        ebur128_add_frames_float(s.loudness.get(), interleaved + done * channels, n);
        done += n;
        s.frames += static_cast<std::int64_t>(n);
        s.stepLeft -= n;
        if (s.stepLeft == 0) {
            double momentary = -INFINITY, shortTerm = -INFINITY;
            ebur128_loudness_momentary(s.loudness.get(), &momentary);
            ebur128_loudness_shortterm(s.loudness.get(), &shortTerm);
            s.sink(double(s.frames - 1) / s.sampleRate, momentary, shortTerm);
            s.stepLeft = s.stepFrames;
        }
    }
}

double ProgrammeLoudness::integrated() const
{
    const State& s = *m_state;
    double value = -INFINITY;
    if (s.albumOnly)
        return s.integrated;
    if (ebur128_loudness_global(s.loudness.get(), &value) != EBUR128_SUCCESS)
        return -INFINITY;
    return value;
}

double ProgrammeLoudness::range() const
{
    const State& s = *m_state;
    double value = 0;
    if (s.albumOnly)
        return s.range;
    if (ebur128_loudness_range(s.loudness.get(), &value) != EBUR128_SUCCESS)
        return 0;
    return value;
}

void ProgrammeLoudness::keepOnlyForAlbum()
{
    State& s = *m_state;
    if (s.albumOnly)
        return;
    s.integrated = integrated();
    s.range = range();
    // One channel at the lowest rate: the buffers shrink to almost nothing,
    // the gating blocks stay.
    ebur128_change_parameters(s.loudness.get(), 1, 16);
    s.sink = {};
    s.albumOnly = true;
}

double ProgrammeLoudness::album(const std::vector<const ProgrammeLoudness*>& programmes)
{
    std::vector<ebur128_state*> states;
    states.reserve(programmes.size());
    for (const ProgrammeLoudness* p : programmes)
        states.push_back(p->m_state->loudness.get());
    double value = -INFINITY;
    if (states.empty() || ebur128_loudness_global_multiple(states.data(), states.size(), &value) != EBUR128_SUCCESS)
        return -INFINITY;
    return value;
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

FramePipe::FramePipe(int channels, Consumer consumer, bool threaded)
    : m_channels(static_cast<std::size_t>(channels)), m_consumer(std::move(consumer))
{
    if (!threaded)
        return;
    m_slots.resize(kSlots);
    for (Slot& slot : m_slots)
        slot.samples.resize(kSlotFrames * m_channels);
    try {
        m_thread = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        m_slots.clear(); // measured in place
    }
}

FramePipe::~FramePipe()
{
    finish();
}

void FramePipe::push(const float* interleaved, std::size_t frames)
{
    if (!m_thread.joinable()) {
        if (!m_closed)
            m_consumer(interleaved, frames);
        return;
    }
    for (std::size_t done = 0; done < frames;) {
        Slot* slot = nullptr;
        {
            std::unique_lock<std::mutex> guard(m_lock);
            m_changed.wait(guard, [&] { return m_filled - m_consumed < kSlots; });
            slot = &m_slots[m_filled % kSlots];
        }
        // The consumer does not touch this slot until it is counted as filled.
        slot->frames = std::min(kSlotFrames, frames - done);
        std::memcpy(slot->samples.data(), interleaved + done * m_channels, slot->frames * m_channels * sizeof(float));
        done += slot->frames;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            ++m_filled;
        }
        m_changed.notify_all();
    }
}

void FramePipe::run()
{
    for (;;) {
        Slot* slot = nullptr;
        {
            std::unique_lock<std::mutex> guard(m_lock);
            m_changed.wait(guard, [&] { return m_consumed < m_filled || m_closed; });
            if (m_consumed == m_filled)
                return;
            slot = &m_slots[m_consumed % kSlots];
        }
        m_consumer(slot->samples.data(), slot->frames);
        {
            std::lock_guard<std::mutex> guard(m_lock);
            ++m_consumed;
        }
        m_changed.notify_all();
    }
}

void FramePipe::finish()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_closed = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

// ---------------------------------------------------------------------------

RenderLoudness::Side::Side(int channels, int sampleRate, const ProgrammeLoudness::Sink& sink, bool threaded)
    : programme(channels, sampleRate, sink), peaks(std::make_unique<PeakMeter>(channels, sampleRate)),
      programmePipe(std::make_unique<FramePipe>(
          channels, [this](const float* x, std::size_t n) { programme.add(x, n); }, threaded)),
      peakPipe(std::make_unique<FramePipe>(
          channels, [this](const float* x, std::size_t n) { peaks->add(x, n); }, threaded))
{
}

void RenderLoudness::Side::push(const float* interleaved, int frames)
{
    if (frames <= 0 || !programmePipe)
        return;
    programmePipe->push(interleaved, static_cast<std::size_t>(frames));
    peakPipe->push(interleaved, static_cast<std::size_t>(frames));
}

void RenderLoudness::Side::finish()
{
    if (!programmePipe)
        return;
    programmePipe->finish();
    peakPipe->finish();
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
        side->programmePipe.reset();
        side->peakPipe.reset();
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
