// The look-ahead delay lines of a linked stage: per channel, the history of
// samples the next chunk's output still needs.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

// The output of sample i of a chunk is input sample i - H of the same chunk
// for i >= H, and history sample i for i < H, where H is the delay: no
// ring, the samples pass from the input to the output once. Each channel
// keeps two history buffers of H samples and takes turns: the chunk's last
// H samples go into the spare one before anything is written, so that the
// output may be the input itself.
//
// A channel whose history holds only +0 samples and whose chunk is all +0
// gives +0 samples as long as the stage's factors keep zero at +0; its
// line is then left untouched (for the six buffers of which a stereo track
// fills two). Allocation only in allocate.
class DelayLines
{
public:
    // False (and no storage) when the memory cannot be had.
    bool allocate(int channels, int history)
    {
        channelCount = channels > 0 ? channels : 0;
        historyLength = history > 0 ? history : 0;
        const std::size_t size = static_cast<std::size_t>(2 * historyLength + 1) * channelCount;
        storage.reset(channelCount > 0 ? new (std::nothrow) float[size]() : nullptr);
        lines.reset(channelCount > 0 ? new (std::nothrow) Line[static_cast<std::size_t>(channelCount)]() : nullptr);
        if (!storage || !lines) {
            storage.reset();
            lines.reset();
            return false;
        }
        clear();
        return true;
    }

    bool isAllocated() const { return storage != nullptr; }

    void clear()
    {
        if (!storage)
            return;
        std::fill_n(storage.get(), static_cast<std::size_t>(2 * historyLength + 1) * channelCount, 0.0f);
        for (int c = 0; c < channelCount; ++c)
            lines[c] = Line{};
    }

    // Delays chunk in[0 .. m) of channel c into out[0 .. m) (out may be in).
    // delayed(out, src, at, count) forms out[at + j] from the delayed sample
    // src[j], j < count; it is called for the part that comes from this
    // chunk's input (at = H, src = in) first, and must work from the top
    // down there, since out + H may lie over in; then for the part from the
    // history (at = 0). keepsZero() tells whether a +0 sample gives +0; it
    // is asked only for a channel that is all +0.
    template <typename Delayed, typename KeepsZero>
    void run(int c, const float* in, float* out, int m, Delayed delayed, KeepsZero keepsZero)
    {
        Line& line = lines[c];
        const int h = historyLength;
        if (line.quiet && allZero(in, m) && keepsZero()) {
            if (out != in)
                std::memset(out, 0, sizeof(float) * static_cast<std::size_t>(m));
            return;
        }
        const float* old = history(c, line.current);
        float* next = history(c, 1 - line.current);
        if (m >= h) {
            copy(next, in + (m - h), h);
            delayed(out, in, h, m - h);
            delayed(out, old, 0, h);
        } else {
            copy(next, old + m, h - m);
            copy(next + (h - m), in, m);
            delayed(out, old, 0, m);
        }
        line.current = 1 - line.current;
        line.quiet = allZero(next, h);
    }

    // True when every sample is +0 (a -0 is not: it would come out as -0).
    // Groups of 32 vectorize; a live channel stops at its first group.
    static bool allZero(const float* x, int n)
    {
        int i = 0;
        for (; i + 32 <= n; i += 32) {
            std::uint32_t bits = 0;
            for (int k = 0; k < 32; ++k)
                bits |= std::bit_cast<std::uint32_t>(x[i + k]);
            if (bits != 0)
                return false;
        }
        std::uint32_t bits = 0;
        for (; i < n; ++i)
            bits |= std::bit_cast<std::uint32_t>(x[i]);
        return bits == 0;
    }

    // True when +0 times each factor is +0: every factor is +0 or a
    // positive finite value (not -0, negative, infinite or NaN).
    static bool keepZero(const float* factors, int n)
    {
        std::uint32_t bad = 0;
        for (int i = 0; i < n; ++i)
            bad |= std::bit_cast<std::uint32_t>(factors[i]) > 0x7F7FFFFFu ? 1u : 0u;
        return bad == 0;
    }
    static bool keepZero(const double* factors, int n)
    {
        std::uint32_t bad = 0;
        for (int i = 0; i < n; ++i)
            bad |= std::bit_cast<std::uint64_t>(factors[i]) > 0x7FEFFFFFFFFFFFFFull ? 1u : 0u;
        return bad == 0;
    }

private:
    struct Line
    {
        int current = 0;   // which of the two buffers holds the history
        bool quiet = true; // the history is all +0
    };

    float* history(int c, int which)
    {
        return storage.get() + static_cast<std::size_t>(2 * historyLength + 1) * static_cast<std::size_t>(c) +
               static_cast<std::size_t>(which) * static_cast<std::size_t>(historyLength);
    }

    static void copy(float* to, const float* from, int n)
    {
        if (n > 0)
            std::memcpy(to, from, sizeof(float) * static_cast<std::size_t>(n));
    }

    std::unique_ptr<float[]> storage; // per channel 2 x history samples (and one spare, so never empty)
    std::unique_ptr<Line[]> lines;
    int channelCount = 0;
    int historyLength = 0;
};
