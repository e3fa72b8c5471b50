// The channel loops of the gain processors and of the processing frame,
// chosen once for the processor: the plain ones (Kernels.cpp, any
// processor), the SSE2 ones (KernelsSse2.cpp, every x86-64 processor) or
// 8-wide AVX2 ones (KernelsAvx2.cpp) where the processor has AVX2. All give
// the same samples: the same IEEE operations in the same order, no fused
// multiply-add.
#pragma once

#include <cstdint>

namespace kernels {

struct Table
{
    // peaks[i] = square of the largest |channels[c][offset + i]| over the
    // channels, starting from floor (NaN included, as the detector reads it).
    void (*squaredPeaks)(float* peaks, float* const* channels, int channelCount, int offset, int n, float floor);
    // These four work from the top down: out may be in, or lie above it in
    // the same buffer (the delay lines pass out + delay and in).
    // out[i] = in[i] x gains[i].
    void (*applyGain)(float* out, const float* in, const float* gains, int n);
    // out[i] = (in[i] x gains[i]) x scale.
    void (*applyScaledGain)(float* out, const float* in, const float* gains, float scale, int n);
    // out[i] = clip(float(double(in[i]) x gains[i])), clip as KernelsScalar.h's clip1.
    void (*applyGainAndClip)(float* out, const float* in, const double* gains, float ceiling, int n);
    // out[i] = clip(in[i]), for a gain of exactly 1.
    void (*clip)(float* out, const float* in, float ceiling, int n);
    // The soft clipper's shaping of one channel; x0, slope and y0 are its
    // line, which maps the magnitudes up to the input limit into [0, 1], so
    // that the shape is never negative (the vector kernels or the input's
    // sign into it). out is in or lies apart from it.
    void (*softClip)(float* out, const float* in, int n, float x0, float slope, float y0);
    // The frame's guard: copies n samples from x to y (y is x, then nothing
    // is written, or lies apart from it) and tells whether any was NaN or
    // infinite.
    bool (*copyAndCheck)(const float* x, float* y, int n);
    // The bits of the largest |x[i]| read as an integer (0 for n <= 0): one
    // maximum answers both the silence test and the non-finite test.
    std::int32_t (*largestMagnitude)(const float* x, int n);
    // The limiter's look along its peaks: the number of leading values not
    // above level (values[i] > level as the detector compares, so a NaN is
    // never above).
    int (*firstAbove)(const float* values, int n, float level);
};

enum class Isa
{
    plain,
    sse2,
    avx2
};

inline constexpr Isa kIsas[] = {Isa::plain, Isa::sse2, Isa::avx2};

// "plain", "sse2" or "avx2", for tests and benchmarks.
const char* name(Isa isa);

// The table in use. Read once per process call; no lock.
const Table& active();

// The table of one instruction set, or nullptr where this build or this
// processor has none.
const Table* table(Isa isa);

// The best instruction set the processor offers, the one in use once the
// module has loaded.
Isa best();

// Tests run the stages with each instruction set (one table() offers) to
// check them all against the plain readings. Not for use while a stage
// processes.
void use(Isa isa);

} // namespace kernels
