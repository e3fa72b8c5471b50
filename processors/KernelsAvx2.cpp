// The AVX2 kernels: eight floats (or four doubles) at a time, the same IEEE
// operations in the same order as the plain kernels of Kernels.cpp, so the
// samples are identical. This file alone is compiled for AVX2 and shares no
// inline code with the other units (KernelsScalar.h has internal linkage),
// so nothing built here can reach a processor without AVX2; it is only
// called through the table when the processor has it.
#include "processors/KernelTable.h"
#include "processors/KernelsScalar.h"

#include <algorithm>
#include <immintrin.h>

namespace kernels {

namespace {

inline __m256 clip8(__m256 y, __m256 c, __m256 minusC)
{
    // Min and max return their second operand when either one is NaN. With y second a NaN passes
    // through both, as in clip1, where both comparisons fail; swapping the operands would turn it
    // into a bound.
    return _mm256_max_ps(minusC, _mm256_min_ps(c, y));
}

// Four floats times four doubles, rounded back to floats.
inline __m128 mulWide(__m128 x, const double* g)
{
    // The product is formed in double and rounded once; rounding the gain to single precision
    // first could change the last bit.
    return _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_cvtps_pd(x), _mm256_loadu_pd(g)));
}

// The peaks of the channels, each block starting at offset. For a count
// known here (kCount 1 to kFixedCounts) the loop over the channels unrolls
// and keeps their pointers in registers; with the count read at run time
// (kCount 0) each channel costs a pointer load and a branch. The channels
// come in the same order either way.
template <int kCount>
void squaredPeaksOf(float* peaks, float* const* channels, int channelCount, int offset, int n, float floor)
{
    constexpr int kHeld = std::max(kCount, 1);
    const float* held[kHeld];
    if constexpr (kCount > 0)
        for (int c = 0; c < kCount; ++c)
            held[c] = channels[c] + offset;
    const int count = kCount > 0 ? kCount : channelCount;
    auto at = [&](int c) {
        if constexpr (kCount > 0)
            return held[c];
        else
            return channels[c] + offset;
    };
    const __m256 absMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    const __m256 start = _mm256_set1_ps(floor);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256 p = start;
        for (int c = 0; c < count; ++c)
            p = _mm256_max_ps(p, _mm256_and_ps(_mm256_loadu_ps(at(c) + i), absMask));
        _mm256_storeu_ps(peaks + i, _mm256_mul_ps(p, p));
    }
    for (; i < n; ++i) {
        float p = floor;
        for (int c = 0; c < count; ++c)
            p = peakOf(p, absolute(at(c)[i]));
        peaks[i] = p * p;
    }
}

using PeaksOf = void (*)(float*, float* const*, int, int, int, float);
constexpr PeaksOf kPeaksOf[kFixedCounts + 1] = {squaredPeaksOf<0>, squaredPeaksOf<1>, squaredPeaksOf<2>,
                                                squaredPeaksOf<3>, squaredPeaksOf<4>, squaredPeaksOf<5>,
                                                squaredPeaksOf<6>, squaredPeaksOf<7>, squaredPeaksOf<8>};

void squaredPeaks(float* peaks, float* const* channels, int channelCount, int offset, int n, float floor)
{
    const bool fixed = channelCount >= 1 && channelCount <= kFixedCounts;
    kPeaksOf[fixed ? channelCount : 0](peaks, channels, channelCount, offset, n, floor);
}

// From the top down, as the SSE2 kernels: out may lie above in.
void applyGain(float* out, const float* in, const float* gains, int n)
{
    int i = n;
    for (; i >= 8; i -= 8)
        _mm256_storeu_ps(out + i - 8, _mm256_mul_ps(_mm256_loadu_ps(in + i - 8), _mm256_loadu_ps(gains + i - 8)));
    for (; i > 0; --i)
        out[i - 1] = in[i - 1] * gains[i - 1];
}

void applyScaledGain(float* out, const float* in, const float* gains, float scale, int n)
{
    const __m256 s = _mm256_set1_ps(scale);
    int i = n;
    for (; i >= 8; i -= 8)
        _mm256_storeu_ps(out + i - 8,
                         _mm256_mul_ps(_mm256_mul_ps(_mm256_loadu_ps(in + i - 8), _mm256_loadu_ps(gains + i - 8)), s));
    for (; i > 0; --i)
        out[i - 1] = (in[i - 1] * gains[i - 1]) * scale;
}

void applyGainAndClip(float* out, const float* in, const double* gains, float ceiling, int n)
{
    const __m256 c = _mm256_set1_ps(ceiling);
    const __m256 minusC = _mm256_set1_ps(-ceiling);
    int i = n;
    for (; i >= 8; i -= 8) {
        const __m128 lo = mulWide(_mm_loadu_ps(in + i - 8), gains + i - 8);
        const __m128 hi = mulWide(_mm_loadu_ps(in + i - 4), gains + i - 4);
        _mm256_storeu_ps(out + i - 8, clip8(_mm256_set_m128(hi, lo), c, minusC));
    }
    for (; i > 0; --i)
        out[i - 1] = clip1(static_cast<float>(static_cast<double>(in[i - 1]) * gains[i - 1]), ceiling);
}

void clip(float* out, const float* in, float ceiling, int n)
{
    const __m256 c = _mm256_set1_ps(ceiling);
    const __m256 minusC = _mm256_set1_ps(-ceiling);
    int i = n;
    for (; i >= 8; i -= 8)
        _mm256_storeu_ps(out + i - 8, clip8(_mm256_loadu_ps(in + i - 8), c, minusC));
    for (; i > 0; --i)
        out[i - 1] = clip1(in[i - 1], ceiling);
}

// As the SSE2 softClip (KernelsSse2.cpp): the cube in double precision, rounded once; a run
// in which a cube lies near a rounding midpoint is done again by the
// scalar reading.
void softClip(float* out, const float* in, int n, float lineX0, float lineSlope, float lineY0)
{
    const __m256 absMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    const __m256 limit = _mm256_set1_ps(softClip::kInputLimit);
    const __m256 bend = _mm256_set1_ps(softClip::kBendPoint);
    const __m256 scale = _mm256_set1_ps(softClip::kOutputScale);
    const __m256 x0 = _mm256_set1_ps(lineX0);
    const __m256 slope = _mm256_set1_ps(lineSlope);
    const __m256 y0 = _mm256_set1_ps(lineY0);
    const __m256i window = _mm256_set1_epi32(1 << 8);
    const __m256i windowBits = _mm256_set1_epi32(0x1FFFFE00);
    const __m256i nearMidpoint = _mm256_set1_epi32(0x10000000);
    const __m256 zero = _mm256_setzero_ps();
    constexpr int kRun = 256; // samples
    alignas(32) float keptX[kRun];
    int i = 0;
    while (i + 8 <= n) {
        const int start = i;
        __m256i near = _mm256_setzero_si256();
        for (const int end = n - 7 < i + kRun ? n - 7 : i + kRun; i < end; i += 8) {
            const __m256 x = _mm256_loadu_ps(in + i);
            _mm256_store_ps(keptX + (i - start), x); // in may be out
            const __m256 m = _mm256_and_ps(x, absMask);
            const __m256 v = _mm256_min_ps(m, limit); // NaN lanes pass unchanged below
            __m256 y = _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(v, x0), slope), y0);
            const __m256 bent = _mm256_cmp_ps(y, bend, _CMP_GT_OQ);
            if (_mm256_movemask_ps(bent)) {
                const __m256 d = _mm256_and_ps(bent, _mm256_sub_ps(y, bend));
                const __m256d dLo = _mm256_cvtps_pd(_mm256_castps256_ps128(d));
                const __m256d dHi = _mm256_cvtps_pd(_mm256_extractf128_ps(d, 1));
                const __m256d cLo = _mm256_mul_pd(_mm256_mul_pd(dLo, dLo), dLo);
                const __m256d cHi = _mm256_mul_pd(_mm256_mul_pd(dHi, dHi), dHi);
                // The low halves of the doubles, in any order: only whether one is near counts.
                const __m256i low = _mm256_castps_si256(
                    _mm256_shuffle_ps(_mm256_castpd_ps(cLo), _mm256_castpd_ps(cHi), _MM_SHUFFLE(2, 0, 2, 0)));
                const __m256i bits = _mm256_and_si256(_mm256_add_epi32(low, window), windowBits);
                near = _mm256_or_si256(near, _mm256_cmpeq_epi32(bits, nearMidpoint));
                y = _mm256_sub_ps(y, _mm256_set_m128(_mm256_cvtpd_ps(cHi), _mm256_cvtpd_ps(cLo)));
            }
            __m256 r = _mm256_mul_ps(y, scale);
            r = _mm256_or_ps(r, _mm256_andnot_ps(absMask, x));
            const __m256 shaped = _mm256_cmp_ps(m, zero, _CMP_GT_OQ);
            _mm256_storeu_ps(out + i, _mm256_blendv_ps(x, r, shaped)); // r where shaped, else x
        }
        if (!_mm256_testz_si256(near, near))
            softClipScalar(out + start, keptX, i - start, lineX0, lineSlope, lineY0);
    }
    softClipScalar(out + i, in + i, n - i, lineX0, lineSlope, lineY0);
}

// The frame's guard, eight samples at a time.
bool copyAndCheck(const float* x, float* y, int n)
{
    const __m256i exponent = _mm256_set1_epi32(kExponentBits);
    __m256i nonFinite = _mm256_setzero_si256();
    int i = 0;
    if (x == y) {
        for (; i + 8 <= n; i += 8) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + i));
            nonFinite = _mm256_or_si256(nonFinite, _mm256_cmpeq_epi32(_mm256_and_si256(v, exponent), exponent));
        }
    } else {
        for (; i + 8 <= n; i += 8) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + i));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(y + i), v);
            nonFinite = _mm256_or_si256(nonFinite, _mm256_cmpeq_epi32(_mm256_and_si256(v, exponent), exponent));
        }
    }
    const bool tail = copyAndCheckScalar(x + i, y + i, n - i);
    return !_mm256_testz_si256(nonFinite, nonFinite) || tail;
}

std::int32_t largestMagnitude(const float* x, int n)
{
    const __m256i absMask = _mm256_set1_epi32(0x7FFFFFFF);
    __m256i largest = _mm256_setzero_si256();
    int i = 0;
    for (; i + 8 <= n; i += 8)
        largest = _mm256_max_epi32(
            largest, _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + i)), absMask));
    __m128i half = _mm_max_epi32(_mm256_castsi256_si128(largest), _mm256_extracti128_si256(largest, 1));
    half = _mm_max_epi32(half, _mm_shuffle_epi32(half, _MM_SHUFFLE(1, 0, 3, 2)));
    half = _mm_max_epi32(half, _mm_shuffle_epi32(half, _MM_SHUFFLE(2, 3, 0, 1)));
    return largestMagnitudeScalar(x + i, n - i, _mm_cvtsi128_si32(half));
}

int firstAbove(const float* values, int n, float level)
{
    const __m256 l = _mm256_set1_ps(level);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const int mask = _mm256_movemask_ps(_mm256_cmp_ps(_mm256_loadu_ps(values + i), l, _CMP_GT_OQ));
        if (mask)
            return i + __builtin_ctz(static_cast<unsigned>(mask));
    }
    return firstAboveScalar(values, i, n, level);
}

} // namespace

extern const Table avx2Table;
const Table avx2Table = {
    squaredPeaks, applyGain,    applyScaledGain,  applyGainAndClip, clip,
    softClip,     copyAndCheck, largestMagnitude, firstAbove,
};

} // namespace kernels
