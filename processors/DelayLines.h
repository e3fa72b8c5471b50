// The look-ahead delay lines of a linked stage, one ring per channel.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>

// Each ring holds history (delayLength - 1) samples plus one chunk. A chunk
// of m samples is written after the history and read from the oldest
// sample on, so the output is the input delayed by history samples; the
// positions are shared by all channels. Nothing is moved: a chunk costs one
// pass per channel that writes the new samples and reads the delayed ones.
// Allocation only in allocate.
class DelayLines
{
public:
    // False (and no storage) when the memory cannot be had.
    bool allocate(int channels, int history, int chunk)
    {
        channelCount = channels;
        historyLength = history;
        ringLength = history + chunk;
        const std::size_t size = static_cast<std::size_t>(ringLength) * static_cast<std::size_t>(channels);
        storage.reset(channels > 0 ? new (std::nothrow) float[size]() : nullptr);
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

    // body(writeRun, readRun, offset, count), over at most three pieces of
    // the chunk in which both runs are contiguous: samples offset ...
    // offset + count - 1 of the chunk go to writeRun, and readRun holds the
    // delayed samples that leave with them. The read run can reach into
    // what the same piece writes (when the chunk is longer than the
    // history), so the body stores each group before it loads from readRun.
    template <typename Body> void forChunk(int c, int m, Body body)
    {
        float* ring = storage.get() + static_cast<std::size_t>(ringLength) * static_cast<std::size_t>(c);
        int w = readIndex + historyLength;
        if (w >= ringLength)
            w -= ringLength;
        int r = readIndex;
        for (int offset = 0; offset < m;) {
            const int count = std::min({m - offset, ringLength - w, ringLength - r});
            body(ring + w, static_cast<const float*>(ring + r), offset, count);
            offset += count;
            w += count;
            if (w == ringLength)
                w = 0;
            r += count;
            if (r == ringLength)
                r = 0;
        }
    }

    // After every channel has passed the chunk.
    void advance(int m)
    {
        readIndex += m;
        if (readIndex >= ringLength)
            readIndex -= ringLength;
    }

private:
    std::unique_ptr<float[]> storage;
    int channelCount = 0;
    int historyLength = 0;
    int ringLength = 0;
    int readIndex = 0; // oldest sample of the history
};
