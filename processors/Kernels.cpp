// The kernel table: chosen when the module loads, from what the processor offers.
#include "processors/KernelTable.h"

#include "processors/Kernels.h"

#include <atomic>

namespace kernels {

extern const Table avx2Table; // KernelsAvx2.cpp

namespace {

void squaredPeaksSse2(float* peaks, float* const* channels, int channelCount, int offset, int n, float floor)
{
    squaredPeaks(peaks, channels, channelCount, offset, n, floor);
}

void applyGainSse2(float* out, const float* in, const float* gains, int n)
{
    applyGain(out, in, gains, n);
}

constexpr Table sse2Table = {
    squaredPeaksSse2, applyGainSse2, applyScaledGain, applyGainAndClip, clip, softClip,
};

const Table* best()
{
    return hasAvx2() ? &avx2Table : &sse2Table;
}

// The SSE2 table from the start (constant initialisation, so even a stage
// built before this unit's dynamic initialisation finds one), the best one
// once the module has loaded. Written at load and by tests only.
std::atomic<const Table*> current{&sse2Table};
const bool selected = (current.store(best(), std::memory_order_relaxed), true);

} // namespace

bool hasAvx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

const Table& active()
{
    return *current.load(std::memory_order_relaxed);
}

void useBaseline(bool baseline)
{
    current.store(baseline ? &sse2Table : best(), std::memory_order_relaxed);
}

} // namespace kernels
