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
// in 60 of the bent ones, go through shape, so the result stays the
// library's. Groups without a bent sample skip the cube altogether.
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
                    out[i + k] = s > 0.0f ? shape(s) : -shape(-s);
                }
        }
    }
    for (; i < n; ++i) {
        const float s = in[i];
        out[i] = s > 0.0f ? shape(s) : (s < 0.0f ? -shape(-s) : s);
    }
}
