// Channel loops shared by the gain processors, written for SSE2 (part of
// every x86-64 processor) so that they run four samples at a time in every
// build type. Each kernel gives exactly the result of its scalar reading.
#pragma once

#include "processors/FloatMath.h"

#include <cmath>
#include <emmintrin.h>

// The stages reach these through the kernel table (KernelTable.h). The AVX2
// unit does not include this header but has its own copies, so that no
// inline function here is ever compiled with other target options.
namespace kernels {

// The soft clipper's transfer function for one non-negative magnitude, as
// SoftClip::shape computes it with its line (v - x0) x slope + y0.
inline float softClipShape(float m, float x0, float slope, float y0)
{
    const float v = m >= 1.49619f ? 1.49619f : m;
    float y = (v - x0) * slope + y0;
    if (y > 0.4f)
        y = y - floatMath::pow(y - 0.4f, 3.0f);
    return y * 1.2738854f;
}

// peaks[i] = square of the largest |channels[c][offset + i]| over the
// channels, starting from floor: the detector's "if the peak is not greater
// than v, take v", which _mm_max_ps(peak, v) is exactly (NaN included).
inline void squaredPeaks(float* peaks, float* const* channels, int channelCount, int offset, int n, float floor)
{
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 start = _mm_set1_ps(floor);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        __m128 p = start;
        for (int c = 0; c < channelCount; ++c)
            p = _mm_max_ps(p, _mm_and_ps(_mm_loadu_ps(channels[c] + offset + i), absMask));
        _mm_storeu_ps(peaks + i, _mm_mul_ps(p, p));
    }
    for (; i < n; ++i) {
        __m128 p = _mm_set_ss(floor);
        for (int c = 0; c < channelCount; ++c)
            p = _mm_max_ss(p, _mm_and_ps(_mm_load_ss(channels[c] + offset + i), absMask));
        peaks[i] = _mm_cvtss_f32(_mm_mul_ss(p, p));
    }
}

// True when every gain is exactly 1; the ends are looked at first, since a
// moving gain is the common case.
template <typename T> inline bool allOnes(const T* gains, int n)
{
    if (n <= 0 || gains[0] != T(1) || gains[n - 1] != T(1))
        return false;
    for (int i = 1; i < n - 1; ++i)
        if (gains[i] != T(1))
            return false;
    return true;
}

// out[i] = in[i] x gains[i].
inline void applyGain(float* out, const float* in, const float* gains, int n)
{
    int i = 0;
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps(out + i, _mm_mul_ps(_mm_loadu_ps(in + i), _mm_loadu_ps(gains + i)));
    for (; i < n; ++i)
        out[i] = in[i] * gains[i];
}

// y > c gives c, else -c > y gives -c, else y (NaN included). _mm_min_ps(a, b)
// is a < b ? a : b and _mm_max_ps(a, b) is a > b ? a : b, exactly these tests
// with the operands in this order.
inline __m128 clip4(__m128 y, __m128 c, __m128 minusC)
{
    return _mm_max_ps(minusC, _mm_min_ps(c, y));
}

// The delay line passes: each group of four is stored into the ring
// (ringIn) before the delayed group is loaded (ringOut), since the two can
// overlap; in may be out.

// ringIn = in; out = (ringOut x gains) x scale.
inline void delayAndApplyGain(float* ringIn, const float* ringOut, const float* in, float* out, const float* gains,
                              float scale, int n)
{
    const __m128 s = _mm_set1_ps(scale);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        _mm_storeu_ps(ringIn + i, _mm_loadu_ps(in + i));
        _mm_storeu_ps(out + i, _mm_mul_ps(_mm_mul_ps(_mm_loadu_ps(ringOut + i), _mm_loadu_ps(gains + i)), s));
    }
    for (; i < n; ++i) {
        ringIn[i] = in[i];
        out[i] = (ringOut[i] * gains[i]) * scale;
    }
}

// ringIn = in; out = ringOut.
inline void delay(float* ringIn, const float* ringOut, const float* in, float* out, int n)
{
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        _mm_storeu_ps(ringIn + i, _mm_loadu_ps(in + i));
        _mm_storeu_ps(out + i, _mm_loadu_ps(ringOut + i));
    }
    for (; i < n; ++i) {
        ringIn[i] = in[i];
        out[i] = ringOut[i];
    }
}

// ringIn = in x gains; out = ringOut.
inline void applyGainAndDelay(float* ringIn, const float* ringOut, const float* in, float* out, const float* gains,
                              int n)
{
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        _mm_storeu_ps(ringIn + i, _mm_mul_ps(_mm_loadu_ps(in + i), _mm_loadu_ps(gains + i)));
        _mm_storeu_ps(out + i, _mm_loadu_ps(ringOut + i));
    }
    for (; i < n; ++i) {
        ringIn[i] = in[i] * gains[i];
        out[i] = ringOut[i];
    }
}

// ringIn = in; out = clip(float(double(ringOut) x gains)), as applyGainAndClip.
inline void delayApplyGainAndClip(float* ringIn, const float* ringOut, const float* in, float* out, const double* gains,
                                  float ceiling, int n)
{
    const __m128 c = _mm_set1_ps(ceiling);
    const __m128 minusC = _mm_set1_ps(-ceiling);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        _mm_storeu_ps(ringIn + i, _mm_loadu_ps(in + i));
        const __m128 x = _mm_loadu_ps(ringOut + i);
        const __m128d lo = _mm_mul_pd(_mm_cvtps_pd(x), _mm_loadu_pd(gains + i));
        const __m128d hi = _mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(x, x)), _mm_loadu_pd(gains + i + 2));
        _mm_storeu_ps(out + i, clip4(_mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi)), c, minusC));
    }
    for (; i < n; ++i) {
        ringIn[i] = in[i];
        float y = static_cast<float>(static_cast<double>(ringOut[i]) * gains[i]);
        if (y > ceiling)
            y = ceiling;
        else if (-ceiling > y)
            y = -ceiling;
        out[i] = y;
    }
}

// ringIn = in; out = clip(ringOut), for a gain of exactly 1.
inline void delayAndClip(float* ringIn, const float* ringOut, const float* in, float* out, float ceiling, int n)
{
    const __m128 c = _mm_set1_ps(ceiling);
    const __m128 minusC = _mm_set1_ps(-ceiling);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        _mm_storeu_ps(ringIn + i, _mm_loadu_ps(in + i));
        _mm_storeu_ps(out + i, clip4(_mm_loadu_ps(ringOut + i), c, minusC));
    }
    for (; i < n; ++i) {
        ringIn[i] = in[i];
        float y = ringOut[i];
        if (y > ceiling)
            y = ceiling;
        else if (-ceiling > y)
            y = -ceiling;
        out[i] = y;
    }
}

// Four samples at a time. The cube is formed in double precision, where it
// is exact to far below a float's last place, and rounded once, which is
// what floatMath::pow gives; the few samples whose exact cube lies within
// 1/128 of a unit in the last place of a rounding midpoint, about one in 60
// of the bent ones, go through shape itself, so that the result is the
// scalar reading's wherever the two could part. Groups without a bent
// sample skip the cube altogether.
inline void softClip(float* out, const float* in, int n, float lineX0, float lineSlope, float lineY0)
{
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 limit = _mm_set1_ps(1.49619f);
    const __m128 bend = _mm_set1_ps(0.4f);
    const __m128 scale = _mm_set1_ps(1.2738854f);
    // The line as Transform maps it: (v - x0) x slope + y0.
    const __m128 x0 = _mm_set1_ps(lineX0);
    const __m128 slope = _mm_set1_ps(lineSlope);
    const __m128 y0 = _mm_set1_ps(lineY0);
    // Rounding a double to float drops its low 29 bits; a midpoint has
    // 0x10000000 there. x lies within 2^22 of it exactly when bits 23 to 28
    // of x + 2^22 read 100000.
    const __m128i window = _mm_set1_epi32(1 << 22);
    const __m128i windowBits = _mm_set1_epi32(0x3F << 23);
    const __m128i nearMidpoint = _mm_set1_epi32(0x20 << 23);
    const __m128 zero = _mm_setzero_ps();
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128 x = _mm_loadu_ps(in + i);
        const __m128 m = _mm_and_ps(x, absMask);
        // m < limit ? m : limit; only a NaN m differs from the reading, and
        // NaN samples pass unchanged below.
        const __m128 v = _mm_min_ps(m, limit);
        __m128 y = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(v, x0), slope), y0);
        const __m128 bent = _mm_cmpgt_ps(y, bend);
        int near = 0;
        if (_mm_movemask_ps(bent)) {
            const __m128 d = _mm_and_ps(bent, _mm_sub_ps(y, bend)); // 0 where unbent: y - 0 is y
            const __m128d dLo = _mm_cvtps_pd(d);
            const __m128d dHi = _mm_cvtps_pd(_mm_movehl_ps(d, d));
            const __m128d cLo = _mm_mul_pd(_mm_mul_pd(dLo, dLo), dLo);
            const __m128d cHi = _mm_mul_pd(_mm_mul_pd(dHi, dHi), dHi);
            // The low halves of the four doubles, in sample order.
            const __m128i low =
                _mm_castps_si128(_mm_shuffle_ps(_mm_castpd_ps(cLo), _mm_castpd_ps(cHi), _MM_SHUFFLE(2, 0, 2, 0)));
            const __m128i bits = _mm_and_si128(_mm_add_epi32(low, window), windowBits);
            near = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(bits, nearMidpoint)));
            y = _mm_sub_ps(y, _mm_movelh_ps(_mm_cvtpd_ps(cLo), _mm_cvtpd_ps(cHi)));
        }
        __m128 r = _mm_mul_ps(y, scale);
        r = _mm_or_ps(r, _mm_andnot_ps(absMask, x)); // the input's sign
        const __m128 shaped = _mm_cmpgt_ps(m, zero); // false for zero and NaN: those pass unchanged
        _mm_storeu_ps(out + i, _mm_or_ps(_mm_and_ps(shaped, r), _mm_andnot_ps(shaped, x)));
        if (near) {
            float xs[4]; // in may be out: the stored results replaced it
            _mm_storeu_ps(xs, x);
            for (int k = 0; k < 4; ++k)
                if (near & (1 << k)) {
                    const float s = xs[k];
                    out[i + k] = s > 0.0f ? softClipShape(s, lineX0, lineSlope, lineY0)
                                          : -softClipShape(-s, lineX0, lineSlope, lineY0);
                }
        }
    }
    for (; i < n; ++i) {
        const float s = in[i];
        out[i] = s > 0.0f ? softClipShape(s, lineX0, lineSlope, lineY0)
                          : (s < 0.0f ? -softClipShape(-s, lineX0, lineSlope, lineY0) : s);
    }
}

} // namespace kernels
