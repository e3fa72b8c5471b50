// Loudness as ITU-R BS.1770 and EBU R128 define it: integrated loudness
// and loudness range (K-weighted and gated here, held to Debian's
// libebur128), the highest true peak (the library's oversampled measure)
// and the sample peak of a stream of interleaved frames, and for a picture
// the momentary and short-term loudness every 100 ms. Channels are weighted
// as BS.1770 weights them for mono, stereo and 5.1 (L R C LFE Ls Rs: the LFE
// left out, the surrounds +1.5 dB); other counts weigh every channel alike.
#pragma once

#include "tools/velmoran/FileRender.h"

#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tool {

class Timeline;

struct Loudness
{
    double integrated = -INFINITY; // LUFS; -inf when nothing passes the gate (silence)
    double range = 0;              // LU
    double truePeak = -INFINITY;   // dBTP, the highest of the channels
    double samplePeak = -INFINITY; // dBFS, the highest of the channels
};

// Integrated loudness and loudness range, and every 100 ms (when a sink is
// given) the momentary and short-term loudness (LUFS, -inf for silence) at
// the time of the last frame in. The channels are K-weighted here, two at a
// time side by side, with the library's coefficients (its filter costs
// several times a render); the gating blocks are the channels' weighted
// energies over 400 ms every 100 ms and over 3 s every second, gated as
// BS.1770 and EBU Tech 3342 gate them. Tests hold every figure to the
// library's own measure of the same frames.
class ProgrammeLoudness
{
public:
    static constexpr double kStepSeconds = 0.1;
    using Sink = std::function<void(double seconds, double momentary, double shortTerm)>;

    // Throws Failure when the format cannot be measured (16 Hz to 2.8 MHz,
    // as the library takes it).
    ProgrammeLoudness(int channels, int sampleRate, Sink sink = {});
    ~ProgrammeLoudness();
    ProgrammeLoudness(const ProgrammeLoudness&) = delete;
    ProgrammeLoudness& operator=(const ProgrammeLoudness&) = delete;

    void add(const float* interleaved, std::size_t frames);

    double integrated() const;
    double range() const;

    // Lets go of everything but what the loudness over many files needs
    // (the gating blocks); integrated() and range() keep their answers.
    void keepOnlyForAlbum();
    // The integrated loudness of several programmes as one: their gating
    // blocks taken together, as BS.1770 gates one long file.
    static double album(const std::vector<const ProgrammeLoudness*>& programmes);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// The highest sample and true peak over all channels.
class PeakMeter
{
public:
    PeakMeter(int channels, int sampleRate);
    ~PeakMeter();
    PeakMeter(const PeakMeter&) = delete;
    PeakMeter& operator=(const PeakMeter&) = delete;

    void add(const float* interleaved, std::size_t frames);
    double truePeakDb() const;
    double samplePeakDb() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// Hands blocks of frames to consumers, each on a thread of its own, in
// order, through a few buffers of a fixed size: push() copies once and
// returns at once unless a consumer is that far behind. Without threads
// (they could not be started, or none are wanted) push() consumes in place;
// the consumers see the same frames either way.
class FramePipe
{
public:
    using Consumer = std::function<void(const float* interleaved, std::size_t frames)>;
    FramePipe(int channels, std::vector<Consumer> consumers, bool threaded);
    ~FramePipe();
    FramePipe(const FramePipe&) = delete;
    FramePipe& operator=(const FramePipe&) = delete;

    void push(const float* interleaved, std::size_t frames);
    // Waits until everything pushed is consumed; the consumer is not called after.
    void finish();

private:
    static constexpr std::size_t kSlots = 8;
    static constexpr std::size_t kSlotFrames = 8192;
    struct Slot
    {
        std::vector<float> samples;
        std::size_t frames = 0;
    };
    void run(std::size_t consumer);
    void handOver(); // the slot being filled, to the consumers
    std::size_t leastConsumed() const;
    void stopThreads();

    std::size_t m_channels;
    std::vector<Consumer> m_consumers;
    std::vector<Slot> m_slots;
    Slot* m_current = nullptr;           // being filled, not yet handed over
    std::size_t m_filled = 0;            // slots handed over, counted from the start
    std::vector<std::size_t> m_consumed; // per consumer, the slots it is done with
    bool m_closed = false;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::thread> m_threads;
};

// The loudness of one render, input and output, as an observer of its
// frames. Measured beside the render on threads of its own (the loudness
// and the true peak apart), unless a timeline is given:
// then in step with the render, each point of the loudness over time folded
// into the timeline's columns.
class RenderLoudness final : public RenderObserver
{
public:
    RenderLoudness(int channels, int sampleRate, Timeline* timeline = nullptr);
    ~RenderLoudness() override;
    RenderLoudness(const RenderLoudness&) = delete;
    RenderLoudness& operator=(const RenderLoudness&) = delete;

    void input(const float* interleaved, int frames) override;
    void output(const float* interleaved, int frames) override;

    // Waits for the measuring to catch up and keeps its results; call
    // before inputLoudness() and outputLoudness().
    void finish();
    const Loudness& inputLoudness() const { return m_input.result; }
    const Loudness& outputLoudness() const { return m_output.result; }

    // After finish(): lets go of all but what album() needs.
    void keepOnlyForAlbum();
    // The album loudness of the inputs or the outputs of several renders.
    static double album(const std::vector<const RenderLoudness*>& renders, bool outputs);

private:
    struct Side
    {
        Side(int channels, int sampleRate, const ProgrammeLoudness::Sink& sink, bool threaded);
        ProgrammeLoudness programme;
        std::unique_ptr<PeakMeter> peaks;
        std::unique_ptr<FramePipe> pipe;
        Loudness result;
        void push(const float* interleaved, int frames);
        void finish();
    };
    Side m_input;
    Side m_output;
    bool m_finished = false;
};

// Text for a level in dB with the given decimals, "-inf" for minus infinity.
std::string levelText(double db, int decimals = 1);

} // namespace tool
