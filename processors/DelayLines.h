// The look-ahead delay lines of a linked stage, one ring per channel.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>

// Each ring holds history (delayLength - 1) samples plus one chunk. A chunk
// of m samples is written after the history and read from the oldest
// sample on, so the output is the input delayed by history samples; the
// positions are shared by all channels. Reads and writes come in at most
// two contiguous runs and nothing is moved, so a chunk costs one pass in
// and one pass out per channel. Allocation only in allocate.
class DelayLines
{
public:
    // False (and no storage) when the memory cannot be had.
    bool allocate(int channels, int history, int chunk)
    {
        channelCount = channels;
        historyLength = history;
        ringLength = history + chunk;
        storage.reset(
            channels > 0
                ? new (std::nothrow) float[static_cast<std::size_t>(ringLength) * static_cast<std::size_t>(channels)]()
                : nullptr);
        readIndex = 0;
        return storage != nullptr;
    }

    bool isAllocated() const { return storage != nullptr; }

    void clear()
    {
        if (storage)
            std::fill_n(storage.get(), static_cast<std::size_t>(ringLength) * channelCount, 0.0f);
        readIndex = 0;
    }

    // body(run, offset, count): run points into channel c's ring where
    // samples offset ... offset + count - 1 of the chunk go.
    template <typename Body> void forWrite(int c, int m, Body body)
    {
        int start = readIndex + historyLength;
        if (start >= ringLength)
            start -= ringLength;
        runs(c, start, m, body);
    }

    // body(run, offset, count): run points to the delayed samples that
    // leave with samples offset ... offset + count - 1 of the chunk.
    template <typename Body> void forRead(int c, int m, Body body) { runs(c, readIndex, m, body); }

    // After every channel has written and read the chunk.
    void advance(int m)
    {
        readIndex += m;
        if (readIndex >= ringLength)
            readIndex -= ringLength;
    }

private:
    template <typename Body> void runs(int c, int start, int m, Body body)
    {
        float* ring = storage.get() + static_cast<std::size_t>(ringLength) * static_cast<std::size_t>(c);
        const int first = std::min(m, ringLength - start);
        body(ring + start, 0, first);
        if (first < m)
            body(ring, first, m - first);
    }

    std::unique_ptr<float[]> storage;
    int channelCount = 0;
    int historyLength = 0;
    int ringLength = 0;
    int readIndex = 0; // oldest sample of the history
};
