#include "processors/SoftClip.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <emmintrin.h>
#include <new>

static_assert(std::bit_cast<std::uint32_t>(SoftClip::kInputLimit) == 0x3FBF8327u);
static_assert(std::bit_cast<std::uint32_t>(SoftClip::kBendPoint) == 0x3ECCCCCDu);
static_assert(std::bit_cast<std::uint32_t>(SoftClip::kOutputScale) == 0x3FA30EADu);

SoftClip::SoftClip(int channelCount_)
    : channelCount(channelCount_ > 0 ? channelCount_ : 0),
      curve(new (std::nothrow) Transform(0.0f, kInputLimit, 0.0f, 1.0f, TransformMode::linear))
{
}

SoftClip::~SoftClip() = default;

float SoftClip::shape(float m)
{
    const float v = m >= kInputLimit ? kInputLimit : m;
    float y = curve->map(v);
    if (y > kBendPoint)
        y = y - std::pow(y - kBendPoint, 3.0f);
    return y * kOutputScale;
}

void SoftClip::process(float** inputs, float** outputs, int n)
{
    if (n <= 0 || !inputs || !outputs || !curve)
        return;
    for (int c = 0; c < channelCount; ++c)
        processChannel(outputs[c], inputs[c], n);
}

// Four samples at a time. The cube is formed in double precision, where it
// is exact to far below a float's last place, and rounded once; that is the
// single-precision power function's result except where the exact cube lies
// within 1/128 of a unit in the last place of a rounding midpoint (the
// library misses there, by up to 1/600 unit); those few samples, about one
// in 60 of the bent ones, go through shape, so the result stays the library's.
void SoftClip::processChannel(float* out, const float* in, int n)
{
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 limit = _mm_set1_ps(kInputLimit);
    const __m128 bend = _mm_set1_ps(kBendPoint);
    const __m128 scale = _mm_set1_ps(kOutputScale);
    // The line as Transform maps it: (v - x0) x slope + y0.
    const __m128 x0 = _mm_set1_ps(curve->getX0());
    const __m128 slope = _mm_set1_ps(curve->getSlope());
    const __m128 y0 = _mm_set1_ps(curve->getY0());
    // Low 29 bits of a double are what rounding to float drops; a midpoint is
    // 0x10000000 there. Compared on the low 32 bits of each double.
    const __m128i dropped = _mm_set1_epi32(0x1FFFFFFF);
    const __m128i midpoint = _mm_set1_epi32(0x10000000);
    const __m128i windowLow = _mm_set1_epi32(-(1 << 22) - 1);
    const __m128i windowHigh = _mm_set1_epi32(1 << 22);
    const __m128 zero = _mm_setzero_ps();
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128 x = _mm_loadu_ps(in + i);
        const __m128 m = _mm_and_ps(x, absMask);
        const __m128 capped = _mm_cmpge_ps(m, limit);
        const __m128 v = _mm_or_ps(_mm_and_ps(capped, limit), _mm_andnot_ps(capped, m));
        const __m128 y = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(v, x0), slope), y0);
        const __m128 bent = _mm_cmpgt_ps(y, bend);
        const __m128 d = _mm_and_ps(bent, _mm_sub_ps(y, bend)); // 0 where unbent: y - 0 is y
        const __m128d dLo = _mm_cvtps_pd(d);
        const __m128d dHi = _mm_cvtps_pd(_mm_movehl_ps(d, d));
        const __m128d cLo = _mm_mul_pd(_mm_mul_pd(dLo, dLo), dLo);
        const __m128d cHi = _mm_mul_pd(_mm_mul_pd(dHi, dHi), dHi);
        const __m128i offLo = _mm_sub_epi32(_mm_and_si128(_mm_castpd_si128(cLo), dropped), midpoint);
        const __m128i offHi = _mm_sub_epi32(_mm_and_si128(_mm_castpd_si128(cHi), dropped), midpoint);
        const __m128i nearLo = _mm_and_si128(_mm_cmpgt_epi32(offLo, windowLow), _mm_cmplt_epi32(offLo, windowHigh));
        const __m128i nearHi = _mm_and_si128(_mm_cmpgt_epi32(offHi, windowLow), _mm_cmplt_epi32(offHi, windowHigh));
        const __m128 cube = _mm_movelh_ps(_mm_cvtpd_ps(cLo), _mm_cvtpd_ps(cHi));
        __m128 r = _mm_mul_ps(_mm_sub_ps(y, cube), scale);
        r = _mm_or_ps(r, _mm_andnot_ps(absMask, x)); // the input's sign
        const __m128 shaped = _mm_cmpgt_ps(m, zero); // false for zero and NaN: those pass unchanged
        _mm_storeu_ps(out + i, _mm_or_ps(_mm_and_ps(shaped, r), _mm_andnot_ps(shaped, x)));
        // Dwords 0 and 2 hold the low halves of the two doubles of each pair.
        const int lo = _mm_movemask_ps(_mm_castsi128_ps(nearLo));
        const int hi = _mm_movemask_ps(_mm_castsi128_ps(nearHi));
        const int near = (lo & 1) | ((lo >> 1) & 2) | ((hi & 1) << 2) | ((hi << 1) & 8);
        if (near) {
            float xs[4]; // in may be out: the stored results replaced it
            _mm_storeu_ps(xs, x);
            for (int k = 0; k < 4; ++k)
                if (near & (1 << k)) {
                    const float s = xs[k];
                    out[i + k] = s > 0.0f ? shape(s) : -shape(-s);
                }
        }
    }
    for (; i < n; ++i) {
        const float s = in[i];
        out[i] = s > 0.0f ? shape(s) : (s < 0.0f ? -shape(-s) : s);
    }
}
