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
// The ring holds 2 x capacity samples per channel, capacity being the
// longest delay it has room for (at most maxDelay); the write position runs
// delay samples ahead of the read position. process, feed, setDelay and
// clear copy or fill the ring in place and allocate nothing; only the
// constructor and reserve allocate.
template <typename T> class CDelay : public CProcessSamplesBasis<T>
{
public:
    // Room for every delay up to maxDelay from the start; the delay is maxDelay.
    CDelay(int channels, int maxDelay) : CDelay(channels, maxDelay, maxDelay) {}

    // [not real-time: allocates] Gives the ring room for delays up to d
    // (kept within 0 ... maxDelay). It only grows: a larger ring starts from
    // silence and keeps the delay; one that is large enough stays as it is.
    // Answers false, leaving the old ring, when the memory cannot be had.
    bool reserve(int d)
    {
        d = d < 0 ? 0 : (d > this->maxBlock ? this->maxBlock : d);
        if (d <= capacity)
            return true;
        CBuffer2D<T> grown(this->inputCount, 2 * d);
        if (this->inputCount > 0 && !grown.isAllocated())
            return false;
        ring.swap(grown); // new rings are zeroed
        capacity = d;
        ringLength = 2 * d;
        writeIndex = capacity;
        readIndex = capacity - delay;
        return true;
    }

    // The longest delay the ring has room for now.
    int getCapacity() const { return capacity; }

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

    // The input delayed by the current delay goes nowhere: the last
    // min(n, delay) samples enter the ring and as many leave it unread, so
    // that the line runs on exactly as process would run it.
    void feed(T** inputs, int n)
    {
        if (n <= 0 || !inputs || !ring.isAllocated())
            return;
        const int a = n < delay ? n : delay;
        write(inputs, n - a, a);
        readIndex = (readIndex + a) % ringLength;
    }

    // d is kept within 0 ... capacity, beyond which the ring cannot hold it.
    virtual void setDelay(int d)
    {
        delay = d < 0 ? 0 : (d > capacity ? capacity : d);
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

    // No room needs no ring, so only a positive capacity can fail.
    bool isAllocated() const override
    {
        return this->pointersReady() && (ringLength == 0 || this->inputCount == 0 || ring.isAllocated());
    }

protected:
    // Room for delays up to reserved (within 0 ... maxDelay) only, so that a
    // line whose delay is not known yet costs nothing until reserve; the
    // delay is the reserved length.
    CDelay(int channels, int maxDelay, int reserved)
        : CProcessSamplesBasis<T>(channels, clampDelay(maxDelay), channels),
          capacity(reserved < 0 ? 0 : (reserved > this->maxBlock ? this->maxBlock : reserved)),
          ringLength(2 * capacity), readIndex(0), writeIndex(capacity), delay(capacity),
          ring(this->inputCount, ringLength)
    {
    }

    static int clampDelay(int maxDelay) { return maxDelay < 0 ? 0 : (maxDelay > INT_MAX / 2 ? INT_MAX / 2 : maxDelay); }

    int capacity;   // longest delay the ring has room for
    int ringLength; // 2 x capacity
    int readIndex;
    int writeIndex;
    int delay;
    CBuffer2D<T> ring;
};

extern template class CDelay<float>;

} // namespace standardLib
