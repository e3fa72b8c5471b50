#include "tools/velmoran/Loudness.h"

#include "tools/velmoran/Options.h"
#include "tools/velmoran/Renderer.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <ebur128.h>
#include <immintrin.h>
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

// The same with eight output times of one phase in a register and the
// phase's coefficients held in registers: a third of the instructions.
__attribute__((target("avx2,fma"))) float estimatedPeakAvx2(const float* lane, std::size_t count)
{
    static const std::array<Phases, kReach> c = interpolatorCoefficients();
    const std::size_t whole = count - count % 8;
    const __m256 sign = _mm256_set1_ps(-0.0f);
    __m256 high = _mm256_setzero_ps();
    for (int phase = 0; phase < kFactor; ++phase) {
        __m256 k[kReach];
        for (std::size_t age = 0; age < kReach; ++age)
            k[age] = _mm256_set1_ps(c[age][phase]);
        for (std::size_t n = kReach; n < kReach + whole; n += 8) {
            __m256 y = _mm256_setzero_ps();
            for (std::size_t age = 0; age < kReach; ++age)
                y = _mm256_fmadd_ps(k[age], _mm256_loadu_ps(lane + n - age), y);
            high = _mm256_max_ps(high, _mm256_andnot_ps(sign, y));
        }
    }
    alignas(32) float lanes[8];
    _mm256_store_ps(lanes, high);
    float peak = *std::max_element(lanes, lanes + 8);
    if (whole < count)
        peak = std::max(peak, estimatedPeak(lane + whole, count - whole));
    return peak;
}

float estimatedSlicePeak(const float* lane, std::size_t count)
{
    static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return avx2 ? estimatedPeakAvx2(lane, count) : estimatedPeak(lane, count);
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
                        double(estimatedSlicePeak(lane, count)) * (1 + kEstimateMargin) < m_peak)) {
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
// Gating blocks are 400 ms, short-term ones 3 s, both every 100 ms step;
// the short-term blocks of the loudness range are taken once a second.
constexpr std::size_t kBlockSteps = 4;
constexpr std::size_t kShortTermSteps = 30;
constexpr std::size_t kRangeEvery = 10;
// The surround channels of 5.1 weigh +1.5 dB, as the library rounds it.
constexpr double kSurroundWeight = 1.41;

double toLoudness(double energy)
{
    return energy > 0 ? 10.0 * std::log10(energy) - 0.691 : -INFINITY;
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

// Two channels side by side, in one SSE2 register.
using Pair = double __attribute__((vector_size(16)));

// The K-weighting of BS.1770 (a high shelf, then a high pass) as one
// fourth-order filter, with the coefficients made as the library makes
// them, so that its energies are the library's to the last few bits.
struct KWeighting
{
    double b[5];
    double a[5];

    explicit KWeighting(int sampleRate)
    {
        const double rate = sampleRate;
        double f0 = 1681.974450955533;
        const double gain = 3.999843853973347;
        double q = 0.7071752369554196;
        double k = std::tan(M_PI * f0 / rate);
        const double vh = std::pow(10.0, gain / 20.0);
        const double vb = std::pow(vh, 0.4996667741545416);
        const double a0 = 1.0 + k / q + k * k;
        const double pb[3] = {(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0};
        const double pa[3] = {1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
        f0 = 38.13547087602444;
        q = 0.5003270373238773;
        k = std::tan(M_PI * f0 / rate);
        const double rb[3] = {1.0, -2.0, 1.0};
        const double ra[3] = {1.0, 2.0 * (k * k - 1.0) / (1.0 + k / q + k * k),
                              (1.0 - k / q + k * k) / (1.0 + k / q + k * k)};
        b[0] = pb[0] * rb[0];
        b[1] = pb[0] * rb[1] + pb[1] * rb[0];
        b[2] = pb[0] * rb[2] + pb[1] * rb[1] + pb[2] * rb[0];
        b[3] = pb[1] * rb[2] + pb[2] * rb[1];
        b[4] = pb[2] * rb[2];
        a[0] = 1.0;
        a[1] = pa[0] * ra[1] + pa[1] * ra[0];
        a[2] = pa[0] * ra[2] + pa[1] * ra[1] + pa[2] * ra[0];
        a[3] = pa[1] * ra[2] + pa[2] * ra[1];
        a[4] = pa[2] * ra[2];
    }
};

// Results too small for a double's normal range are flushed to zero while
// the filter runs, as the library does: a filter ringing down after the
// sound would otherwise spend a hundred cycles on each sample of silence.
class FlushToZero
{
public:
    FlushToZero() : m_saved(_mm_getcsr()) { _mm_setcsr(m_saved | _MM_FLUSH_ZERO_ON); }
    ~FlushToZero() { _mm_setcsr(m_saved); }
    FlushToZero(const FlushToZero&) = delete;
    FlushToZero& operator=(const FlushToZero&) = delete;

private:
    unsigned m_saved;
};

} // namespace

struct ProgrammeLoudness::State
{
    // Two measured channels filtered side by side (the second lane silent
    // when there is no second channel).
    struct Lanes
    {
        std::size_t index[2] = {0, 0}; // in the frames
        bool second = false;
        Pair weight = {0, 0};
        Pair v[4] = {};       // the filter's last four states, newest first
        Pair energy = {0, 0}; // the squares of the filtered samples in this step
    };
    std::vector<Lanes> lanes;
    std::size_t frameChannels = 0;
    Sink sink;
    int sampleRate = 0;
    Pair b[5] = {};
    Pair a[5] = {};
    std::size_t stepFrames = 0; // frames in 100 ms, as the library rounds it
    std::size_t stepLeft = 0;
    std::size_t steps = 0;
    std::int64_t frames = 0;
    // The channels' weighted energies of the last 30 steps, by step.
    std::array<double, kShortTermSteps> history{};
    bool albumOnly = false;
    double integrated = -INFINITY;
    double range = 0;
    std::vector<double> blocks;     // momentary energy every 100 ms from 400 ms on
    std::vector<double> shortTerms; // short-term energy every second from 3 s on

    // The mean energy of the last count steps (silence before the stream).
    double energyOf(std::size_t count) const
    {
        double sum = 0;
        for (std::size_t k = 0; k < count; ++k)
            sum += history[(steps + kShortTermSteps - 1 - k) % kShortTermSteps];
        return sum / double(count * stepFrames);
    }

    void filter(const float* interleaved, std::size_t n);
    void endStep();
};

void ProgrammeLoudness::State::filter(const float* interleaved, std::size_t n)
{
    const FlushToZero flush;
    const Pair b0 = b[0], b1 = b[1], b2 = b[2], b3 = b[3], b4 = b[4];
    const Pair a1 = a[1], a2 = a[2], a3 = a[3], a4 = a[4];
    for (Lanes& l : lanes) {
        Pair v1 = l.v[0], v2 = l.v[1], v3 = l.v[2], v4 = l.v[3];
        Pair energy = l.energy;
        static constexpr float kSilence = 0;
        const float* first = interleaved + l.index[0];
        const float* second = l.second ? interleaved + l.index[1] : &kSilence;
        const std::size_t secondStride = l.second ? frameChannels : 0;
        for (std::size_t i = 0; i < n; ++i) {
            const Pair x = {double(first[i * frameChannels]), double(second[i * secondStride])};
            // The newest state enters last: the recursion's own chain is
            // one multiply and one subtraction long.
            const Pair v0 = x - a4 * v4 - a3 * v3 - a2 * v2 - a1 * v1;
            const Pair y = b0 * v0 + b1 * v1 + b2 * v2 + b3 * v3 + b4 * v4;
            energy += y * y;
            v4 = v3;
            v3 = v2;
            v2 = v1;
            v1 = v0;
        }
        l.v[0] = v1;
        l.v[1] = v2;
        l.v[2] = v3;
        l.v[3] = v4;
        l.energy = energy;
    }
}

void ProgrammeLoudness::State::endStep()
{
    double sum = 0;
    for (Lanes& l : lanes) {
        const Pair weighted = l.energy * l.weight;
        sum += weighted[0] + weighted[1];
        l.energy = Pair{0, 0};
    }
    history[steps % kShortTermSteps] = sum;
    ++steps;
    stepLeft = stepFrames;
    // The library's own blocks: the first gating block once 400 ms are in,
    // the first short-term one once 3 s are, then every second.
    const double momentary = energyOf(kBlockSteps);
    if (steps >= kBlockSteps)
        blocks.push_back(momentary);
    const bool rangeBlock = steps >= kShortTermSteps && steps % kRangeEvery == 0;
    if (!rangeBlock && !sink)
        return;
    const double shortTerm = energyOf(kShortTermSteps);
    if (rangeBlock)
        shortTerms.push_back(shortTerm);
    if (sink)
        sink(double(frames - 1) / sampleRate, toLoudness(momentary), toLoudness(shortTerm));
}

ProgrammeLoudness::ProgrammeLoudness(int channels, int sampleRate, Sink sink) : m_state(std::make_unique<State>())
{
    checkFormat(channels, sampleRate);
    State& s = *m_state;
    s.frameChannels = static_cast<std::size_t>(channels);
    s.sampleRate = sampleRate;
    s.stepFrames = static_cast<std::size_t>((sampleRate + 5) / 10);
    s.stepLeft = s.stepFrames;
    const KWeighting k(sampleRate);
    for (int i = 0; i < 5; ++i) {
        s.b[i] = Pair{k.b[i], k.b[i]};
        s.a[i] = Pair{k.a[i], k.a[i]};
    }
    // 5.1 in the order of WAV files (the LFE left out, the surrounds
    // weighing more); other counts weigh every channel as a front one.
    std::vector<std::pair<std::size_t, double>> measured;
    for (std::size_t c = 0; c < s.frameChannels; ++c) {
        if (s.frameChannels == 6 && c == 3)
            continue;
        measured.emplace_back(c, s.frameChannels == 6 && c >= 4 ? kSurroundWeight : 1.0);
    }
    for (std::size_t m = 0; m < measured.size(); m += 2) {
        State::Lanes l;
        l.index[0] = measured[m].first;
        l.weight[0] = measured[m].second;
        if (m + 1 < measured.size()) {
            l.second = true;
            l.index[1] = measured[m + 1].first;
            l.weight[1] = measured[m + 1].second;
        }
        s.lanes.push_back(l);
    }
    s.sink = std::move(sink);
}

ProgrammeLoudness::~ProgrammeLoudness() = default;

void ProgrammeLoudness::add(const float* interleaved, std::size_t frames)
{
    State& s = *m_state;
    if (s.albumOnly)
        return;
    // In steps of 100 ms, the blocks and a point after each.
    for (std::size_t done = 0; done < frames;) {
        const std::size_t n = std::min(frames - done, s.stepLeft);
        s.filter(interleaved + done * s.frameChannels, n);
        done += n;
        s.frames += static_cast<std::int64_t>(n);
        s.stepLeft -= n;
        if (s.stepLeft == 0)
            s.endStep();
    }
}

double ProgrammeLoudness::integrated() const
{
    const State& s = *m_state;
    return s.albumOnly ? s.integrated : gatedLoudness(s.blocks);
}

double ProgrammeLoudness::range() const
{
    const State& s = *m_state;
    return s.albumOnly ? s.range : loudnessRange(s.shortTerms);
}

void ProgrammeLoudness::keepOnlyForAlbum()
{
    State& s = *m_state;
    if (s.albumOnly)
        return;
    s.integrated = integrated();
    s.range = range();
    s.blocks.erase(std::remove_if(s.blocks.begin(), s.blocks.end(), [](double e) { return e < kAbsoluteGate; }),
                   s.blocks.end());
    s.blocks.shrink_to_fit();
    s.shortTerms = {};
    s.lanes = {};
    s.sink = {};
    s.albumOnly = true;
}

double ProgrammeLoudness::album(const std::vector<const ProgrammeLoudness*>& programmes)
{
    std::vector<double> blocks;
    for (const ProgrammeLoudness* p : programmes)
        blocks.insert(blocks.end(), p->m_state->blocks.begin(), p->m_state->blocks.end());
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
    std::vector<FramePipe::Consumer> consumers;
    consumers.emplace_back([this](const float* x, std::size_t n) { peaks->add(x, n); });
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
