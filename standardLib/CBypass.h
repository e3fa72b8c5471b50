// A latency-compensating dry path: the input delayed by the processing
// latency, written to the outputs while the bypass is on; while it is off
// the delay line runs on without writing anywhere, so that switching on
// continues seamlessly.
#pragma once

#include "standardLib/CDelay.h"

namespace standardLib {

// maxDelay bounds the latency the bypass could ever compensate, but no ring
// is had for it up front: a plug-in with no latency never needs one, and a
// ring for a second of audio is the largest buffer of an instance. reserve
// (not real-time) gives the ring room for the latency once it is known;
// process and setDelay allocate nothing and setDelay stays within that room.
template <typename T> class CBypass : public CDelay<T>
{
public:
    CBypass(int channels, int maxDelay) : CDelay<T>(channels, maxDelay, 0) {}

    void process(T** inputs, T** outputs, int n) override
    {
        if (on)
            CDelay<T>::process(inputs, outputs, n);
        else
            this->feed(inputs, n);
    }

    void setBypass(bool state) { on = state; }
    bool isOn() const { return on; }

private:
    bool on = false;
};

extern template class CBypass<float>;

} // namespace standardLib
