#include "processing/CAlgoBasis.h"

#include <bit>
#include <cstdint>
#include <cstring>

CAlgoBasis::CAlgoBasis(int inputs, int rate, int outputs, int maxBlock)
    : bypass(inputs, rate), work(outputs ? outputs : inputs, maxBlock), clean(inputs, maxBlock), sliceInputs(inputs),
      sliceOutputs(outputs ? outputs : inputs), sampleRate(rate), blockSize(maxBlock > 0 ? maxBlock : 0),
      silenceLimit(rate / 10), inputCount(inputs), outputCount(outputs ? outputs : inputs)
{
}

bool CAlgoBasis::isValid() const
{
    return work.isAllocated() && clean.isAllocated() && bypass.isAllocated() && sliceInputs.isAllocated() &&
           sliceOutputs.isAllocated();
}

bool CAlgoBasis::reserveLatency()
{
    return !useBypass || bypass.reserve(getLatency());
}

void CAlgoBasis::prepare()
{
    if (silenceLimit < getLatency())
        silenceLimit = getLatency();
    if (useBypass)
        bypass.setDelay(getLatency());
}

void CAlgoBasis::restart()
{
    silentSamples = 0;
    idleCount = 0;
    idle = false;
    bypass.clear();
}

bool CAlgoBasis::isSilent(float** inputs, int n) const
{
    for (int c = 0; c < inputCount; ++c) {
        const float* x = inputs[c];
        for (int i = 0; i < n; ++i)
            if (!(x[i] >= -kSilenceBound && x[i] <= kSilenceBound))
                return false;
    }
    return true;
}

void CAlgoBasis::copyToOutputs(float** source, float** outputs, int channels, int n) const
{
    if (channels > outputCount)
        channels = outputCount;
    for (int c = 0; c < channels; ++c)
        if (source[c] != outputs[c])
            std::memmove(outputs[c], source[c], sizeof(float) * static_cast<size_t>(n));
}

namespace {

// A float is NaN or infinite exactly when its exponent bits are all set.
constexpr std::uint32_t kExponent = 0x7f800000u;

// Copies n samples and tells whether any was not finite; one pass that
// vectorizes (a compare and an or per sample beside the copy). AVX2 doubles
// its width where the machine has it; ThreadSanitizer cannot run the
// resolver that picks the variant, which runs before it starts, and
// Windows executables have no such resolvers (the loop is SSE2 there).
#if defined(__SANITIZE_THREAD__) || defined(_WIN32)
#define VELMORAN_WIDE_VECTORS
#else
#define VELMORAN_WIDE_VECTORS __attribute__((target_clones("avx2", "default")))
#endif
VELMORAN_WIDE_VECTORS bool copyAndCheck(const float* x, float* y, int n)
{
    std::uint32_t nonFinite = 0;
    if (x == y) {
        for (int i = 0; i < n; ++i)
            nonFinite |= (std::bit_cast<std::uint32_t>(x[i]) & kExponent) == kExponent ? 1u : 0u;
    } else {
        for (int i = 0; i < n; ++i) {
            const float v = x[i];
            y[i] = v;
            nonFinite |= (std::bit_cast<std::uint32_t>(v) & kExponent) == kExponent ? 1u : 0u;
        }
    }
    return nonFinite != 0;
}

} // namespace

void CAlgoBasis::copyFinite(float** source, float** target, int channels, int n)
{
    for (int c = 0; c < channels; ++c) {
        if (!copyAndCheck(source[c], target[c], n))
            continue;
        float* y = target[c];
        for (int i = 0; i < n; ++i)
            if ((std::bit_cast<std::uint32_t>(y[i]) & kExponent) == kExponent)
                y[i] = 0.0f;
    }
}

void CAlgoBasis::process(float** inputs, float** outputs, int n)
{
    if (n <= 0 || blockSize <= 0)
        return;
    if (n > blockSize) {
        // The work buffers hold one block: longer calls go in slices, each
        // as if the host had given it alone.
        float** in = sliceInputs.data();
        float** out = sliceOutputs.data();
        // Advanced by the slice taken, never past n, so it cannot overflow.
        for (int offset = 0, m = 0; offset < n; offset += m) {
            m = n - offset < blockSize ? n - offset : blockSize;
            for (int c = 0; c < inputCount; ++c)
                in[c] = inputs[c] + offset;
            for (int c = 0; c < outputCount; ++c)
                out[c] = outputs[c] + offset;
            processSlice(in, out, m);
        }
        return;
    }
    processSlice(inputs, outputs, n);
}

void CAlgoBasis::processSlice(float** inputs, float** outputs, int n)
{
    if (silenceDetection) {
        if (isSilent(inputs, n)) {
            silentSamples += n;
            if (silentSamples > silenceLimit && idleCount == 0) {
                reset();
                idleCount = 1;
                idle = true;
            }
        } else {
            silentSamples = 0;
            if (idle) {
                prepare();
                idleCount = 0;
                idle = false;
            }
        }
    }

    // Idling, or with every stage off, the output is the input itself and
    // the work buffers are skipped.
    const bool direct = idleCount != 0 || passesThrough();
    if (!direct) {
        copyFinite(inputs, clean.channels(), inputCount, n);
        processSignal(clean.channels(), work.channels(), n);
    }
    // The bypass is never switched on here; with no delay it leaves no
    // trace, so it only runs while it has a delay line to advance.
    const bool bypassOn = useBypass && bypass.isOn();
    if (useBypass && (bypassOn || bypass.getLatency() != 0))
        bypass.process(inputs, work.channels(), n);
    if (direct && !bypassOn)
        copyFinite(inputs, outputs, inputCount < outputCount ? inputCount : outputCount, n);
    else
        copyToOutputs(work.channels(), outputs, outputCount, n);
}
