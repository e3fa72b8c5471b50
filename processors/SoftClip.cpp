/*
 * Shapes each channel independently by handing its buffers and the stored line's x0, slope and y0
 * to the active softClip kernel. The line is built once in the constructor; if that allocation
 * fails, process returns without touching the outputs. shape computes the same curve for one
 * magnitude through the Transform.
 */
#include "processors/SoftClip.h"
#include "processors/FloatMath.h"

#include "processors/KernelTable.h"

#include <bit>
#include <cmath>
#include <cstdint>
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
    // Up to the bend the curve is straight: 0.5 maps to about 0.334 and leaves as about 0.426.
    float y = curve->map(v);
    if (y > kBendPoint)
        y = y - floatMath::pow(y - kBendPoint, 3.0f);
    return y * kOutputScale;
}

void SoftClip::process(float** inputs, float** outputs, int n)
{
    if (n <= 0 || !inputs || !outputs || !curve)
        return;
    const kernels::Table& k = kernels::active();
    for (int c = 0; c < channelCount; ++c)
        k.softClip(outputs[c], inputs[c], n, curve->getX0(), curve->getSlope(), curve->getY0());
}
