// The algorithm base: silence detection and idling, the work buffers the
// algorithm writes into, and the hand-back to the host's output buffers.
//
// Everything here runs on the host's audio thread except construction and
// reserveLatency; storage is allocated there, and nothing allocates while
// processing.
#pragma once

#include "standardLib/CBuffer.h"
#include "standardLib/CBuffer2D.h"
#include "standardLib/CBypass.h"

class CAlgoBasis
{
public:
    // A sample within +-kSilenceBound counts as silent.
    static constexpr float kSilenceBound = 1e-9f;

    CAlgoBasis(int inputCount, int sampleRate, int outputCount, int maxBlock);
    virtual ~CAlgoBasis() = default;

    CAlgoBasis(const CAlgoBasis&) = delete;
    CAlgoBasis& operator=(const CAlgoBasis&) = delete;

    // False when the construction could not have all of its memory.
    virtual bool isValid() const;
    virtual int getLatency() { return 0; }
    // [main thread; allocates] Gives the bypass room for the current latency
    // (none while the latency is 0), so that prepare never needs memory.
    // Called on resume before prepare. Answers false when the memory could
    // not be had; the bypass then delays by no more than it has room for.
    bool reserveLatency();
    // Called on resume and when the signal returns after idling, on the audio
    // thread too: allocates nothing.
    virtual void prepare();
    // Called when the input has been silent for longer than the silence
    // limit: as the frame starts idling, or, when the silent slices alone
    // were too short to idle, at the first sample of sound after it. The
    // stages then take up the sound from rest.
    virtual void reset() {}
    // Called on suspend: the frame and every stage as a fresh build leaves
    // them, so that nothing from before comes out after the resume: delay
    // lines cleared, gains and detectors at rest, the silence count from 0.
    virtual void restart();
    // One host block of n frames. A block longer than the block size goes in
    // slices of the block size, each processed exactly as if the host had
    // passed it alone, so the output does not depend on how the host cuts
    // the audio; nothing is rebuilt or allocated for it.
    virtual void process(float** inputs, float** outputs, int n);
    virtual void processSignal(float** inputs, float** outputs, int n) = 0;

    int getInputCount() const { return inputCount; }
    // The most frames one process call may bring: what the work buffers hold.
    int getBlockSize() const { return blockSize; }
    int getOutputCount() const { return outputCount; }
    bool isIdle() const { return idle; }

protected:
    // True when the processed signal equals the input, so that the work
    // buffers can be skipped.
    virtual bool passesThrough() const { return false; }

    standardLib::CBypass<float> bypass; // latency-compensating dry path, up to a second
    standardLib::CBuffer2D<float> work; // outputCount x blockSize
    // inputCount x blockSize: the input with non-finite samples replaced by
    // silence, so that one NaN from upstream cannot poison a stage's state.
    standardLib::CBuffer2D<float> clean;
    standardLib::CBuffer<float*> sliceInputs;  // channel pointers into a long block
    standardLib::CBuffer<float*> sliceOutputs; // the same for the outputs
    standardLib::CBuffer<float*> movedInputs;  // a long call's inputs, some moved onto their outputs
    standardLib::CBuffer<float*> soundInputs;  // channel pointers to where sound returns in a slice
    standardLib::CBuffer<float*> soundOutputs; // the same for the outputs
    int sampleRate;                            // Hz
    int blockSize;                             // frames; the longest block process takes
    int silenceLimit;                          // samples of silence before idling
    int silentSamples = 0;                     // silent samples of the consecutive silent slices seen
    // Consecutive silent samples up to the end of the last slice, counted to
    // the sample; it stops growing once it passes silenceLimit.
    int quietSamples = 0;
    int inputCount;
    int outputCount;
    short idleCount = 0; // 1 while idling after a long silence
    bool idle = false;   // reset for silence
    bool silenceDetection = false;
    bool useBypass = false;

private:
    // One slice of at most blockSize frames: silence, the chain, the bypass.
    void processSlice(float** inputs, float** outputs, int n);
    // The same after the silence test: passed on while idling, else the chain.
    void runSlice(float** inputs, float** outputs, int n, unsigned scan);
    // Where the first sample outside the silence bound lies in the first
    // inputCount inputs (n when none does), and how many silent samples
    // follow the last one.
    int firstSound(float** inputs, int n) const;
    int quietAtEnd(float** inputs, int n) const;
    // Bit 0: a sample of the first inputCount inputs lies outside the
    // silence bound; bit 1: a sample there is not finite.
    unsigned scanInputs(float** inputs, int n) const;
    // Whether the chain, or the copy of the input, may write the host's
    // outputs directly (see .cpp).
    bool chainCanWriteOutputs(float** inputs, float** outputs, int n) const;
    // The inputs of a call taken in parts, with every one that lies partly under its
    // own output moved onto that output (see .cpp).
    float** moveUnderOutputs(float** inputs, float** outputs, int n);
    void copyToOutputs(float** source, float** outputs, int channels, int n) const;
    // Copies n samples of each channel, non-finite ones as 0.
    static void copyFinite(float** source, float** target, int channels, int n);
};
