// Runs interleaved audio through an effect in blocks of at most the block
// size, keeping level statistics and, for our own module, the meter values
// read after every block (parameter entries 19 to 22, as a host reads them).
#pragma once

#include "host/Effect.h"
#include "tools/velmoran/Options.h"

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

// One process call: its start time and the peaks per channel (linear).
struct BlockRecord
{
    double time = 0; // seconds
    int frames = 0;
    std::vector<float> inputPeak;
    std::vector<float> outputPeak;
    MeterValues meters;
};

struct ChannelStats
{
    double peak = 0;
    double sumSquares = 0;
    std::int64_t frames = 0;

    // Adds a block; answers its peak.
    float addBlock(const float* samples, int count);
    float addSilence(int count);
    double peakDb() const;
    double rmsDb() const;
};

class Renderer
{
public:
    // The vendor-specific call by which our module publishes its meters for
    // the next block without an open editor.
    static constexpr vst::VstInt32 kMeterRequest = vst::fourCharCode('Q', 'L', 'M', 'm');
    static constexpr int kMeterFirst = 19;

    // Sets the block size, tells a wider module how many channels are in use,
    // resumes the effect and sizes every buffer: nothing is allocated per
    // block afterwards. channels is at most numInputs().
    Renderer(host::Effect& effect, int channels, int blockSize, bool keepBlocks);

    void process(const float* input, float* output, int frames);
    // Off: no meter request before each block and no meter reading after it,
    // for a host whose open editor asks for the meters itself.
    void setMeterReading(bool on) { m_meters = on && hasMeters(m_effect); }

    int channels() const { return m_channels; }
    bool metersAvailable() const { return m_meters; }
    const std::vector<ChannelStats>& inputStats() const { return m_inputStats; }
    const std::vector<ChannelStats>& outputStats() const { return m_outputStats; }
    const std::vector<BlockRecord>& blocks() const { return m_blocks; }
    std::int64_t framesDone() const { return m_framesDone; }

    // The deepest values over the whole run.
    float deepestReduction() const { return m_deepestReduction; }
    float deepestExpanderGain() const { return m_deepestExpanderGain; }
    double gateClosedSeconds() const;
    int limitedBlocks() const { return m_limitedBlocks; }
    int blockCount() const { return m_blockCount; }

    void printSummary(std::FILE* out) const;
    // The same in one line, over all channels: the output's highest peak and
    // its RMS and, for our module, the deepest gains and the limiter's blocks.
    std::string summaryLine() const;

private:
    void processBlock(const float* input, float* output, int frames);

    host::Effect& m_effect;
    int m_channels;
    int m_blockSize;
    bool m_keepBlocks;
    bool m_meters;
    std::vector<std::vector<float>> m_inputBuffers;
    std::vector<std::vector<float>> m_outputBuffers;
    std::vector<float*> m_inputs;
    std::vector<float*> m_outputs;
    std::vector<ChannelStats> m_inputStats;
    std::vector<ChannelStats> m_outputStats;
    std::vector<BlockRecord> m_blocks;
    std::int64_t m_framesDone = 0;
    float m_deepestReduction = 0;
    float m_deepestExpanderGain = 0;
    std::int64_t m_gateClosedFrames = 0;
    int m_limitedBlocks = 0;
    int m_blockCount = 0;
};

} // namespace tool
