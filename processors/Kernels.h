// Channel loops shared by the gain processors, written for SSE2 (part of
// every x86-64 processor) so that they run four samples at a time in every
// build type. Each kernel gives exactly the result of its scalar reading.
#pragma once

#include <emmintrin.h>

namespace kernels {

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

// out[i] = (in[i] x gains[i]) x scale.
inline void applyGain(float* out, const float* in, const float* gains, float scale, int n)
{
    const __m128 s = _mm_set1_ps(scale);
    int i = 0;
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps(out + i, _mm_mul_ps(_mm_mul_ps(_mm_loadu_ps(in + i), _mm_loadu_ps(gains + i)), s));
    for (; i < n; ++i)
        out[i] = (in[i] * gains[i]) * scale;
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

// y = float(double(in[i]) x gains[i]), then y > c gives c and -c > y gives -c.
inline void applyGainAndClip(float* out, const float* in, const double* gains, float ceiling, int n)
{
    const __m128 c = _mm_set1_ps(ceiling);
    const __m128 minusC = _mm_set1_ps(-ceiling);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128 x = _mm_loadu_ps(in + i);
        const __m128d lo = _mm_mul_pd(_mm_cvtps_pd(x), _mm_loadu_pd(gains + i));
        const __m128d hi = _mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(x, x)), _mm_loadu_pd(gains + i + 2));
        const __m128 y = _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi));
        _mm_storeu_ps(out + i, clip4(y, c, minusC));
    }
    for (; i < n; ++i) {
        float y = static_cast<float>(static_cast<double>(in[i]) * gains[i]);
        if (y > ceiling)
            y = ceiling;
        else if (-ceiling > y)
            y = -ceiling;
        out[i] = y;
    }
}

// The clip of applyGainAndClip alone, for a gain of exactly 1.
inline void clip(float* out, const float* in, float ceiling, int n)
{
    const __m128 c = _mm_set1_ps(ceiling);
    const __m128 minusC = _mm_set1_ps(-ceiling);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        _mm_storeu_ps(out + i, clip4(_mm_loadu_ps(in + i), c, minusC));
    }
    for (; i < n; ++i) {
        float y = in[i];
        if (y > ceiling)
            y = ceiling;
        else if (-ceiling > y)
            y = -ceiling;
        out[i] = y;
    }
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

} // namespace kernels
