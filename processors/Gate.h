// Automatic noise gate, linked over all channels.
#pragma once

#include "processors/DelayLines.h"
#include "processors/GainMath.h"
#include "processors/LevelDetector.h"

#include <memory>

// Below the threshold the gate asks for -90 dB, otherwise for 0 dB. The
// gain opens with the attack coefficient at once and closes with the
// release coefficient after the hold. The gated signal then passes a delay
// line as long as the compressor's, so both stages add the same latency.
// The state (0 closed, 1 moving, 2 open) feeds the editor's gate meter.
//
// Processing thread only; process allocates nothing and works on chunks
// of kChunk samples like Compress.
class Gate
{
public:
    static constexpr int kChunk = 512;

    Gate(int channelCount, float sampleRate, float attackMs, float releaseMs, int evaluationInterval,
         float peakRmsBlend);
    virtual ~Gate();
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;

    void setThreshold(float dB);
    void setAttack(float ms);
    void setRelease(float ms);
    void setHold(float ms);
    void reset();
    // The detector reads detectorInputs, the audio path inputs; inputs and
    // outputs may be the same arrays.
    void process(float** inputs, float** outputs, float** detectorInputs, int sampleCount);
    float getState() const { return state; }

    int getLatency() const { return delayLength - 1; }
    // The same for a stage built at sampleRate, without building one.
    static int latencyFor(float sampleRate) { return gainMath::delayLengthFor(sampleRate, 1) - 1; }
    bool isAllocated() const { return channelCount == 0 || (delayLines.isAllocated() && gainLine); }

private:
    DelayLines delayLines; // per channel: the delayLength - 1 input samples still to leave
    // The attack while the gain rises (opening), at once; the release while
    // it falls (closing), after the hold. The target is 1 (open) or
    // closedGain.
    gainMath::LevelDetector detector;
    float threshold = -60.0f; // dB
    float state = 2.0f;       // 0 closed, 1 moving, 2 open
    int channelCount;
    int delayLength = 1;
    int holdLength = 0; // samples; 0 until the frame passes the hold time

    gainMath::PowerBounds thresholdBounds; // powers surely below / not below the threshold
    float closedGain;                      // -90 dB, 3.1622778e-5
    alignas(16) float peaks[kChunk];
    // The gain of every sample in the delay lines and of the current chunk:
    // delayLength - 1 gains of the samples before the chunk, then the
    // chunk's own. The gate applies a sample's gain when it leaves, which
    // gives the product it would have stored on the way in.
    std::unique_ptr<float[]> gainLine;
};
