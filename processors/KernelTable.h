// The channel loops of the gain processors, chosen once for the processor:
// the SSE2 ones (Kernels.h, every x86-64 processor) or 8-wide AVX2 ones
// (KernelsAvx2.cpp) where the processor has AVX2. Both give the same
// samples: the same IEEE operations in the same order, no fused multiply-add.
#pragma once

namespace kernels {

struct Table
{
    void (*squaredPeaks)(float* peaks, float* const* channels, int channelCount, int offset, int n, float floor);
    // These work from the top down: out may lie above in in the same buffer.
    void (*applyGain)(float* out, const float* in, const float* gains, int n);
    void (*applyScaledGain)(float* out, const float* in, const float* gains, float scale, int n);
    void (*applyGainAndClip)(float* out, const float* in, const double* gains, float ceiling, int n);
    void (*clip)(float* out, const float* in, float ceiling, int n);
    // The soft clipper's shaping of one channel; x0, slope and y0 are its line.
    void (*softClip)(float* out, const float* in, int n, float x0, float slope, float y0);
};

// The table in use. Read once per process call; no lock.
const Table& active();

// Tests select the SSE2 kernels (true) or the best the processor has
// (false), so that both are checked against the plain readings. Not for
// use while a stage processes.
void useBaseline(bool baseline);

// True when the processor offers the AVX2 kernels.
bool hasAvx2();

} // namespace kernels
