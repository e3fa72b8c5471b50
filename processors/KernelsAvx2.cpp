// The AVX2 kernels: eight floats (or four doubles) at a time, the same IEEE
// operations in the same order as the SSE2 kernels of Kernels.h, so the
// samples are identical. This file alone is compiled for AVX2 and includes
// no shared inline code, so nothing built here can reach a processor
// without AVX2; it is only called through the table when the processor has it.
#include "processors/KernelTable.h"

#include <cmath>
#include <immintrin.h>

namespace kernels {

namespace {

// floatMath::pow, defined here again so that no inline function compiled
// for AVX2 is shared with the other units.
inline float cube(float x, float y)
{
    return static_cast<float>(std::pow(static_cast<double>(x), static_cast<double>(y)));
}

// m must be a magnitude: only its upper end is limited here, and the callers take the sign off
// first and put it back afterwards.
inline float softClipShapeAvx(float m, float x0, float slope, float y0)
{
    // A NaN fails the comparison and stays NaN to the end. With the line from (0, 0) to (1.49619,
    // 1), an m at or over the limit gives y = 1; the cube of 0.6 takes off 0.216, and 0.784 *
    // 1.2738854 is about 0.9987.
    const float v = m >= 1.49619f ? 1.49619f : m;
    float y = (v - x0) * slope + y0;
    if (y > 0.4f)
        y = y - cube(y - 0.4f, 3.0f);
    return y * 1.2738854f;
}

inline __m256 clip8(__m256 y, __m256 c, __m256 minusC)
{
    // Min and max return their second operand when either one is NaN. With y second a NaN passes
    // through both, as in clip1, where both comparisons fail; swapping the operands would turn it
    // into a bound.
    return _mm256_max_ps(minusC, _mm256_min_ps(c, y));
}

inline float clip1(float y, float ceiling)
{
    if (y > ceiling)
        return ceiling;
    if (-ceiling > y)
        return -ceiling;
    return y;
}

// Four floats times four doubles, rounded back to floats.
inline __m128 mulWide(__m128 x, const double* g)
{
    // The product is formed in double and rounded once; rounding the gain to single precision
    // first could change the last bit.
    return _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_cvtps_pd(x), _mm256_loadu_pd(g)));
}

// floor is a magnitude, not a power: it is squared along with the peak, so a floor of 0.001 gives
// 0.000001 for silence. With no channels every result is floor squared.
void squaredPeaks(float* peaks, float* const* channels, int channelCount, int offset, int n, float floor)
{
    const __m256 absMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    const __m256 start = _mm256_set1_ps(floor);
    int i = 0;
    // Whole groups of eight go first and the rest one by one: n = 19 takes two groups and leaves
    // samples 16 to 18 to the scalar loop.
    for (; i + 8 <= n; i += 8) {
        __m256 p = start;
        for (int c = 0; c < channelCount; ++c)
            p = _mm256_max_ps(p, _mm256_and_ps(_mm256_loadu_ps(channels[c] + offset + i), absMask));
        _mm256_storeu_ps(peaks + i, _mm256_mul_ps(p, p));
    }
    for (; i < n; ++i) {
        float p = floor;
        for (int c = 0; c < channelCount; ++c) {
            const float v = std::fabs(channels[c][offset + i]);
            p = p > v ? p : v;
        }
        peaks[i] = p * p;
    }
}

void applyGain(float* out, const float* in, const float* gains, int n)
{
    int i = 0;
    for (; i + 8 <= n; i += 8)
        _mm256_storeu_ps(out + i, _mm256_mul_ps(_mm256_loadu_ps(in + i), _mm256_loadu_ps(gains + i)));
    for (; i < n; ++i)
        out[i] = in[i] * gains[i];
}

// Each group is stored into the ring before the delayed group is loaded.
void delay(float* ringIn, const float* ringOut, const float* in, float* out, int n)
{
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        // This order lets out be the same array as in, since the input is saved before it is
        // overwritten. It also allows delays shorter than a group: with ringOut three floats
        // behind ringIn, five of the eight floats loaded next are ones just stored here.
        _mm256_storeu_ps(ringIn + i, _mm256_loadu_ps(in + i));
        _mm256_storeu_ps(out + i, _mm256_loadu_ps(ringOut + i));
    }
    for (; i < n; ++i) {
        ringIn[i] = in[i];
        out[i] = ringOut[i];
    }
}

void delayAndApplyGain(float* ringIn, const float* ringOut, const float* in, float* out, const float* gains,
                       float scale, int n)
{
    const __m256 s = _mm256_set1_ps(scale);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        _mm256_storeu_ps(ringIn + i, _mm256_loadu_ps(in + i));
        // The gain is multiplied in first and scale second, as in the scalar tail; float
        // multiplication is not associative, so another grouping could round differently.
        _mm256_storeu_ps(out + i,
                         _mm256_mul_ps(_mm256_mul_ps(_mm256_loadu_ps(ringOut + i), _mm256_loadu_ps(gains + i)), s));
    }
    for (; i < n; ++i) {
        ringIn[i] = in[i];
        out[i] = (ringOut[i] * gains[i]) * scale;
    }
}

void applyGainAndDelay(float* ringIn, const float* ringOut, const float* in, float* out, const float* gains, int n)
{
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        // The gain is applied on the way in, so it belongs to the incoming sample and the ring
        // holds samples already scaled.
        _mm256_storeu_ps(ringIn + i, _mm256_mul_ps(_mm256_loadu_ps(in + i), _mm256_loadu_ps(gains + i)));
        _mm256_storeu_ps(out + i, _mm256_loadu_ps(ringOut + i));
    }
    for (; i < n; ++i) {
        ringIn[i] = in[i] * gains[i];
        out[i] = ringOut[i];
    }
}

void delayApplyGainAndClip(float* ringIn, const float* ringOut, const float* in, float* out, const double* gains,
                           float ceiling, int n)
{
    const __m256 c = _mm256_set1_ps(ceiling);
    const __m256 minusC = _mm256_set1_ps(-ceiling);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        _mm256_storeu_ps(ringIn + i, _mm256_loadu_ps(in + i));
        const __m128 lo = mulWide(_mm_loadu_ps(ringOut + i), gains + i);
        const __m128 hi = mulWide(_mm_loadu_ps(ringOut + i + 4), gains + i + 4);
        // The upper half is the first argument: lo holds samples 0 to 3, hi samples 4 to 7.
        _mm256_storeu_ps(out + i, clip8(_mm256_set_m128(hi, lo), c, minusC));
    }
    for (; i < n; ++i) {
        ringIn[i] = in[i];
        out[i] = clip1(static_cast<float>(static_cast<double>(ringOut[i]) * gains[i]), ceiling);
    }
}

void delayAndClip(float* ringIn, const float* ringOut, const float* in, float* out, float ceiling, int n)
{
    const __m256 c = _mm256_set1_ps(ceiling);
    const __m256 minusC = _mm256_set1_ps(-ceiling);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        _mm256_storeu_ps(ringIn + i, _mm256_loadu_ps(in + i));
        _mm256_storeu_ps(out + i, clip8(_mm256_loadu_ps(ringOut + i), c, minusC));
    }
    for (; i < n; ++i) {
        ringIn[i] = in[i];
        out[i] = clip1(ringOut[i], ceiling);
    }
}

// As the SSE2 softClip: the cube in double precision, rounded once, and
// the scalar shape where the cube lies near a rounding midpoint.
void softClip(float* out, const float* in, int n, float lineX0, float lineSlope, float lineY0)
{
    const __m256 absMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    const __m256 limit = _mm256_set1_ps(1.49619f);
    const __m256 bend = _mm256_set1_ps(0.4f);
    const __m256 scale = _mm256_set1_ps(1.2738854f);
    const __m256 x0 = _mm256_set1_ps(lineX0);
    const __m256 slope = _mm256_set1_ps(lineSlope);
    const __m256 y0 = _mm256_set1_ps(lineY0);
    // Rounding a double to a float drops 29 bits, and the midpoint is 0x10000000 in them. Adding
    // 2^22 and keeping bits 23 to 28 matches exactly the values from 2^22 below the midpoint to
    // just under 2^22 above it: 0x0FFFFFFF becomes 0x103FFFFF and masks to 0x10000000, a match,
    // while 0x10500000 masks to 0x10800000, none.
    const __m256i window = _mm256_set1_epi32(1 << 22);
    const __m256i windowBits = _mm256_set1_epi32(0x3F << 23);
    const __m256i nearMidpoint = _mm256_set1_epi32(0x20 << 23);
    const __m256 zero = _mm256_setzero_ps();
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 x = _mm256_loadu_ps(in + i);
        const __m256 m = _mm256_and_ps(x, absMask);
        const __m256 v = _mm256_min_ps(m, limit); // NaN lanes pass unchanged below
        // Three separate operations, as in the scalar shape; a fused multiply-add would skip a
        // rounding and could give another sample.
        __m256 y = _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(v, x0), slope), y0);
        const __m256 bent = _mm256_cmp_ps(y, bend, _CMP_GT_OQ);
        int near = 0;
        if (_mm256_movemask_ps(bent)) {
            // Lanes at or under the bend get d = 0, so their cube is 0: y stays as it is and the
            // midpoint test cannot match.
            const __m256 d = _mm256_and_ps(bent, _mm256_sub_ps(y, bend));
            const __m256d dLo = _mm256_cvtps_pd(_mm256_castps256_ps128(d));
            const __m256d dHi = _mm256_cvtps_pd(_mm256_extractf128_ps(d, 1));
            // The square of a float is exact in double, so only the second product rounds. That
            // tiny error can change the float result only beside a rounding midpoint, which the
            // test below looks for.
            const __m256d cLo = _mm256_mul_pd(_mm256_mul_pd(dLo, dLo), dLo);
            const __m256d cHi = _mm256_mul_pd(_mm256_mul_pd(dHi, dHi), dHi);
            // Low halves of the doubles: per 128-bit lane, samples 0 1 4 5 | 2 3 6 7.
            const __m256i low = _mm256_castps_si256(
                _mm256_shuffle_ps(_mm256_castpd_ps(cLo), _mm256_castpd_ps(cHi), _MM_SHUFFLE(2, 0, 2, 0)));
            const __m256i bits = _mm256_and_si256(_mm256_add_epi32(low, window), windowBits);
            const int lanes = _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(bits, nearMidpoint)));
            // Puts the mask into sample order by swapping bits 2-3 with bits 4-5: a hit on sample
            // 4 arrives as 0x04 and becomes 0x10.
            near = (lanes & 0x03) | ((lanes & 0x30) >> 2) | ((lanes & 0x0C) << 2) | (lanes & 0xC0);
            y = _mm256_sub_ps(y, _mm256_set_m128(_mm256_cvtpd_ps(cHi), _mm256_cvtpd_ps(cLo)));
        }
        __m256 r = _mm256_mul_ps(y, scale);
        // Copies the sign of x by OR, which works only while r has its sign bit clear, as it has
        // for a rising line through the origin.
        r = _mm256_or_ps(r, _mm256_andnot_ps(absMask, x));
        const __m256 shaped = _mm256_cmp_ps(m, zero, _CMP_GT_OQ);
        // Zeros and NaNs fail m > 0 and are passed on as they came, so -0 keeps its sign; the
        // scalar tail does the same.
        _mm256_storeu_ps(out + i, _mm256_or_ps(_mm256_and_ps(shaped, r), _mm256_andnot_ps(shaped, x)));
        if (near) {
            float xs[8]; // in may be out
            _mm256_storeu_ps(xs, x);
            for (int k = 0; k < 8; ++k)
                if (near & (1 << k)) {
                    const float s = xs[k];
                    out[i + k] = s > 0.0f ? softClipShapeAvx(s, lineX0, lineSlope, lineY0)
                                          : -softClipShapeAvx(-s, lineX0, lineSlope, lineY0);
                }
        }
    }
    for (; i < n; ++i) {
        const float s = in[i];
        out[i] = s > 0.0f ? softClipShapeAvx(s, lineX0, lineSlope, lineY0)
                          : (s < 0.0f ? -softClipShapeAvx(-s, lineX0, lineSlope, lineY0) : s);
    }
}

} // namespace

extern const Table avx2Table;
// The entries are positional and must follow the order of the fields in Table.
const Table avx2Table = {
    squaredPeaks, applyGain, delay, delayAndApplyGain, applyGainAndDelay, delayApplyGainAndClip, delayAndClip, softClip,
};

} // namespace kernels
