// A block processor that hands long blocks on in chunks of at most maxBlock.
#pragma once

#include "standardLib/CProcessSamplesBasis.h"

namespace standardLib {

// Derived classes do their work in processChunk and may rely on n never
// exceeding maxBlock, so their own buffers can be sized for it.
template <typename T> class CLimitSamples : public CProcessSamplesBasis<T>
{
public:
    CLimitSamples(int inputs, int longestChunk, int outputs)
        : CProcessSamplesBasis<T>(inputs, longestChunk, outputs), chunkInputs(this->inputCount),
          chunkOutputs(this->outputCount)
    {
    }

    // With a maxBlock of 0 no chunk could make progress, so nothing is done.
    void process(T** inputs, T** outputs, int len) override
    {
        if (len <= 0 || this->maxBlock <= 0 || !inputs || !outputs || !chunksReady())
            return;
        T** ci = chunkInputs.data();
        T** co = chunkOutputs.data();
        // Advanced by the chunk taken, never past len: b + maxBlock could
        // overflow int on a count near INT_MAX.
        for (int b = 0, c = 0; b < len; b += c) {
            for (int i = 0; i < this->inputCount; ++i)
                ci[i] = inputs[i] + b;
            for (int i = 0; i < this->outputCount; ++i)
                co[i] = outputs[i] + b;
            c = len - b < this->maxBlock ? len - b : this->maxBlock;
            processChunk(ci, co, c);
        }
    }

    virtual void processChunk(T** /*inputs*/, T** /*outputs*/, int /*n*/) {}

    bool isAllocated() const override { return this->pointersReady() && chunksReady(); }

protected:
    bool chunksReady() const
    {
        return (this->inputCount == 0 || chunkInputs.isAllocated()) &&
               (this->outputCount == 0 || chunkOutputs.isAllocated());
    }

    CBuffer<T*> chunkInputs;
    CBuffer<T*> chunkOutputs;
};

extern template class CLimitSamples<float>;

} // namespace standardLib
