// Base of block processors that work on arrays of channel pointers.
#pragma once

#include "standardLib/CBuffer.h"

namespace standardLib {

// Channel data is non-interleaved: inputs[c] points to the samples of
// channel c. The convenience operations build their pointer arrays in the
// scratch arrays allocated at construction, so none of them allocates.
// Not thread-safe: one processing thread at a time.
template <typename T> class CProcessSamplesBasis
{
public:
    CProcessSamplesBasis(int inputs, int longestBlock, int outputs)
        : inputCount(inputs > 0 ? inputs : 0), outputCount(outputs > 0 ? outputs : 0),
          maxBlock(longestBlock > 0 ? longestBlock : 0), inputPointers(this->inputCount),
          outputPointers(this->outputCount)
    {
    }
    virtual ~CProcessSamplesBasis() = default;
    CProcessSamplesBasis(const CProcessSamplesBasis&) = delete;
    CProcessSamplesBasis& operator=(const CProcessSamplesBasis&) = delete;

    // One frame: in and out point to inputCount / outputCount consecutive
    // samples, one per channel.
    virtual void processFrame(T* in, T* out)
    {
        if (!pointersReady() || !in || !out)
            return;
        for (int i = 0; i < inputCount; ++i)
            inputPointers.data()[i] = in + i;
        for (int i = 0; i < outputCount; ++i)
            outputPointers.data()[i] = out + i;
        process(inputPointers.data(), outputPointers.data(), 1);
    }
    virtual void processFrameInPlace(T* io) { processFrame(io, io); }
    virtual void processDefault(T** inputs, T** outputs) { process(inputs, outputs, maxBlock); }
    virtual void processDefaultInPlace(T** io) { process(io, io, maxBlock); }
    virtual void process(T** /*inputs*/, T** /*outputs*/, int /*n*/) {}
    virtual void processInPlace(T** io, int n) { process(io, io, n); }
    virtual void processAt(T** inputs, int inOffset, T** outputs, int outOffset, int n)
    {
        if (!pointersReady() || !inputs || !outputs)
            return;
        for (int i = 0; i < inputCount; ++i)
            inputPointers.data()[i] = inputs[i] + inOffset;
        for (int i = 0; i < outputCount; ++i)
            outputPointers.data()[i] = outputs[i] + outOffset;
        process(inputPointers.data(), outputPointers.data(), n);
    }
    virtual int getLatency() { return 0; }
    virtual void clear() {}

    int getInputCount() const { return inputCount; }
    int getOutputCount() const { return outputCount; }
    int getMaxBlock() const { return maxBlock; }
    // False when a pointer array could not be allocated.
    virtual bool isAllocated() const { return pointersReady(); }

protected:
    bool pointersReady() const
    {
        return (inputCount == 0 || inputPointers.isAllocated()) && (outputCount == 0 || outputPointers.isAllocated());
    }

    int inputCount;
    int outputCount;
    int maxBlock; // default block length of the convenience operations
    CBuffer<T*> inputPointers;
    CBuffer<T*> outputPointers;
};

extern template class CProcessSamplesBasis<float>;

} // namespace standardLib
