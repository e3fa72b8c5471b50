// The scalar readings every kernel set shares: the soft clipper's shape, the
// clip, and the per-sample tests of the frame's copy and scan. The plain
// kernels are these loops; the SSE2 and AVX2 ones fall back on them for the
// samples that do not fill a vector.
//
// Everything here has internal linkage, so each kernel unit compiles its own
// copy with its own target options: the linker can never hand a copy built
// for AVX2 to a unit that runs on a processor without it. For the same
// reason nothing here calls an inline function of the standard library
// (those have one shared copy, and a debug build does not inline them).
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "processors/SoftClipConstants.h"

namespace kernels {
namespace {

// floatMath::pow(x, 3.0f) written out again (see above): the double power
// rounded once to float.
inline float cube(float x)
{
    return static_cast<float>(std::pow(static_cast<double>(x), 3.0)); // the C function, not an inline overload
}

// The soft clipper's transfer function for one non-negative magnitude, as
// SoftClip::shape computes it with its line (v - x0) x slope + y0.
inline float softClipShape(float m, float x0, float slope, float y0)
{
    const float v = m >= softClip::kInputLimit ? softClip::kInputLimit : m;
    float y = (v - x0) * slope + y0;
    if (y > softClip::kBendPoint)
        y = y - cube(y - softClip::kBendPoint);
    return y * softClip::kOutputScale;
}

// The scalar reading of n samples whose inputs are xs; out may be xs.
inline void softClipScalar(float* out, const float* xs, int n, float x0, float slope, float y0)
{
    for (int k = 0; k < n; ++k) {
        const float s = xs[k];
        out[k] = s > 0.0f ? softClipShape(s, x0, slope, y0) : (s < 0.0f ? -softClipShape(-s, x0, slope, y0) : s);
    }
}

// y > c gives c, else -c > y gives -c, else y (NaN included).
inline float clip1(float y, float ceiling)
{
    if (y > ceiling)
        return ceiling;
    if (-ceiling > y)
        return -ceiling;
    return y;
}

// |x|, by clearing the sign bit.
inline float absolute(float x)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    bits &= 0x7fffffffu;
    std::memcpy(&x, &bits, sizeof bits);
    return x;
}

// The larger of a peak and a magnitude, as the detector takes it: "if the
// peak is not greater than v, take v" (NaN included).
inline float peakOf(float peak, float v)
{
    return peak > v ? peak : v;
}

// The bits of |x|: for non-negative floats the order of the bit patterns
// read as integers is the order of the values, and NaN and the infinities
// lie above every finite value.
inline std::int32_t magnitudeBits(float x)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    return static_cast<std::int32_t>(bits & 0x7fffffffu);
}

// The channel counts up to which the vector kernels take the peaks with a
// loop unrolled for the count.
constexpr int kFixedCounts = 8;

// A float is NaN or infinite exactly when its exponent bits are all set.
constexpr std::int32_t kExponentBits = 0x7f800000;

inline bool isNonFinite(float x)
{
    return magnitudeBits(x) >= kExponentBits;
}

// The frame's guard for the samples that do not fill a vector: copies them
// unless y is x, and tells whether any was NaN or infinite.
inline bool copyAndCheckScalar(const float* x, float* y, int n)
{
    bool nonFinite = false;
    for (int i = 0; i < n; ++i) {
        const float v = x[i];
        if (y != x)
            y[i] = v;
        nonFinite = nonFinite || isNonFinite(v);
    }
    return nonFinite;
}

// The largest of the magnitude bits of n samples and of largest.
inline std::int32_t largestMagnitudeScalar(const float* x, int n, std::int32_t largest)
{
    for (int i = 0; i < n; ++i) {
        const std::int32_t m = magnitudeBits(x[i]);
        largest = m > largest ? m : largest;
    }
    return largest;
}

// The first i from start on with values[i] > level, or n.
inline int firstAboveScalar(const float* values, int start, int n, float level)
{
    for (int i = start; i < n; ++i)
        if (values[i] > level)
            return i;
    return n;
}

} // namespace
} // namespace kernels
