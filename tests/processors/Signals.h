// Deterministic test material shared by the processor tests and benchmarks.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/support/ChannelBuffers.h"

namespace signals {

// xorshift64*: the same numbers on every platform and library.
class Random
{
public:
    explicit Random(std::uint64_t seed) : state(seed ? seed : 0x9E3779B97F4A7C15ull) {}
    std::uint64_t next()
    {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return state * 0x2545F4914F6CDD1Dull;
    }
    // Uniform in [-1, 1).
    float uniform() { return float(double(next() >> 11) * (2.0 / 9007199254740992.0) - 1.0); }
    int below(int n) { return int(next() % std::uint64_t(n)); }

private:
    std::uint64_t state;
};

// Programme-like material: segments of silence, noise and tones at levels
// from -90 dB to +6 dB, with steps, impulses and fades, different in each
// channel but with shared loudness changes so that the linked stages move.
inline std::vector<std::vector<float>> material(int channels, int frames, std::uint64_t seed)
{
    Random random(seed);
    std::vector<std::vector<float>> out(channels, std::vector<float>(frames, 0.0f));
    int i = 0;
    while (i < frames) {
        const int length = 20 + random.below(random.below(4) == 0 ? 20000 : 3000); // some long enough to close a gate
        const int kind = random.below(6);
        const float level = std::pow(10.0f, (-90.0f + 96.0f * (random.uniform() * 0.5f + 0.5f)) / 20.0f);
        const float frequency = 0.001f + 0.2f * (random.uniform() * 0.5f + 0.5f);
        for (int k = 0; k < length && i < frames; ++k, ++i) {
            for (int c = 0; c < channels; ++c) {
                float v = 0.0f;
                switch (kind) {
                case 0:
                    break; // silence
                case 1:
                    v = level * random.uniform();
                    break;
                case 2:
                    v = level * std::sin(frequency * float(k) * (1.0f + 0.1f * float(c)));
                    break;
                case 3:
                    v = level * float(length - k) / float(length) * random.uniform();
                    break;
                case 4:
                    v = (k % 97 == 0) ? level * (c % 2 ? -1.0f : 1.0f) : 0.0f;
                    break;
                default:
                    v = c == 0 ? level * random.uniform() : 1e-7f * random.uniform();
                    break;
                }
                out[c][i] = v;
            }
        }
    }
    return out;
}

// Bitwise equality that also accepts two NaNs.
inline bool same(float a, float b)
{
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b) || (a != a && b != b);
}

} // namespace signals
