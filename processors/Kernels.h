// Channel loops shared by the gain processors, written for SSE2 (part of
// every x86-64 processor) so that they run four samples at a time in every
// build type. Each kernel gives exactly the result of its scalar reading.
#pragma once

#include "processors/FloatMath.h"

#include <algorithm>
#include <cmath>
#include <emmintrin.h>

#include "processors/SoftClipConstants.h"

// The stages reach these through the kernel table (KernelTable.h). The AVX2
// unit does not include this header but has its own copies, so that no
// inline function here is ever compiled with other target options.
namespace kernels {

// The soft clipper's transfer function for one non-negative magnitude, as
// SoftClip::shape computes it with its line (v - x0) x slope + y0.
inline float softClipShape(float m, float x0, float slope, float y0)
{
    const float v = m >= softClip::kInputLimit ? softClip::kInputLimit : m;
    float y = (v - x0) * slope + y0;
    if (y > softClip::kBendPoint)
        y = y - floatMath::pow(y - softClip::kBendPoint, 3.0f);
    return y * softClip::kOutputScale;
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

// The kernels below work from the top down, so that out may lie above in
// in the same buffer (the delay lines pass out + delay and in): each group
// is loaded before it is stored, and the groups below it are read later.

// out[i] = in[i] x gains[i].
inline void applyGain(float* out, const float* in, const float* gains, int n)
{
    int i = n;
    for (; i >= 4; i -= 4)
        _mm_storeu_ps(out + i - 4, _mm_mul_ps(_mm_loadu_ps(in + i - 4), _mm_loadu_ps(gains + i - 4)));
    for (; i > 0; --i)
        out[i - 1] = in[i - 1] * gains[i - 1];
}

// out[i] = (in[i] x gains[i]) x scale.
inline void applyScaledGain(float* out, const float* in, const float* gains, float scale, int n)
{
    const __m128 s = _mm_set1_ps(scale);
    int i = n;
    for (; i >= 4; i -= 4)
        _mm_storeu_ps(out + i - 4, _mm_mul_ps(_mm_mul_ps(_mm_loadu_ps(in + i - 4), _mm_loadu_ps(gains + i - 4)), s));
    for (; i > 0; --i)
        out[i - 1] = (in[i - 1] * gains[i - 1]) * scale;
}

// y > c gives c, else -c > y gives -c, else y (NaN included). _mm_min_ps(a, b)
// is a < b ? a : b and _mm_max_ps(a, b) is a > b ? a : b, exactly these tests
// with the operands in this order.
inline __m128 clip4(__m128 y, __m128 c, __m128 minusC)
{
    return _mm_max_ps(minusC, _mm_min_ps(c, y));
}

inline float clip1(float y, float ceiling)
{
    if (y > ceiling)
        return ceiling;
    if (-ceiling > y)
        return -ceiling;
    return y;
}

// out[i] = clip(float(double(in[i]) x gains[i])).
inline void applyGainAndClip(float* out, const float* in, const double* gains, float ceiling, int n)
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

// out[i] = clip(in[i]), for a gain of exactly 1.
inline void clip(float* out, const float* in, float ceiling, int n)
{
    const __m128 c = _mm_set1_ps(ceiling);
    const __m128 minusC = _mm_set1_ps(-ceiling);
    int i = n;
    for (; i >= 4; i -= 4)
        _mm_storeu_ps(out + i - 4, clip4(_mm_loadu_ps(in + i - 4), c, minusC));
    for (; i > 0; --i)
        out[i - 1] = clip1(in[i - 1], ceiling);
}

// The scalar reading of n samples whose inputs are xs.
inline void softClipScalar(float* out, const float* xs, int n, float x0, float slope, float y0)
{
    for (int k = 0; k < n; ++k) {
        const float s = xs[k];
        out[k] = s > 0.0f ? softClipShape(s, x0, slope, y0) : (s < 0.0f ? -softClipShape(-s, x0, slope, y0) : s);
    }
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
inline void softClip(float* out, const float* in, int n, float lineX0, float lineSlope, float lineY0)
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
        for (const int end = std::min(n - 3, i + kRun); i < end; i += 4) {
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

} // namespace kernels
