// The plain kernels, and the choice of table: made when the module loads,
// from what the processor offers.
#include "processors/KernelTable.h"
#include "processors/KernelsScalar.h"

#include <atomic>

namespace kernels {

#ifdef VELMORAN_KERNELS_X86
extern const Table sse2Table; // KernelsSse2.cpp
extern const Table avx2Table; // KernelsAvx2.cpp
#endif

namespace {

// Each kernel below is the reading the vector ones must give bit for bit.

void squaredPeaks(float* peaks, float* const* channels, int channelCount, int offset, int n, float floor)
{
    for (int i = 0; i < n; ++i) {
        float p = floor;
        for (int c = 0; c < channelCount; ++c)
            p = peakOf(p, absolute(channels[c][offset + i]));
        peaks[i] = p * p;
    }
}

// From the top down, as the table asks.
void applyGain(float* out, const float* in, const float* gains, int n)
{
    for (int i = n; i > 0; --i)
        out[i - 1] = in[i - 1] * gains[i - 1];
}

void applyScaledGain(float* out, const float* in, const float* gains, float scale, int n)
{
    for (int i = n; i > 0; --i)
        out[i - 1] = (in[i - 1] * gains[i - 1]) * scale;
}

void applyGainAndClip(float* out, const float* in, const double* gains, float ceiling, int n)
{
    for (int i = n; i > 0; --i)
        out[i - 1] = clip1(static_cast<float>(static_cast<double>(in[i - 1]) * gains[i - 1]), ceiling);
}

void clip(float* out, const float* in, float ceiling, int n)
{
    for (int i = n; i > 0; --i)
        out[i - 1] = clip1(in[i - 1], ceiling);
}

void softClip(float* out, const float* in, int n, float x0, float slope, float y0)
{
    softClipScalar(out, in, n, x0, slope, y0);
}

bool copyAndCheck(const float* x, float* y, int n)
{
    return copyAndCheckScalar(x, y, n);
}

std::int32_t largestMagnitude(const float* x, int n)
{
    return largestMagnitudeScalar(x, n, 0);
}

int firstAbove(const float* values, int n, float level)
{
    return firstAboveScalar(values, 0, n, level);
}

constexpr Table plainTable = {
    squaredPeaks, applyGain,    applyScaledGain,  applyGainAndClip, clip,
    softClip,     copyAndCheck, largestMagnitude, firstAbove,
};

bool hasAvx2()
{
#ifdef VELMORAN_KERNELS_X86
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

// The SSE2 table (x86-64) or the plain one from the start, by constant
// initialisation, so that even a stage built before this unit's dynamic
// initialisation finds one; the best one once the module has loaded.
// Written at load and by tests only.
#ifdef VELMORAN_KERNELS_X86
std::atomic<const Table*> current{&sse2Table};
#else
std::atomic<const Table*> current{&plainTable};
#endif
const bool selected = (current.store(table(best()), std::memory_order_relaxed), true);

} // namespace

const Table* table(Isa isa)
{
    switch (isa) {
    case Isa::plain:
        return &plainTable;
#ifdef VELMORAN_KERNELS_X86
    case Isa::sse2:
        return &sse2Table;
    case Isa::avx2:
        return hasAvx2() ? &avx2Table : nullptr;
#endif
    default:
        return nullptr;
    }
}

const char* name(Isa isa)
{
    switch (isa) {
    case Isa::plain:
        return "plain";
    case Isa::sse2:
        return "sse2";
    case Isa::avx2:
        return "avx2";
    }
    return "unknown";
}

Isa best()
{
#ifdef VELMORAN_KERNELS_X86
    return hasAvx2() ? Isa::avx2 : Isa::sse2;
#else
    return Isa::plain;
#endif
}

const Table& active()
{
    return *current.load(std::memory_order_relaxed);
}

void use(Isa isa)
{
    const Table* chosen = table(isa);
    current.store(chosen ? chosen : table(best()), std::memory_order_relaxed);
}

} // namespace kernels
