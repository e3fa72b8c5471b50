// The Velmoran chain: auto gate, compressor, expander, soft clipper and
// limiter, linked over the channels, run on chunks of at most the block size.
//
// Audio thread only; the plug-in builds and replaces it (see
// APVelmoranPlugIn::rebuildAlgorithm).
#pragma once

#include <memory>

#include "processing/CAlgoBasis.h"
#include "standardLib/CLimitSamples.h"

class Gate;
class Compress;
class Expand;
class Limit;
class SoftClip;

class APVelmoranAlgo : public CAlgoBasis, public standardLib::CLimitSamples<float>
{
public:
    APVelmoranAlgo(int inputCount, int sampleRate, int outputCount, int blockSize);
    ~APVelmoranAlgo() override;

    using CAlgoBasis::getLatency;
    using CAlgoBasis::process;

    bool isValid() const override;
    // After the silence limit: every stage at rest, as built.
    void reset() override;
    // Suspend: resets every stage and the frame.
    void restart() override;
    void processSignal(float** inputs, float** outputs, int n) override;
    void processChunk(float** inputs, float** outputs, int n) override;

    // The setter of parameter index, with the physical value x.
    virtual void setParameter(int index, float x);

    // The delay in samples the chain puts on the audio at sampleRate with
    // the given stages on: the gate, the compressor and the limiter each add
    // their look-ahead line, the expander and the soft clipper nothing.
    static int stageLatency(float sampleRate, bool gateOn, bool compOn, bool limitOn);
    // Whether a switch parameter's physical value x turns its stage on.
    static bool isOn(float x) { return toSwitch(x) != 0; }

    // Meters. Idling they read what the stages do in silence: no reduction,
    // the gate closed, no limiting.
    float getCompressorReduction() const; // dB
    float getGateState() const;           // 0 closed, 1 moving, 2 open
    float getExpanderGain() const;        // dB
    float takeLimiterFlag();              // 0 or 1; the read clears it

protected:
    bool passesThrough() const override;

private:
    // x + 0.5 truncated; values beyond an int keep their sign, so that a
    // host's extrapolated value switches as its smaller neighbours do.
    static int toSwitch(float x)
    {
        const float r = x + 0.5f;
        if (r >= 2147483520.0f)
            return 1;
        if (r <= -2147483648.0f)
            return -1;
        return r == r ? static_cast<int>(r) : 0;
    }

    void restStages();

    std::unique_ptr<Gate> gate;
    std::unique_ptr<Compress> comp;
    std::unique_ptr<Expand> exp;
    std::unique_ptr<Limit> limit;
    std::unique_ptr<SoftClip> softClip;
    int gateOn = 1;
    int compOn = 1;
    int expOn = 0;
    int limitOn = 0;
    int softClipOn = 0;
};
