// The soft clipper's constants, in one place for SoftClip and both kernel
// sets. Constants only: the AVX2 unit includes it without taking in code
// compiled for another target.
#pragma once

#include <bit>
#include <cstdint>

namespace softClip {

// Each magnitude is scaled so that kInputLimit maps to 1, bent by a cubic
// above kBendPoint of that range and scaled by kOutputScale, so that the
// largest output is just below 1.
inline constexpr float kInputLimit = 1.49619f;
inline constexpr float kBendPoint = 0.4f;
inline constexpr float kOutputScale = 1.2738854f;

static_assert(std::bit_cast<std::uint32_t>(kInputLimit) == 0x3FBF8327u);
static_assert(std::bit_cast<std::uint32_t>(kBendPoint) == 0x3ECCCCCDu);
static_assert(std::bit_cast<std::uint32_t>(kOutputScale) == 0x3FA30EADu);

} // namespace softClip
