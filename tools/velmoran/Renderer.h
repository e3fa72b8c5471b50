// Runs interleaved audio through an effect in blocks of at most the block
// size, keeping level statistics and, for our own module, the meter values
// read after every block (parameter entries 19 to 22, as a host reads them).
#pragma once

#include "host/Effect.h"
#include "processing/APVelmoranParameters.h"
#include "tools/velmoran/Options.h"
#include "tools/velmoran/OwnModule.h"
#include "vst/VendorCalls.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tool {

struct MeterValues
{
    float compressorReduction = 0; // dB
    float expanderGain = 0;        // dB
    float gateState = 2;           // 0 closed, 1 moving, 2 open
    float limiterFlag = 0;         // 1 when the limiter acted in the block
};

// One process call, or the calls folded into one column of a picture: the
// start time, the frames and the peaks per channel (linear).
struct BlockRecord
{
    double time = 0; // seconds
    int frames = 0;
    std::vector<float> inputPeak;
    std::vector<float> outputPeak;
    MeterValues meters;
    // LUFS: the input's momentary and short-term loudness, then the
    // output's; -inf for silence, NaN where no point of them fell.
    std::array<float, 4> loudness = {NAN, NAN, NAN, NAN};

    // Folds a later record in: the highest peaks, the deepest meter values
    // (the earlier of equally deep ones), the earlier start.
    void merge(const BlockRecord& later);
};

// Peaks and meters over time for a picture, folded into a fixed number of
// columns as the blocks come, so that what is kept stays the picture's size
// whatever the block size and the length. The columns cover the length the
// input promised; should it run on, they are merged in pairs to cover twice
// as long.
class Timeline
{
public:
    Timeline(int columns, int channels, std::int64_t expectedFrames, double sampleRate);

    // The column of a time when columns columns cover duration seconds.
    static std::size_t columnOf(double time, double duration, std::size_t columns);
    // The seconds a run of frames at the rate spans, as the picture's time axis has it.
    static double durationOf(std::int64_t frames, double sampleRate);

    void add(const BlockRecord& block);
    // A point of the loudness over time (LUFS), into the column of the
    // latest block at or before time.
    void addLoudness(double time, bool output, float momentary, float shortTerm);
    // The records per column when the columns are to cover duration seconds;
    // a column no block fell into has no frames.
    std::vector<BlockRecord> columnsFor(double duration) const;

private:
    BlockRecord m_empty; // a column no block fell into
    std::vector<BlockRecord> m_columns;
    double m_span; // seconds the columns cover
};

struct ChannelStats
{
    double peak = 0;
    double sumSquares = 0;
    std::int64_t frames = 0;
    std::int64_t nonFinite = 0; // samples, left out of the peak and the RMS

    double peakDb() const;
    double rmsDb() const;
    double meanSquare() const; // of the finite samples
};

// Level statistics per channel of interleaved audio, taken block by block
// without de-interleaving. Within a block, frame i of each channel falls
// into lane i mod 8, so that no sum waits for the addition before it; the
// lanes meet at the block's end, so the figures follow where blocks begin.
// Nothing is allocated after construction.
class Levels
{
public:
    explicit Levels(int channels);

    // Adds one block; peaks, when given, receives each channel's peak in it.
    void add(const float* interleaved, int frames, float* peaks = nullptr);
    const std::vector<ChannelStats>& channels() const { return m_channels; }

private:
    std::vector<ChannelStats> m_channels;
    std::vector<float> m_lanePeak; // lanes × channels, in the samples' order
    std::vector<double> m_laneSum;
};

class Renderer
{
public:
    static constexpr vst::VstInt32 kMeterRequest = vendorCall::kMeterRequest;

    // Sets the block size, tells a wider module how many channels are in use,
    // resumes the effect and sizes every buffer: nothing is allocated per
    // block afterwards. channels is at most numInputs(). Every block is
    // added to timeline when one is given.
    Renderer(host::Effect& effect, int channels, int blockSize, Timeline* timeline = nullptr);

    void process(const float* input, float* output, int frames);
    // For a host that keeps the levels on a thread of its own: while on,
    // process leaves them out and addLevels takes the same frames in the
    // same calls afterwards, never at the same time as another addLevels
    // (it touches the levels only). Never on with a timeline, whose columns
    // take each block's peaks together with its meters.
    void setLevelsApart(bool on) { m_levelsApart = on && m_timeline == nullptr; }
    void addLevels(const float* input, const float* output, int frames);
    // Off: no meter request before each block and no meter reading after it,
    // for a host whose open editor asks for the meters itself.
    void setMeterReading(bool on) { m_meters = on && hasMeters(m_effect); }

    int channels() const { return m_channels; }
    bool metersAvailable() const { return m_meters; }
    bool levelsApart() const { return m_levelsApart; }
    const std::vector<ChannelStats>& inputStats() const { return m_inputLevels.channels(); }
    const std::vector<ChannelStats>& outputStats() const { return m_outputLevels.channels(); }
    const Timeline* timeline() const { return m_timeline; }
    std::int64_t framesDone() const { return m_framesDone; }
    // Output samples that were infinite or NaN, over all channels.
    std::int64_t nonFiniteOutput() const;

    // The deepest values over the whole run.
    float deepestReduction() const { return m_deepestReduction; }
    float deepestExpanderGain() const { return m_deepestExpanderGain; }
    double gateClosedSeconds() const;
    int limitedBlocks() const { return m_limitedBlocks; }
    int blockCount() const { return m_blockCount; }

    void printSummary(std::FILE* out) const;
    // The same in one line, over all channels: the output's highest peak and
    // its RMS, the count of samples not finite if any and, for our module,
    // the deepest gains and the limiter's blocks.
    std::string summaryLine() const;

private:
    void processBlock(const float* input, float* output, int frames);

    host::Effect& m_effect;
    int m_channels;
    int m_blockSize;
    Timeline* m_timeline;
    bool m_meters;
    bool m_levelsApart = false;
    std::vector<std::vector<float>> m_inputBuffers;
    std::vector<std::vector<float>> m_outputBuffers;
    std::vector<float> m_silence; // what the file's channels beyond the module's outputs get
    std::vector<float*> m_inputs;
    std::vector<float*> m_outputs;
    std::vector<const float*> m_interleaveFrom; // per channel of the file
    Levels m_inputLevels;
    Levels m_outputLevels;
    BlockRecord m_record; // the block under way, for the timeline
    std::int64_t m_framesDone = 0;
    float m_deepestReduction = 0;
    float m_deepestExpanderGain = 0;
    std::int64_t m_gateClosedFrames = 0;
    int m_limitedBlocks = 0;
    int m_blockCount = 0;
};

} // namespace tool
