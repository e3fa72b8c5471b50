// The SSE2 kernels (every x86-64 processor): four floats (or two doubles) at
// a time, the same IEEE operations in the same order as the plain kernels of
// Kernels.cpp, so the samples are identical.
#include "processors/KernelTable.h"
#include "processors/KernelsScalar.h"

#include <algorithm>
#include <emmintrin.h>

namespace kernels {

namespace {

// The peaks of the channels, each block starting at offset. For a count
// known here (kCount 1 to kFixedCounts) the loop over the channels unrolls
// and keeps their pointers in registers; with the count read at run time
// (kCount 0) each channel costs a pointer load and a branch. The channels
// come in the same order either way.
// _mm_max_ps(peak, v) is peakOf(peak, v) exactly, NaN included.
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
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 start = _mm_set1_ps(floor);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        __m128 p = start;
        for (int c = 0; c < count; ++c)
            p = _mm_max_ps(p, _mm_and_ps(_mm_loadu_ps(at(c) + i), absMask));
        _mm_storeu_ps(peaks + i, _mm_mul_ps(p, p));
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

// The kernels below work from the top down, so that out may lie above in
// in the same buffer (the delay lines pass out + delay and in): each group
// is loaded before it is stored, and the groups below it are read later.

void applyGain(float* out, const float* in, const float* gains, int n)
{
    int i = n;
    for (; i >= 4; i -= 4)
        _mm_storeu_ps(out + i - 4, _mm_mul_ps(_mm_loadu_ps(in + i - 4), _mm_loadu_ps(gains + i - 4)));
    for (; i > 0; --i)
        out[i - 1] = in[i - 1] * gains[i - 1];
}

void applyScaledGain(float* out, const float* in, const float* gains, float scale, int n)
{
    const __m128 s = _mm_set1_ps(scale);
    int i = n;
    for (; i >= 4; i -= 4)
        _mm_storeu_ps(out + i - 4, _mm_mul_ps(_mm_mul_ps(_mm_loadu_ps(in + i - 4), _mm_loadu_ps(gains + i - 4)), s));
    for (; i > 0; --i)
        out[i - 1] = (in[i - 1] * gains[i - 1]) * scale;
}

// clip1 four at a time. _mm_min_ps(a, b) is a < b ? a : b and
// _mm_max_ps(a, b) is a > b ? a : b, clip1's tests with the operands in
// this order (NaN included).
inline __m128 clip4(__m128 y, __m128 c, __m128 minusC)
{
    return _mm_max_ps(minusC, _mm_min_ps(c, y));
}

void applyGainAndClip(float* out, const float* in, const double* gains, float ceiling, int n)
{
    const __m128 c = _mm_set1_ps(ceiling);
    const __m128 minusC = _mm_set1_ps(-ceiling);
    int i = n;
    for (; i >= 4; i -= 4) {
        const __m128 x = _mm_loadu_ps(in + i - 4);
        const __m128d lo = _mm_mul_pd(_mm_cvtps_pd(x), _mm_loadu_pd(gains + i - 4));
        const __m128d hi = _mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(x, x)), _mm_loadu_pd(gains + i - 2));
        _mm_storeu_ps(out + i - 4, clip4(_mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi)), c, minusC));
    }
    for (; i > 0; --i)
        out[i - 1] = clip1(static_cast<float>(static_cast<double>(in[i - 1]) * gains[i - 1]), ceiling);
}

void clip(float* out, const float* in, float ceiling, int n)
{
    const __m128 c = _mm_set1_ps(ceiling);
    const __m128 minusC = _mm_set1_ps(-ceiling);
    int i = n;
    for (; i >= 4; i -= 4)
        _mm_storeu_ps(out + i - 4, clip4(_mm_loadu_ps(in + i - 4), c, minusC));
    for (; i > 0; --i)
        out[i - 1] = clip1(in[i - 1], ceiling);
}

// Four samples at a time. The cube is formed in double precision, where it
// is exact to far below a float's last place ((d x d) is exact, so the
// cube is rounded once), and rounded to float. floatMath::pow rounds the
// library's double power, which lies within a unit in the last place of
// the exact cube, so the two floats can part only where the double lies
// within a few units of a float rounding midpoint. A run of 256 samples in
// which a cube lies within 2^8 such units, about one run in 4000 of bent
// ones, is done again by the scalar reading from the inputs it kept, so
// that the result is the scalar reading's wherever the two could part; the
// loop itself calls nothing and keeps its constants in registers. Groups
// without a bent sample skip the cube altogether.
void softClip(float* out, const float* in, int n, float lineX0, float lineSlope, float lineY0)
{
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 limit = _mm_set1_ps(softClip::kInputLimit);
    const __m128 bend = _mm_set1_ps(softClip::kBendPoint);
    const __m128 scale = _mm_set1_ps(softClip::kOutputScale);
    // The line as Transform maps it: (v - x0) x slope + y0.
    const __m128 x0 = _mm_set1_ps(lineX0);
    const __m128 slope = _mm_set1_ps(lineSlope);
    const __m128 y0 = _mm_set1_ps(lineY0);
    // Rounding a double to float drops its low 29 bits; a midpoint has
    // 0x10000000 there. x lies within 2^8 of it exactly when bits 9 to 28
    // of x + 2^8 read 0x10000000.
    const __m128i window = _mm_set1_epi32(1 << 8);
    const __m128i windowBits = _mm_set1_epi32(0x1FFFFE00);
    const __m128i nearMidpoint = _mm_set1_epi32(0x10000000);
    const __m128 zero = _mm_setzero_ps();
    constexpr int kRun = 256; // samples
    alignas(16) float keptX[kRun];
    int i = 0;
    while (i + 4 <= n) {
        const int start = i;
        __m128i near = _mm_setzero_si128();
        for (const int end = n - 3 < i + kRun ? n - 3 : i + kRun; i < end; i += 4) {
            const __m128 x = _mm_loadu_ps(in + i);
            _mm_store_ps(keptX + (i - start), x); // in may be out
            const __m128 m = _mm_and_ps(x, absMask);
            // m < limit ? m : limit; only a NaN m differs from the reading, and
            // NaN samples pass unchanged below.
            const __m128 v = _mm_min_ps(m, limit);
            __m128 y = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(v, x0), slope), y0);
            const __m128 bent = _mm_cmpgt_ps(y, bend);
            if (_mm_movemask_ps(bent)) {
                const __m128 d = _mm_and_ps(bent, _mm_sub_ps(y, bend)); // 0 where unbent: y - 0 is y
                const __m128d dLo = _mm_cvtps_pd(d);
                const __m128d dHi = _mm_cvtps_pd(_mm_movehl_ps(d, d));
                const __m128d cLo = _mm_mul_pd(_mm_mul_pd(dLo, dLo), dLo);
                const __m128d cHi = _mm_mul_pd(_mm_mul_pd(dHi, dHi), dHi);
                // The low halves of the four doubles.
                const __m128i low =
                    _mm_castps_si128(_mm_shuffle_ps(_mm_castpd_ps(cLo), _mm_castpd_ps(cHi), _MM_SHUFFLE(2, 0, 2, 0)));
                const __m128i bits = _mm_and_si128(_mm_add_epi32(low, window), windowBits);
                near = _mm_or_si128(near, _mm_cmpeq_epi32(bits, nearMidpoint));
                y = _mm_sub_ps(y, _mm_movelh_ps(_mm_cvtpd_ps(cLo), _mm_cvtpd_ps(cHi)));
            }
            __m128 r = _mm_mul_ps(y, scale);
            r = _mm_or_ps(r, _mm_andnot_ps(absMask, x)); // the input's sign
            const __m128 shaped = _mm_cmpgt_ps(m, zero); // false for zero and NaN: those pass unchanged
            _mm_storeu_ps(out + i, _mm_or_ps(_mm_and_ps(shaped, r), _mm_andnot_ps(shaped, x)));
        }
        if (_mm_movemask_epi8(near) != 0)
            softClipScalar(out + start, keptX, i - start, lineX0, lineSlope, lineY0);
    }
    softClipScalar(out + i, in + i, n - i, lineX0, lineSlope, lineY0);
}

// The frame's guard, four samples at a time.
bool copyAndCheck(const float* x, float* y, int n)
{
    const __m128i exponent = _mm_set1_epi32(kExponentBits);
    __m128i nonFinite = _mm_setzero_si128();
    int i = 0;
    if (x == y) {
        for (; i + 4 <= n; i += 4) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + i));
            nonFinite = _mm_or_si128(nonFinite, _mm_cmpeq_epi32(_mm_and_si128(v, exponent), exponent));
        }
    } else {
        for (; i + 4 <= n; i += 4) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(y + i), v);
            nonFinite = _mm_or_si128(nonFinite, _mm_cmpeq_epi32(_mm_and_si128(v, exponent), exponent));
        }
    }
    const bool tail = copyAndCheckScalar(x + i, y + i, n - i);
    return _mm_movemask_epi8(nonFinite) != 0 || tail;
}

// SSE2 has no integer maximum: a compare and a blend.
inline __m128i larger(__m128i a, __m128i b)
{
    const __m128i greater = _mm_cmpgt_epi32(a, b);
    return _mm_or_si128(_mm_and_si128(greater, a), _mm_andnot_si128(greater, b));
}

// Two running maxima, eight samples at a time, so that the blends of one
// do not wait on the other's.
std::int32_t largestMagnitude(const float* x, int n)
{
    const __m128i absMask = _mm_set1_epi32(0x7FFFFFFF);
    __m128i even = _mm_setzero_si128();
    __m128i odd = _mm_setzero_si128();
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        even = larger(_mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(x + i)), absMask), even);
        odd = larger(_mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(x + i + 4)), absMask), odd);
    }
    alignas(16) std::int32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), larger(even, odd));
    std::int32_t result = 0;
    for (const std::int32_t lane : lanes)
        result = lane > result ? lane : result;
    return largestMagnitudeScalar(x + i, n - i, result);
}

// _mm_cmpgt_ps is values[i] > level, false for NaN.
int firstAbove(const float* values, int n, float level)
{
    const __m128 l = _mm_set1_ps(level);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const int mask = _mm_movemask_ps(_mm_cmpgt_ps(_mm_loadu_ps(values + i), l));
        if (mask)
            return i + __builtin_ctz(static_cast<unsigned>(mask));
    }
    return firstAboveScalar(values, i, n, level);
}

} // namespace

extern const Table sse2Table;
const Table sse2Table = {
    squaredPeaks, applyGain,    applyScaledGain,  applyGainAndClip, clip,
    softClip,     copyAndCheck, largestMagnitude, firstAbove,
};

} // namespace kernels
