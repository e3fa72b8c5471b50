// Multichannel delay line of 0 to maxDelay samples.
#pragma once

#include "standardLib/CBuffer2D.h"
#include "standardLib/CProcessSamplesBasis.h"

#include <climits>
#include <cstring>

namespace standardLib {

// Every pointer array and frame passed in holds inputCount channels.
// clang-tidy's analyzer forgets inputCount once the object has been passed to
// calls it cannot see and then indexes past the caller's arrays; the NOLINT
// lines below are those reports.
//
// The ring holds 2 x maxDelay samples per channel; the write position runs
// delay samples ahead of the read position. process copies the ring in at
// most two contiguous runs per call and channel and allocates nothing.
template <typename T> class CDelay : public CProcessSamplesBasis<T>
{
public:
    CDelay(int channels, int maxDelay)
        : CProcessSamplesBasis<T>(channels, clampDelay(maxDelay), channels), ringLength(2 * this->maxBlock),
          readIndex(0), writeIndex(this->maxBlock), delay(this->maxBlock), ring(this->inputCount, ringLength)
    {
    }

    // The last a = min(n, delay) input samples enter the ring, the rest
    // moves straight to the output, and the first a output samples come out
    // of the ring. Inputs and outputs may also be the same arrays.
    void process(T** inputs, T** outputs, int n) override
    {
        if (n <= 0 || !inputs || !outputs)
            return;
        const int a = n < delay ? n : delay;
        write(inputs, n - a, a);
        if (a < n) {
            for (int c = 0; c < this->inputCount; ++c)
                // NOLINTNEXTLINE(clang-analyzer-core.UndefinedBinaryOperatorResult): see the note above
                std::memmove(outputs[c] + a, inputs[c], sizeof(T) * static_cast<std::size_t>(n - a));
        }
        if (ring.isAllocated()) {
            read(outputs, 0, a);
        } else {
            for (int c = 0; c < this->inputCount; ++c)
                // NOLINTNEXTLINE(clang-analyzer-core.CallAndMessage): see the note above
                std::memset(outputs[c], 0, sizeof(T) * static_cast<std::size_t>(a));
        }
    }

    void processFrame(T* in, T* out) override
    {
        if (!in || !out)
            return;
        if (!ring.isAllocated()) {
            // No ring (delay 0 or no memory): the frame passes straight through.
            for (int c = 0; c < this->inputCount; ++c)
                // NOLINTNEXTLINE(clang-analyzer-core.uninitialized.Assign): see the note above
                out[c] = delay == 0 ? in[c] : T();
            return;
        }
        T** r = ring.channels();
        for (int c = 0; c < this->inputCount; ++c) {
            // NOLINTNEXTLINE(clang-analyzer-core.uninitialized.Assign): see the note above
            r[c][writeIndex] = in[c];
            // NOLINTNEXTLINE(clang-analyzer-core.uninitialized.Assign): see the note above
            out[c] = r[c][readIndex];
        }
        writeIndex = (writeIndex + 1) % ringLength;
        readIndex = (readIndex + 1) % ringLength;
    }

    int getLatency() override { return delay; }

    void clear() override { ring.fill(T()); }

    // d is kept within 0 ... maxDelay, beyond which the ring cannot hold it.
    virtual void setDelay(int d)
    {
        delay = d < 0 ? 0 : (d > this->maxBlock ? this->maxBlock : d);
        // In 64 bits: on a ring longer than INT_MAX / 1.5 the sum overflows int.
        const long long back = static_cast<long long>(writeIndex) + ringLength - delay;
        readIndex = ringLength > 0 ? static_cast<int>(back % ringLength) : 0;
        clear();
    }

    // Copies n samples of every channel from buffers[c] + offset into the ring.
    virtual void write(T** buffers, int offset, int n)
    {
        if (!ring.isAllocated() || !buffers)
            return;
        T** r = ring.channels();
        while (n > 0) {
            const int e = n < ringLength - writeIndex ? n : ringLength - writeIndex;
            for (int c = 0; c < this->inputCount; ++c)
                // NOLINTNEXTLINE(clang-analyzer-core.UndefinedBinaryOperatorResult): see the note above
                std::memcpy(r[c] + writeIndex, buffers[c] + offset, sizeof(T) * static_cast<std::size_t>(e));
            writeIndex = (writeIndex + e) % ringLength;
            offset += e;
            n -= e;
        }
    }

    // Copies n samples of every channel from the ring into buffers[c] + offset.
    virtual void read(T** buffers, int offset, int n)
    {
        if (!ring.isAllocated() || !buffers)
            return;
        T** r = ring.channels();
        while (n > 0) {
            const int e = n < ringLength - readIndex ? n : ringLength - readIndex;
            for (int c = 0; c < this->inputCount; ++c)
                std::memcpy(buffers[c] + offset, r[c] + readIndex, sizeof(T) * static_cast<std::size_t>(e));
            readIndex = (readIndex + e) % ringLength;
            offset += e;
            n -= e;
        }
    }

    // A delay of 0 needs no ring, so only a positive maxDelay can fail.
    bool isAllocated() const override
    {
        return this->pointersReady() && (ringLength == 0 || this->inputCount == 0 || ring.isAllocated());
    }

protected:
    static int clampDelay(int maxDelay) { return maxDelay < 0 ? 0 : (maxDelay > INT_MAX / 2 ? INT_MAX / 2 : maxDelay); }

    int ringLength; // 2 x maxDelay
    int readIndex;
    int writeIndex;
    int delay;
    CBuffer2D<T> ring;
};

extern template class CDelay<float>;

} // namespace standardLib
