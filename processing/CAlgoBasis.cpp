#include "processing/CAlgoBasis.h"

#include "processors/KernelTable.h"

#include <bit>
#include <cstdint>
#include <cstring>

CAlgoBasis::CAlgoBasis(int inputs, int rate, int outputs, int maxBlock)
    : bypass(inputs, rate), work(outputs ? outputs : inputs, maxBlock), clean(inputs, maxBlock), sliceInputs(inputs),
      sliceOutputs(outputs ? outputs : inputs), movedInputs(inputs), soundInputs(inputs),
      soundOutputs(outputs ? outputs : inputs), sampleRate(rate), blockSize(maxBlock > 0 ? maxBlock : 0),
      silenceLimit(rate / 10), inputCount(inputs), outputCount(outputs ? outputs : inputs)
{
}

bool CAlgoBasis::isValid() const
{
    return work.isAllocated() && clean.isAllocated() && bypass.isAllocated() && sliceInputs.isAllocated() &&
           sliceOutputs.isAllocated() && movedInputs.isAllocated() && soundInputs.isAllocated() &&
           soundOutputs.isAllocated();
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
    quietSamples = 0;
    idleCount = 0;
    idle = false;
    bypass.clear();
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

// What the scan of a block finds.
constexpr unsigned kLoud = 1u;      // a sample outside +-kSilenceBound (NaN included)
constexpr unsigned kNonFinite = 2u; // a NaN or an infinity

// The same test for one sample: outside +-kSilenceBound, NaN included.
bool isSound(float x)
{
    constexpr auto kBound = std::bit_cast<std::uint32_t>(CAlgoBasis::kSilenceBound);
    return (std::bit_cast<std::uint32_t>(x) & 0x7fffffffu) > kBound;
}

bool overlap(const float* a, const float* b, int n)
{
    const auto x = reinterpret_cast<std::uintptr_t>(a);
    const auto y = reinterpret_cast<std::uintptr_t>(b);
    const auto bytes = sizeof(float) * static_cast<std::size_t>(n);
    return x < y + bytes && y < x + bytes;
}

} // namespace

unsigned CAlgoBasis::scanInputs(float** inputs, int n) const
{
    // The largest magnitude as the bits of the float (kernels::Table): one
    // integer maximum answers both the silence test and the non-finite test.
    constexpr auto kBound = static_cast<std::int32_t>(std::bit_cast<std::uint32_t>(kSilenceBound));
    const kernels::Table& k = kernels::active();
    std::int32_t largest = 0;
    for (int c = 0; c < inputCount; ++c) {
        const std::int32_t m = k.largestMagnitude(inputs[c], n);
        largest = m > largest ? m : largest;
    }
    // |x| <= bound exactly when the bits of |x| are at most those of the bound.
    return (largest > kBound ? kLoud : 0u) | (largest >= static_cast<std::int32_t>(kExponent) ? kNonFinite : 0u);
}

int CAlgoBasis::firstSound(float** inputs, int n) const
{
    int first = n;
    for (int c = 0; c < inputCount; ++c)
        for (int i = 0; i < first; ++i)
            if (isSound(inputs[c][i])) {
                first = i;
                break;
            }
    return first;
}

int CAlgoBasis::quietAtEnd(float** inputs, int n) const
{
    int last = -1;
    for (int c = 0; c < inputCount && last < n - 1; ++c)
        for (int i = n - 1; i > last; --i)
            if (isSound(inputs[c][i])) {
                last = i;
                break;
            }
    return n - 1 - last;
}

bool CAlgoBasis::chainCanWriteOutputs(float** inputs, float** outputs, int n) const
{
    // The stages read every channel of a chunk before they write any, and
    // each writes only its own: an output may be its own input, but it
    // must not lie over another channel's input or another output.
    if (inputCount != outputCount)
        return false;
    for (int c = 0; c < outputCount; ++c) {
        for (int d = 0; d < inputCount; ++d)
            if (overlap(outputs[c], inputs[d], n) && !(c == d && outputs[c] == inputs[d]))
                return false;
        for (int d = 0; d < c; ++d)
            if (overlap(outputs[c], outputs[d], n))
                return false;
    }
    return true;
}

float** CAlgoBasis::moveUnderOutputs(float** inputs, float** outputs, int n)
{
    // When a call is taken in parts (the slices of a long call, or the
    // silence before sound that returns), a part's output lying partly over
    // its own input reaches into the input of the parts after it, which is
    // not read yet. Moved onto the
    // output first, the input is read and written in place, slice by slice.
    // Only outputs that lie over nothing else are moved: a move must not
    // overwrite another channel's input or output.
    const int shared = inputCount < outputCount ? inputCount : outputCount;
    bool partly = false;
    for (int c = 0; c < shared; ++c)
        partly = partly || (outputs[c] != inputs[c] && overlap(outputs[c], inputs[c], n));
    if (!partly)
        return inputs;
    for (int c = 0; c < outputCount; ++c) {
        for (int d = 0; d < inputCount; ++d)
            if (d != c && overlap(outputs[c], inputs[d], n))
                return inputs;
        for (int d = 0; d < c; ++d)
            if (overlap(outputs[c], outputs[d], n))
                return inputs;
    }
    float** moved = movedInputs.data();
    for (int c = 0; c < inputCount; ++c) {
        moved[c] = inputs[c];
        if (c < shared && outputs[c] != inputs[c] && overlap(outputs[c], inputs[c], n)) {
            std::memmove(outputs[c], inputs[c], sizeof(float) * static_cast<std::size_t>(n));
            moved[c] = outputs[c];
        }
    }
    return moved;
}

void CAlgoBasis::copyFinite(float** source, float** target, int channels, int n)
{
    const kernels::Table& k = kernels::active();
    for (int c = 0; c < channels; ++c) {
        if (!k.copyAndCheck(source[c], target[c], n))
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
        inputs = moveUnderOutputs(inputs, outputs, n);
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
    // One read of the input answers both the silence test and the guard
    // against non-finite samples.
    const unsigned scan = scanInputs(inputs, n);
    if (!silenceDetection) {
        runSlice(inputs, outputs, n, scan);
        return;
    }
    if (!(scan & kLoud)) {
        silentSamples += n;
        if (quietSamples <= silenceLimit)
            quietSamples += n;
        if (silentSamples > silenceLimit && idleCount == 0) {
            reset();
            idleCount = 1;
            idle = true;
        }
        runSlice(inputs, outputs, n, scan);
        return;
    }

    // After more silence than the limit, counted to the sample wherever the
    // blocks fall, the stages take up the sound at its first sample from
    // rest, as a fresh build takes up its first: what follows a pause does
    // not depend on what was played before it, nor on where the pause left
    // the evaluation intervals. The limit (a tenth of a second) is far
    // longer than the delay lines (2 ms each), which by then hold only
    // silence: no tail is cut off.
    silentSamples = 0;
    int start = -1; // where the stages start from rest in this slice
    if (idle || quietSamples > silenceLimit - n) {
        const int first = firstSound(inputs, n);
        if (idle || quietSamples + first > silenceLimit)
            start = first;
    }
    quietSamples = quietAtEnd(inputs, n);
    if (start > 0) {
        // The silence before the sound comes out as the silence before it did.
        // Written first, it must not reach into the sound's input under it.
        inputs = moveUnderOutputs(inputs, outputs, n);
        runSlice(inputs, outputs, start, 0u);
        float** in = soundInputs.data();
        float** out = soundOutputs.data();
        for (int c = 0; c < inputCount; ++c)
            in[c] = inputs[c] + start;
        for (int c = 0; c < outputCount; ++c)
            out[c] = outputs[c] + start;
        inputs = in;
        outputs = out;
        n -= start;
    }
    if (idle) {
        prepare();
        idleCount = 0;
        idle = false;
    } else if (start >= 0) {
        reset();
    }
    runSlice(inputs, outputs, n, scan);
}

void CAlgoBasis::runSlice(float** inputs, float** outputs, int n, unsigned scan)
{
    // Idling, or with every stage off, the output is the input itself and
    // the chain is skipped.
    const bool direct = idleCount != 0 || passesThrough();
    // The bypass is never switched on here; with no delay it leaves no
    // trace, so it only runs while it has a delay line to advance. While
    // off it reads the input and writes nowhere.
    const bool bypassOn = useBypass && bypass.isOn();
    const bool bypassRuns = useBypass && (bypassOn || bypass.getLatency() != 0);
    if (direct) {
        if (bypassRuns)
            bypass.process(inputs, work.channels(), n);
        const int channels = inputCount < outputCount ? inputCount : outputCount;
        if (bypassOn) {
            copyToOutputs(work.channels(), outputs, outputCount, n);
        } else if (chainCanWriteOutputs(inputs, outputs, n)) {
            copyFinite(inputs, outputs, channels, n);
        } else {
            // Copied channel by channel, an output over another channel's
            // input would overwrite it before it is read.
            copyFinite(inputs, work.channels(), channels, n);
            copyToOutputs(work.channels(), outputs, channels, n);
        }
        return;
    }

    // The chain reads the host's input unless a sample there is not finite,
    // and writes the host's outputs unless their layout or the bypass needs
    // the work buffers.
    float** source = inputs;
    if (scan & kNonFinite) {
        copyFinite(inputs, clean.channels(), inputCount, n);
        source = clean.channels();
    }
    if (!bypassOn && chainCanWriteOutputs(inputs, outputs, n)) {
        if (bypassRuns)
            bypass.process(inputs, work.channels(), n); // before the chain overwrites an in-place input
        processSignal(source, outputs, n);
        return;
    }
    processSignal(source, work.channels(), n);
    if (bypassRuns)
        bypass.process(inputs, work.channels(), n);
    copyToOutputs(work.channels(), outputs, outputCount, n);
}
