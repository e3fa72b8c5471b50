// A latency-compensating dry path: the input delayed by the processing
// latency, written to the outputs while the bypass is on and into its own
// scratch buffers while it is off, so that switching on continues seamlessly.
#pragma once

#include "standardLib/CBuffer2D.h"
#include "standardLib/CDelay.h"

namespace standardLib {

// Blocks of at most blockSize samples; allocates only at construction.
template <typename T> class CBypass : public CDelay<T>
{
public:
    CBypass(int channels, int maxDelay, int blockSize) : CDelay<T>(channels, maxDelay), scratch(channels, blockSize) {}

    void process(T** inputs, T** outputs, int n) override
    {
        if (n > scratch.length() && !on)
            return;
        CDelay<T>::process(inputs, on ? outputs : scratch.channels(), n);
    }

    void setBypass(bool state) { on = state; }
    bool isOn() const { return on; }

    bool isAllocated() const override
    {
        return CDelay<T>::isAllocated() && (this->inputCount == 0 || scratch.isAllocated());
    }

private:
    CBuffer2D<T> scratch; // channels x blockSize
    bool on = false;
};

extern template class CBypass<float>;

} // namespace standardLib
